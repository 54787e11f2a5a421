/*
 * Turns INI text into an ordered list of sections and entries, edits that list in memory and
 * writes it back. Load() hands the file's text to Parse(), and Save() passes the result of
 * Serialize() to the atomic writer. Memory holds plain text; escaping happens only on the way out
 * and is undone in Parse(). The adding methods search before they append, so names that differ
 * only in ASCII case share one section or key. Comments are not kept, so a load followed by a save
 * drops them.
 */
#include "platform/IniFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace zuv::platform {

namespace {

// Independent of the locale. Bytes above 0x7F stay as they are, so accented letters in UTF-8 still
// differ by case.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Removing '\r' as well lets files with CRLF line ends parse like others. The result is a view
// into the caller's text and lives no longer than that.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool IniEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// As a name, " a=b" becomes "\x20a\x3Db"; as a value it becomes "\x20a=b", because Parse() splits
// at the first '=' and leaves later ones in the value.
std::string IniEscape(std::string_view text, bool isName) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a UTF-8 byte above 0x7F could otherwise be negative, pass the test for
    // control characters and index the hex table out of range.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Parse() trims blanks at both ends, so only those need an escape; blanks inside stay
    // readable.
    const bool edgeBlank = (c == ' ') && (i == 0 || i + 1 == text.size());
    const bool special = isName && (c == '=' || c == '[' || c == ']' ||
                                    (i == 0 && (c == ';' || c == '#')));
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || edgeBlank || special) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Works in one pass and consumes each escape whole, so an escaped backslash followed by 'n' gives
// a backslash and an 'n', not a line feed. A backslash at the very end is kept.
std::string IniUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char n = text[i + 1];
    if (n == '\\') { out += '\\'; ++i; }
    else if (n == 'n') { out += '\n'; ++i; }
    else if (n == 'r') { out += '\r'; ++i; }
    else if (n == 't') { out += '\t'; ++i; }
    else if (n == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      // For "\x3D" this is 3 * 16 + 13 = 61, the '='. The step of 3 and the loop's own increment
      // then pass all four characters.
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      out += c;  // a plain backslash, as in a hand-written path
    }
  }
  return out;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  // A byte order mark in front of the first line is not part of a name.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  // Points into doc.sections_, whose elements can move when it grows; it is therefore set anew
  // right after each push_back.
  Section* current = nullptr;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // Text behind the first ']' is ignored. A ']' that belongs to the name is no obstacle, since
      // IniEscape() writes it as "\x5D".
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      // Trimmed before unescaping, so that a blank written as "\x20" survives at the edge of the
      // name.
      const std::string name = IniUnescape(Trim(line.substr(1, close - 1)));
      // A header that occurs again continues the earlier section instead of making a second one.
      current = doc.FindSection(name);
      if (!current) {
        doc.sections_.push_back(Section{name, {}});
        current = &doc.sections_.back();
      }
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !current) continue;
    const std::string key = IniUnescape(Trim(line.substr(0, eq)));
    const std::string value = IniUnescape(Trim(line.substr(eq + 1)));
    // After "Port=1", a later "port=2" in the same section is dropped and the value stays "1".
    bool seen = false;
    for (const Entry& e : current->entries)
      if (IniEqualNoCase(e.key, key)) { seen = true; break; }
    if (!seen) current->entries.push_back(Entry{key, value});  // the first one counts
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    out += '[';
    out += IniEscape(s.name, true);
    out += "]\n";
    for (const Entry& e : s.entries) {
      out += IniEscape(e.key, true);
      out += '=';
      out += IniEscape(e.value, false);
      out += '\n';
    }
  }
  return out;
}

// The old content goes first, so a failed load leaves an empty document. Binary mode hands the
// bytes to Parse() unchanged.
bool IniDocument::Load(const std::string& path, std::string* error) {
  sections_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  *this = Parse(buf.str());
  return true;
}

bool IniDocument::Save(const std::string& path, std::string* error, unsigned mode) const {
  return WriteFileAtomically(path, Serialize(), static_cast<mode_t>(mode), error);
}

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  for (Section& s : sections_)
    if (IniEqualNoCase(s.name, name)) return &s;
  return nullptr;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  for (const Section& s : sections_)
    if (IniEqualNoCase(s.name, name)) return &s;
  return nullptr;
}

bool IniDocument::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

// An existing section keeps its entries and its spelling.
void IniDocument::AddSection(std::string_view section) {
  if (!FindSection(section)) sections_.push_back(Section{std::string(section), {}});
}

// Returns right after the erase, which invalidates the iterator; one match is enough because names
// are unique.
bool IniDocument::EraseSection(std::string_view section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it)
    if (IniEqualNoCase(it->name, section)) {
      sections_.erase(it);
      return true;
    }
  return false;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

// An unknown section gives an empty list, just like one without keys; HasSection() tells them
// apart.
std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries) names.push_back(e.key);
  return names;
}

// A key with nothing behind its '=' gives an empty string, while a missing key or section gives
// nullopt.
std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries)
      if (IniEqualNoCase(e.key, key)) return e.value;
  return std::nullopt;
}

// A key that exists keeps its place and spelling and only its value changes. Pass plain text,
// since Serialize() does the escaping.
void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries)
    if (IniEqualNoCase(e.key, key)) {
      e.value = std::string(value);
      return;
    }
  s->entries.push_back(Entry{std::string(key), std::string(value)});
}

// The section stays even when its last entry goes.
bool IniDocument::Erase(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (!s) return false;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
    if (IniEqualNoCase(it->key, key)) {
      s->entries.erase(it);
      return true;
    }
  return false;
}

}  // namespace zuv::platform
