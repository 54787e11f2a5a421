// A small INI document: sections of key=value lines, looked up without regard
// to ASCII case, kept in the order they were read or added. It stands behind
// the registry key tree and the programs' own settings files.
//
// Values are stored escaped, so any text round-trips through a file: a
// backslash is written as "\\", line feed, carriage return and tab as "\n",
// "\r", "\t", other control characters and the characters that would end a
// name or a section ("=", "[", "]", ";" and "#" at a line start) and blanks
// at either end as "\xHH". A backslash followed by anything else is read as
// it stands, so hand-written files with plain paths read as expected.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::platform {

class IniDocument {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  // Lenient: lines that are neither a section, a key=value pair nor a
  // comment are skipped; pairs before the first section are dropped.
  static IniDocument Parse(std::string_view text);
  std::string Serialize() const;

  // Reads the file; false (and an empty document) when it does not exist or
  // cannot be read, with the reason in *error when given.
  bool Load(const std::string& path, std::string* error = nullptr);
  // Writes the whole document to a temporary file beside `path` (created
  // exclusively with `mode`), flushes it and renames it over `path`. False
  // with the reason when anything fails; the target is then untouched.
  bool Save(const std::string& path, std::string* error = nullptr, unsigned mode = 0600) const;

  bool HasSection(std::string_view section) const;
  void AddSection(std::string_view section);
  bool EraseSection(std::string_view section);
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the first value of the key, or appends the pair (and the
  // section when missing).
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool Erase(std::string_view section, std::string_view key);

  const std::vector<Section>& Sections() const { return sections_; }

 private:
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  std::vector<Section> sections_;
};

bool IniEqualNoCase(std::string_view a, std::string_view b);
std::string IniEscape(std::string_view text, bool isName);
std::string IniUnescape(std::string_view text);

}  // namespace zuv::platform
