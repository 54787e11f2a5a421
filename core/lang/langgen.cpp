// Turns the language table's source file (strings.tsv) into C++: a header
// with one enumerator per row and a unit with the texts of every row.
//
//   zuv_langgen <strings.tsv> <output folder>
//
// Any fault in the source (wrong column count, a key used twice, a bad
// escape, a translation whose printf conversions differ from the English
// text) stops the build with the file, line and reason, so a broken table
// never reaches the program. Outputs are replaced only when their content
// changes, through a temporary file beside them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang/LangCodec.h"
#include "platform/AtomicFile.h"

namespace {

constexpr const char* kHeader = "key\tdefault\tde\ten\tes\tfr\tit";
constexpr std::size_t kColumns = 7;
constexpr std::size_t kEnglish = 3;

struct Row {
  std::size_t line = 0;
  std::string cells[kColumns];
};

std::vector<std::string_view> SplitTabs(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = s.find('\t', start);
    parts.push_back(s.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return parts;
    start = tab + 1;
  }
}

bool IsIdentifier(std::string_view s) {
  if (s.size() < 3 || s.substr(0, 2) != "rs") return false;
  for (const char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool WriteIfChanged(const std::string& path, const std::string& content) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::ostringstream ss;
      ss << old.rdbuf();
      if (ss.str() == content) return true;
    }
  }
  std::string error;
  if (!zuv::platform::WriteFileAtomically(path, content, 0644, &error)) {
    std::cerr << "zuv_langgen: " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zuv_langgen <strings.tsv> <output folder>\n";
    return 2;
  }
  const std::string src = argv[1];
  const std::string outDir = argv[2];
  std::ifstream in(src, std::ios::binary);
  if (!in) {
    std::cerr << src << ": cannot open\n";
    return 1;
  }

  std::vector<Row> rows;
  std::set<std::string> keys;
  bool sawHeader = false;
  int faults = 0;
  auto fault = [&](std::size_t line, const std::string& what) {
    std::cerr << src << ":" << line << ": " << what << "\n";
    ++faults;
  };

  std::string raw;
  std::size_t lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string_view line(raw);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!sawHeader) {
      if (line != kHeader) {
        fault(lineNo, "the first line must be the column header: key, default, de, en, es, fr, it");
        break;
      }
      sawHeader = true;
      continue;
    }
    const auto parts = SplitTabs(line);
    if (parts.size() != kColumns) {
      fault(lineNo, "expected " + std::to_string(kColumns) + " tab-separated columns, found " +
                        std::to_string(parts.size()));
      continue;
    }
    Row row;
    row.line = lineNo;
    bool ok = true;
    for (std::size_t c = 0; c < kColumns; ++c) {
      std::string err;
      if (!zuv::lang::DecodeField(parts[c], row.cells[c], err)) {
        fault(lineNo, "column " + std::to_string(c + 1) + ": " + err);
        ok = false;
      }
    }
    if (!ok) continue;
    const std::string& key = row.cells[0];
    if (!IsIdentifier(key)) {
      fault(lineNo, "key '" + key + "' must be an identifier starting with rs");
      continue;
    }
    if (!keys.insert(key).second) {
      fault(lineNo, "key '" + key + "' is used twice");
      continue;
    }
    const std::string& en = row.cells[kEnglish];
    if (en.empty()) {
      fault(lineNo, "the English text is empty");
      continue;
    }
    // An empty default means the English text.
    if (row.cells[1].empty()) row.cells[1] = en;
    const auto want = zuv::lang::Placeholders(en);
    for (std::size_t c = 2; c < kColumns; ++c) {
      if (c == kEnglish || row.cells[c].empty()) continue;
      if (zuv::lang::Placeholders(row.cells[c]) != want) {
        fault(lineNo, "column " + std::to_string(c + 1) + ": its printf conversions differ from the English text");
      }
    }
    rows.push_back(std::move(row));
  }
  if (!sawHeader && faults == 0) fault(lineNo, "no column header");
  if (rows.empty() && faults == 0) fault(lineNo, "the table has no rows");
  if (rows.size() > 65535) fault(lineNo, "too many rows");
  if (faults) return 1;

  std::string h;
  h += "// Generated from core/lang/strings.tsv by zuv_langgen. Do not edit.\n";
  h += "#pragma once\n#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n";
  h += "namespace zuv {\n\n";
  h += "// One text record per row of the language table, in table order.\n";
  h += "enum TLangString : std::uint16_t {\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    h += "  " + rows[i].cells[0] + " = " + std::to_string(i) + ",\n";
  }
  h += "};\n\n";
  h += "inline constexpr std::size_t kLangStringCount = " + std::to_string(rows.size()) + ";\n\n";
  h += "namespace lang_detail {\n";
  h += "// Per row: key, default text, then German, English, Spanish, French,\n";
  h += "// Italian; an empty translation is one not written yet.\n";
  h += "extern const std::string_view kLangTable[kLangStringCount][7];\n";
  h += "}  // namespace lang_detail\n\n}  // namespace zuv\n";

  std::string t;
  t += "// Generated from core/lang/strings.tsv by zuv_langgen. Do not edit.\n";
  t += "#include \"core/lang/LangRows.h\"\n\n";
  t += "namespace zuv::lang_detail {\n\n";
  t += "using namespace std::string_view_literals;\n\n";
  t += "const std::string_view kLangTable[kLangStringCount][7] = {\n";
  for (const Row& r : rows) {
    t += "  {";
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (c) t += ", ";
      t += zuv::lang::CxxLiteral(r.cells[c]) + "sv";
    }
    t += "},\n";
  }
  t += "};\n\n}  // namespace zuv::lang_detail\n";

  if (!WriteIfChanged(outDir + "/LangRows.h", h)) return 1;
  if (!WriteIfChanged(outDir + "/LangTable.cpp", t)) return 1;
  return 0;
}
