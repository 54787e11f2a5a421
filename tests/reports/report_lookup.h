// Look-ups in report documents: a table by its title, a column, the value
// of a key/value row.
#pragma once
#include <string>
#include <vector>

#include "reports/ucSetupReportModel.h"

namespace zuv::test {

inline const TSetupReportTableBlock* FindTable(const TSetupReportDocument& d, const std::string& title) {
  for (const auto& s : d.Sections())
    for (const auto& b : s->Blocks())
      if (b->Kind() == srbkTable && b->Title == title) return static_cast<const TSetupReportTableBlock*>(b.get());
  return nullptr;
}

// Column `col` of every row.
inline std::vector<std::string> Column(const TSetupReportTableBlock& t, int col) {
  std::vector<std::string> v;
  for (const auto& r : t.Rows()) v.push_back(r->ValueAt(col));
  return v;
}

// The value of a key/value row by its label ("<missing label>" when missing).
inline std::string ValueOf(const TSetupReportTableBlock& t, const std::string& label) {
  for (const auto& r : t.Rows())
    if (r->ValueAt(0) == label) return r->ValueAt(1);
  return "<missing " + label + ">";
}

}  // namespace zuv::test
