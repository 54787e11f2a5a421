// Writes a model's configuration into an ini document: section by section,
// integers in decimal, Booleans as 1 and 0, floats as the shortest text
// that reads back as the same number.
#pragma once
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace sillek {

class TIniWriter {
 public:
  explicit TIniWriter(zuv::platform::IniDocument& d) : FDoc(d) {}
  void Section(std::string name) { FSection = std::move(name); }
  void Int(const std::string& key, std::int64_t v) { FDoc.Set(FSection, key, std::to_string(v)); }
  void Bool(const std::string& key, bool v) { FDoc.Set(FSection, key, v ? "1" : "0"); }
  void Float(const std::string& key, double v) { FDoc.Set(FSection, key, fmt::format("{}", v)); }
  void Float(const std::string& key, float v) { FDoc.Set(FSection, key, fmt::format("{}", v)); }
  void Text(const std::string& key, const std::string& v) { FDoc.Set(FSection, key, v); }

 private:
  zuv::platform::IniDocument& FDoc;
  std::string FSection;
};

}  // namespace sillek
