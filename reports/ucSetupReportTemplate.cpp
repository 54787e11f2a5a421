/*
 * Reads, checks and writes the JSON templates for the page frame. LoadReportTemplate turns a
 * document's template name into a file name, writes the built-in template there when the file is
 * missing, then reads it and passes the text to ParseReportTemplate. Parsing goes downward through
 * Reader objects, each tied to one JSON object and its key path, so an error names the file and
 * the exact key. Optional keys fall back to defaults, while a wrong type or an out-of-range value
 * ends the load with EReportTemplate. ReportTemplateToJson writes the same keys the readers
 * expect, so the two sides must change together.
 */
#include "reports/ucSetupReportTemplate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "core/ubFileUtils.h"
#include "platform/AtomicFile.h"

namespace zuv {

using nlohmann::json;

// Returns the first box with this name, or null. The pointer leads into boxes, so adding or
// removing boxes can make it invalid.
TReportTemplateBox* TReportTemplateBand::find(const std::string& name) {
  for (auto& b : boxes)
    if (b.name == name) return &b;
  return nullptr;
}

namespace {

TReportTemplateBox Box(const char* name, double l, double t, double w, double h) {
  TReportTemplateBox b;
  b.name = name;
  b.left = l;
  b.top = t;
  b.width = w;
  b.height = h;
  return b;
}

std::string ColorText(TReportColor c) {
  if (c == kReportColorNone) return "";
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ReportRed(c), ReportGreen(c), ReportBlue(c));
  return buf;
}

const char* AlignText(TSetupReportTextAlign a) { return a == srtaCenter ? "center" : a == srtaRight ? "right" : "left"; }
const char* VAlignText(TReportVAlign a) { return a == rvaCenter ? "center" : a == rvaBottom ? "bottom" : "top"; }

json BoxJson(const TReportTemplateBox& b) {
  json j = json::object();
  j["name"] = b.name;
  j["left"] = b.left;
  j["top"] = b.top;
  j["width"] = b.width;
  j["height"] = b.height;
  j["text"] = b.text;
  j["fields"] = b.fields;
  j["font"] = {{"family", b.font.family}, {"size", b.font.size}, {"bold", b.font.bold}, {"italic", b.font.italic}};
  j["color"] = ColorText(b.color);
  // No fill is written as null, which Reader::color reads back as kReportColorNone.
  j["fill"] = b.fill == kReportColorNone ? json(nullptr) : json(ColorText(b.fill));
  json lines = json::array();
  if (b.frame & rfLeft) lines.push_back("left");
  if (b.frame & rfTop) lines.push_back("top");
  if (b.frame & rfRight) lines.push_back("right");
  if (b.frame & rfBottom) lines.push_back("bottom");
  j["frame"] = {{"lines", lines}, {"color", ColorText(b.frameColor)}, {"width", b.frameWidth}};
  j["align"] = AlignText(b.align);
  j["valign"] = VAlignText(b.valign);
  j["wrap"] = b.wrap;
  j["gap_x"] = b.gapX;
  j["gap_y"] = b.gapY;
  j["visible"] = b.visible;
  return j;
}

json BandJson(const TReportTemplateBand& band, bool withFirstPage) {
  json j = json::object();
  j["height"] = band.height;
  // The footer is written without this key; ReadBand then takes its default of true.
  if (withFirstPage) j["first_page"] = band.firstPage;
  json boxes = json::array();
  for (const auto& b : band.boxes) boxes.push_back(BoxJson(b));
  j["boxes"] = boxes;
  return j;
}

// Reads one JSON object, naming the file and the key path in every error.
class Reader {
 public:
  // Keeps references to the JSON value and the file name, so both must outlive the reader; only
  // the path is its own copy.
  Reader(const json& j, std::string path, const std::string& file) : j_(j), path_(std::move(path)), file_(file) {}

  [[noreturn]] void fail(const std::string& key, const std::string& what) const {
    throw EReportTemplate("Setup report template \"" + file_ + "\": \"" + at(key) + "\" " + what);
  }
  std::string at(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
  // A key set to null counts as missing. The [] on a const json needs the key to exist, so has or
  // contains must come before each read.
  bool has(const char* key) const { return j_.contains(key) && !j_[key].is_null(); }

  double number(const char* key, double lo, double hi, double def) const {
    if (!has(key)) return def;
    const json& v = j_[key];
    if (!v.is_number()) fail(key, "must be a number.");
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) fail(key, "must be a number from " + fmt(lo) + " to " + fmt(hi) + ".");
    return d;
  }
  bool boolean(const char* key, bool def) const {
    if (!has(key)) return def;
    if (!j_[key].is_boolean()) fail(key, "must be true or false.");
    return j_[key].get<bool>();
  }
  std::string text(const char* key, std::size_t maxLen, const std::string& def) const {
    if (!has(key)) return def;
    if (!j_[key].is_string()) fail(key, "must be a text.");
    std::string s = j_[key].get<std::string>();
    if (s.size() > maxLen) fail(key, "must be at most " + std::to_string(maxLen) + " bytes long.");
    return s;
  }
  TReportColor color(const char* key, TReportColor def, bool noneAllowed) const {
    // Asks contains rather than has, because null carries a meaning here: it stands for no colour,
    // while a missing key gives the default. Empty text and "none" mean the same as null, and all
    // three are refused where a colour is required.
    if (!j_.contains(key)) return def;
    const json& v = j_[key];
    if (v.is_null() || (v.is_string() && (v.get<std::string>().empty() || v.get<std::string>() == "none"))) {
      if (noneAllowed) return kReportColorNone;
      fail(key, "must be a colour \"#RRGGBB\".");
    }
    if (!v.is_string()) fail(key, "must be a colour \"#RRGGBB\".");
    const std::string s = v.get<std::string>();
    // Checks each character first, so stoul cannot fail and the value stays within 0xFFFFFF:
    // "#FF8000" passes on "FF8000" in base 16.
    if (s.size() != 7 || s[0] != '#' || !std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      fail(key, "must be a colour \"#RRGGBB\".");
    return ReportHex(static_cast<std::uint32_t>(std::stoul(s.substr(1), nullptr, 16)));
  }
  template <class E>
  E choice(const char* key, std::initializer_list<std::pair<const char*, E>> items, E def) const {
    if (!has(key)) return def;
    // A value that is not a text and a text not in the list end in the same error, which lists the
    // allowed words. The comparison is case-sensitive.
    if (j_[key].is_string()) {
      const std::string s = j_[key].get<std::string>();
      for (const auto& [n, e] : items)
        if (s == n) return e;
    }
    std::string names;
    for (const auto& [n, e] : items) names += std::string(names.empty() ? "" : ", ") + "\"" + n + "\"";
    fail(key, "must be one of " + names + ".");
  }
  // The object under key (an empty one when missing).
  Reader object(const char* key) const {
    // Static, because the returned reader keeps a reference to it. Reads from it find no key, so a
    // missing object yields all its defaults.
    static const json empty = json::object();
    if (!has(key)) return Reader(empty, at(key), file_);
    if (!j_[key].is_object()) fail(key, "must be an object.");
    return Reader(j_[key], at(key), file_);
  }
  const json& raw(const char* key) const { return j_[key]; }
  const std::string& path() const { return path_; }
  const std::string& file() const { return file_; }

 private:
  static std::string fmt(double d) {
    std::ostringstream o;
    o << d;
    return o.str();
  }
  const json& j_;
  std::string path_;
  const std::string& file_;
};

constexpr std::size_t kMaxBoxes = 64;

// A box needs none of its keys: {} gives an unnamed box of size 0 at 0, 0. Positions may be
// negative, sizes may not.
TReportTemplateBox ReadBox(const Reader& r) {
  TReportTemplateBox b;
  b.name = r.text("name", 64, "");
  b.left = r.number("left", -2000, 5000, 0);
  b.top = r.number("top", -2000, 5000, 0);
  b.width = r.number("width", 0, 5000, 0);
  b.height = r.number("height", 0, 5000, 0);
  b.text = r.text("text", 4096, "");
  b.fields = r.boolean("fields", false);
  const Reader f = r.object("font");
  b.font.family = f.text("family", 64, "Arial");
  if (b.font.family.empty()) f.fail("family", "must not be empty.");
  b.font.size = f.number("size", 1, 96, 9);
  b.font.bold = f.boolean("bold", false);
  b.font.italic = f.boolean("italic", false);
  b.color = r.color("color", kRcGrey, false);
  b.fill = r.color("fill", kReportColorNone, true);
  const Reader fr = r.object("frame");
  if (fr.has("lines")) {
    const json& l = fr.raw("lines");
    if (l.is_string() && l.get<std::string>() == "all") {
      b.frame = rfAll;
    } else if (l.is_string() && l.get<std::string>() == "none") {
      b.frame = 0;
    } else if (l.is_array() && l.size() <= 4) {
      // Sides are added as bits, so their order does not matter and a repeated side changes
      // nothing. An entry that is not a text turns into an empty one and is refused below.
      for (const auto& e : l) {
        const std::string s = e.is_string() ? e.get<std::string>() : "";
        if (s == "left") b.frame |= rfLeft;
        else if (s == "top") b.frame |= rfTop;
        else if (s == "right") b.frame |= rfRight;
        else if (s == "bottom") b.frame |= rfBottom;
        else fr.fail("lines", "must hold only \"left\", \"top\", \"right\" and \"bottom\".");
      }
    } else {
      fr.fail("lines", "must be \"all\", \"none\" or a list of sides.");
    }
  }
  b.frameColor = fr.color("color", kRcBlack, false);
  b.frameWidth = fr.number("width", 0, 10, 1);
  b.align = r.choice<TSetupReportTextAlign>("align", {{"left", srtaLeft}, {"center", srtaCenter}, {"right", srtaRight}},
                                            srtaLeft);
  b.valign = r.choice<TReportVAlign>("valign", {{"top", rvaTop}, {"center", rvaCenter}, {"bottom", rvaBottom}}, rvaTop);
  b.wrap = r.boolean("wrap", true);
  b.gapX = r.number("gap_x", 0, 100, 2);
  b.gapY = r.number("gap_y", 0, 100, 1);
  b.visible = r.boolean("visible", true);
  return b;
}

TReportTemplateBand ReadBand(const Reader& r, double defHeight) {
  TReportTemplateBand band;
  band.height = r.number("height", 0, 300, defHeight);
  band.firstPage = r.boolean("first_page", true);
  if (r.has("boxes")) {
    const json& a = r.raw("boxes");
    if (!a.is_array()) r.fail("boxes", "must be a list.");
    if (a.size() > kMaxBoxes) r.fail("boxes", "must hold at most " + std::to_string(kMaxBoxes) + " boxes.");
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Already holds the full path, such as "header.boxes[2]", which is why the error below is
      // thrown directly: fail would put the band's path in front again.
      const std::string key = r.at("boxes[" + std::to_string(i) + "]");
      if (!a[i].is_object())
        throw EReportTemplate("Setup report template \"" + r.file() + "\": \"" + key + "\" must be an object.");
      band.boxes.push_back(ReadBox(Reader(a[i], key, r.file())));
    }
  }
  return band;
}

// Nesting deeper than any template needs is refused before parsing.
bool NestingWithin(std::string_view s, int limit) {
  // Counts open brackets outside strings only; inside a string a backslash skips the next
  // character, so an escaped quote does not end it. With a limit of 2, "[[1]]" passes and
  // "[[[1]]]" is refused at the third bracket.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The places given here are starting values, since layout moves and resizes these named boxes for
// each document. It finds them by name, so a box renamed here would stay where it stands and get
// no text from the document.
TReportTemplate DefaultReportTemplate() {
  TReportTemplate t;
  t.header.height = 36;
  t.header.firstPage = false;
  auto bg = Box("HeaderBgMemo", 0, 0, 720, 36);
  bg.fill = kRcWhite;
  auto title = Box("HeaderTitleMemo", 20, 6, 340, 14);
  title.font.bold = true;
  auto meta = Box("HeaderMetaMemo", 20, 6, 164, 14);
  auto hrule = Box("HeaderRuleMemo", 20, 30, 500, 1);
  hrule.fill = kRcGrey;
  t.header.boxes = {bg, title, meta, hrule};
  t.footer.height = 26;
  auto frule = Box("FooterRuleMemo", 20, 0, 640, 1);
  frule.fill = kRcGrey;
  auto state = Box("FooterStateMemo", 20, 5, 420, 16);
  auto page = Box("FooterPageMemo", 540, 5, 120, 16);
  page.align = srtaRight;
  page.fields = true;
  page.text = "{page} / {pages}";
  t.footer.boxes = {frule, state, page};
  return t;
}

std::string ReportTemplateToJson(const TReportTemplate& t) {
  json j = json::object();
  j["name"] = t.name;
  j["page"] = {{"width_mm", t.paperWidthMm},
               {"height_mm", t.paperHeightMm},
               {"margins_mm",
                {{"left", t.marginLeftMm}, {"top", t.marginTopMm}, {"right", t.marginRightMm}, {"bottom", t.marginBottomMm}}}};
  j["header"] = BandJson(t.header, true);
  j["footer"] = BandJson(t.footer, false);
  // nlohmann::json sorts object keys by name, so the file's order differs from the order of
  // assignment here. dump throws if a text is not valid UTF-8.
  return j.dump(2) + "\n";
}

TReportTemplate ParseReportTemplate(std::string_view text, const std::string& fileName) {
  const std::string prefix = "Setup report template \"" + fileName + "\": ";
  // The checks run from cheap to costly: size, then nesting, then the parse itself, so an
  // oversized or deeply nested file never reaches the parser.
  if (text.size() > kMaxTemplateFileSize)
    throw EReportTemplate(prefix + "the file is larger than " + std::to_string(kMaxTemplateFileSize) + " bytes.");
  if (!NestingWithin(text, 16)) throw EReportTemplate(prefix + "the file nests deeper than 16 levels.");
  // The last argument turns off parse exceptions; broken JSON comes back as a discarded value and
  // gets an error that names the file.
  const json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) throw EReportTemplate(prefix + "the file is not valid JSON.");
  if (!j.is_object()) throw EReportTemplate(prefix + "the file does not hold a JSON object.");
  const Reader root(j, "", fileName);
  // The page object is the one part a template must have, though it may be empty: its size then
  // defaults to 210 by 297 mm with margins of 12.
  if (!root.has("page") || !j["page"].is_object())
    throw EReportTemplate("Setup report template \"" + fileName + "\" does not contain a report page.");
  TReportTemplate t;
  t.name = root.text("name", 256, t.name);
  const Reader page = root.object("page");
  t.paperWidthMm = page.number("width_mm", 50, 1000, 210);
  t.paperHeightMm = page.number("height_mm", 50, 1000, 297);
  const Reader m = page.object("margins_mm");
  t.marginLeftMm = m.number("left", 0, 100, 12);
  t.marginTopMm = m.number("top", 0, 100, 12);
  t.marginRightMm = m.number("right", 0, 100, 12);
  t.marginBottomMm = m.number("bottom", 0, 100, 12);
  // Each margin may be in range and still leave too little together: paper 100 mm wide with
  // margins of 35 and 30 leaves 35 and is refused.
  if (t.paperWidthMm - t.marginLeftMm - t.marginRightMm < 40)
    page.fail("margins_mm", "must leave at least 40 mm of the page width.");
  t.header = ReadBand(root.object("header"), 36);
  t.footer = ReadBand(root.object("footer"), 26);
  return t;
}

// A known name, in upper or lower case, comes back as it was spelled. Other names map to one of
// two templates: "My610" to kTemplateZUV610c, one without "610" to kTemplateZUV6x0WxD. The
// comparison lowers only the given name, so the constants must be lower case themselves.
std::string ResolveTemplateName(const std::string& name) {
  for (const char* known : {kTemplateZUV6x0WxD, kTemplateZUV610c, kTemplateZUV880})
    if (Lower(name) == known) return name;
  return Lower(name).find("610") != std::string::npos ? kTemplateZUV610c : kTemplateZUV6x0WxD;
}

// Only the part from the last dot on is replaced: "a.b.c" becomes "a.b.json". A name whose only
// dot comes first, such as ".a", is kept whole and becomes ".a.json".
std::string TemplateFileName(const std::string& templateName) {
  std::string n = GetFileNameOnly(templateName);
  if (const auto dot = n.rfind('.'); dot != std::string::npos && dot > 0) n.resize(dot);
  return n + ".json";
}

void WriteFileReplacing(const std::string& path, std::string_view content) {
  std::optional<platform::AtomicFile> file = platform::AtomicFile::Create(path, 0644, nullptr);
  if (!file)
    throw std::runtime_error("Cannot create a temporary file beside \"" + path + "\": " + std::strerror(errno));
  if (!file->Write(content.data(), content.size(), nullptr) || !file->Commit(nullptr))
    throw std::runtime_error("Cannot write \"" + path + "\": " + std::strerror(errno));
}

TReportTemplate LoadReportTemplate(const std::string& templateName, const std::string& folder) {
  const std::string file = TemplateFileName(ResolveTemplateName(templateName));
  const std::string path = folder + file;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a missing file is replaced by the built-in template. Another failure, such as lacking
    // permission, is reported, so an existing file is not overwritten.
    if (errno != ENOENT) throw EReportTemplate("Setup report template \"" + file + "\": " + std::strerror(errno));
    CreateFolder(folder);
    // The new file is read back below like an existing one, so both cases go through the same
    // checks.
    WriteFileReplacing(path, ReportTemplateToJson(DefaultReportTemplate()));
  } else if (!S_ISREG(st.st_mode)) {
    throw EReportTemplate("Setup report template \"" + file + "\" is not a file.");
  } else if (static_cast<std::size_t>(st.st_size) > kMaxTemplateFileSize) {
    throw EReportTemplate("Setup report template \"" + file + "\": the file is larger than " +
                          std::to_string(kMaxTemplateFileSize) + " bytes.");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EReportTemplate("Setup report template \"" + file + "\" cannot be read.");
  // One byte more than allowed is asked for, so a file that grew after stat is seen as too large
  // by ParseReportTemplate rather than cut off unnoticed.
  std::string text(kMaxTemplateFileSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ParseReportTemplate(text, file);
}

}  // namespace zuv
