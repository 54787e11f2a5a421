/*
 * Moves a logger's settings between the model and a configuration file, with INI text as the form
 * in between. On the way out, StoreBuiltConfig has the caller build a document and
 * StoreConfigDocument writes it as a temporary INI, which Ini2Conf converts. On the way in,
 * ReadConfigFile yields the INI, and the typed readers keep the caller's current value when a key
 * is absent or its text is no number. The merge helpers then settle which item of the file feeds
 * which item of the model. No state is kept between calls.
 */
#include "drivers/serial/uSerialConfigFile.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>

#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "platform/FileVersion.h"

namespace zuv {

TConfigFileFacts TConfigFileFacts::Current(std::uint32_t portSN) {
  TConfigFileFacts f;
  const std::string exe = OwnProgramFile();
  const auto v = ReadFileVersion(exe);
  f.creator = fmt::format("{}.{}.{}", v[0], v[1], v[2]);
  f.fileCreator = GetFileNameOnly(exe);
  f.fileDateTime = FormatDateTimeKind(0, CurrentDateTime());
  f.portSN = portSN;
  return f;
}

// Fifteen digits write 0.1 as "0.1", where seventeen would give 0.10000000000000001; in exchange,
// some doubles do not read back bit for bit.
std::string FloatToIniText(double value) { return fmt::format("{:.15g}", value); }

std::string EnglishSectionName(TLangString rec) { return std::string(LangStringIn(rec, LANG_ENGLISH)); }

std::optional<std::string> FindLangSection(const TZUVIniFile& ini, TLangString rec) {
  // The first match in document order wins if the file holds the section in two languages.
  for (const auto& name : ini.Document().SectionNames())
    if (IsLangStringText(rec, name)) return name;
  return std::nullopt;
}

void BadIniValue(const std::string& section, const std::string& key, const std::string& why) {
  throw EZuv("Configuration file: [" + section + "] " + key + " " + why);
}

namespace {
// Succeeds only if the whole text is one number: "1,5" stops at the comma and fails, though v is
// then already 1. The words "nan" and "inf" do parse, so callers must check for them.
bool parseDouble(const std::string& text, double& v) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [p, ec] = std::from_chars(first, last, v);
  return first != last && p == last && ec == std::errc();
}
}  // namespace

TDateTime ReadIniDateTime(const TZUVIniFile& ini, const std::string& section, const std::string& key,
                          TDateTime current) {
  if (!ini.ValueExists(section, key)) return current;
  const std::string text = ini.ReadString(section, key, "");
  double v = 0;
  // A parsed "nan" gets past this line but not past the negated range test below, because
  // comparisons with NaN are false.
  if (!parseDouble(text, v)) return current;
  // Days between year 100 and 9999, the calendar's range.
  if (!(v >= -657434.0 && v < 2958466.0)) BadIniValue(section, key, "is not a valid date: " + text);
  return v;
}

double ReadIniFloat(const TZUVIniFile& ini, const std::string& section, const std::string& key, double current) {
  if (!ini.ValueExists(section, key)) return current;
  double v = 0;
  if (!parseDouble(ini.ReadString(section, key, ""), v) || !std::isfinite(v)) return current;
  return v;
}

std::string ReplaceJsonNan(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Only a colon directly followed by the three letters matches, so "\"fValue\":NAN" ends in
    // ":0.0" while ": NAN" stays. The size test keeps i + 3 inside the text.
    if (s[i] == ':' && i + 3 < s.size() && std::toupper(static_cast<unsigned char>(s[i + 1])) == 'N' &&
        std::toupper(static_cast<unsigned char>(s[i + 2])) == 'A' &&
        std::toupper(static_cast<unsigned char>(s[i + 3])) == 'N') {
      out += ":0.0";
      i += 4;
    } else {
      out += s[i++];
    }
  }
  return out;
}

TZUVIniFile ReadConfigFile(const std::string& confFile) {
  std::string text, message;
  TConfError kind = TConfError::none;
  if (!Conf2Ini(confFile, text, &kind, &message)) {
    std::string why;
    switch (kind) {
      case TConfError::unreadable: why = "was not found or cannot be read"; break;
      case TConfError::crcMismatch: why = "is damaged or was changed (its check value does not match)"; break;
      case TConfError::tooLarge: why = "is too large to be a configuration file"; break;
      default: why = "is damaged"; break;
    }
    // The exception carries kind as well as the text, so a caller can tell the cases apart without
    // parsing the message.
    throw EConfFile(kind, "The configuration file \"" + confFile + "\" " + why + (message.empty() ? "" : ": " + message));
  }
  return TZUVIniFile(text);
}

bool StoreConfigDocument(const platform::IniDocument& doc, const std::string& iniFile, const std::string& extension) {
  if (iniFile.empty()) return false;
  bool ok = false;
  try {
    std::string err;
    if (!doc.Save(iniFile, &err, 0600)) throw EZuv("The settings could not be written to " + iniFile + ": " + err);
    ok = Ini2Conf(iniFile, extension);
  } catch (...) {
    // A failed write or conversion must not leave the plain INI behind, so it goes before the
    // exception travels on.
    std::remove(iniFile.c_str());
    throw;
  }
  std::remove(iniFile.c_str());
  return ok && CheckFileExists(ChangeFileExtension(iniFile, extension));
}

// Class, versions, serial number and name are written to both "Info" and "General", so a change to
// one belongs in the other. The serial number comes from the facts, not from the model.
void PutConfigHead(platform::IniDocument& d, const TZUV& m, const TConfigFileFacts& f) {
  IniPut(d, "Version", "major", "1");
  IniPut(d, "Version", "minor", "1");
  IniPut(d, "Version", "creator", f.creator);

  IniPutInt(d, "Info", "Class", m.ID.MCLASS);
  IniPutInt(d, "Info", "Version", m.ID.VER);
  IniPutInt(d, "Info", "Version PC", m.ID.VER_PC);
  IniPutInt(d, "Info", "SN", f.portSN);
  IniPut(d, "Info", "Name", m.ZUVNAME);

  const std::string g = "General";
  IniPut(d, g, "file_date_time", f.fileDateTime);
  IniPut(d, g, "file_creator", f.fileCreator);
  IniPutInt(d, g, "zuv_class", m.ID.MCLASS);
  IniPutInt(d, g, "zuv_version", m.ID.VER);
  IniPutInt(d, g, "zuv_version_pc", m.ID.VER_PC);
  IniPutInt(d, g, "zuv_sn", f.portSN);
  IniPut(d, g, "zuv_name", m.ZUVNAME);
}

bool StoreBuiltConfig(const std::function<platform::IniDocument()>& build, const std::string& iniFile,
                      const std::string& extension, const std::function<void()>& step) {
  if (iniFile.empty()) return false;
  auto tick = [&] {
    if (step) step();
  };
  const platform::IniDocument d = build();
  // Five steps are reported together once the build is done and the sixth after storing; if build
  // throws, none is reported.
  for (int i = 0; i < 5; ++i) tick();
  const bool ok = StoreConfigDocument(d, iniFile, extension);
  tick();
  return ok;
}

// With file ids 7 and 9, a model item 0 with id 9 gets index 1. An id that is not found falls back
// to the position, so item 1 with id 5 also gets 1, and item 2 with id 5 gets -1. One file item
// can therefore feed two model items.
int MergeSourceIndex(int i, int fileCount, bool hasId, const std::function<bool(int)>& sameId) {
  if (hasId)
    for (int k = 0; k < fileCount; ++k)
      if (sameId(k)) return k;
  return i < fileCount ? i : -1;
}

void MergeChannelRecordAndCal(TChannelSerial& w, const TChannelSerial& src, bool rec, bool cal) {
  if (rec) {
    w.RecRateL = src.RecRateL;
    w.RecRateH = src.RecRateH;
    w.RecMask = src.RecMask;
    w.RecActive = src.RecActive;
  }
  if (cal) w.Cal = src.Cal;
}

}  // namespace zuv
