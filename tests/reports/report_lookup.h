// Look-ups in report documents: a table by its title, a column, the value
// of a key/value row.
#pragma once
#include <gtest/gtest.h>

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

// The table of that title in section `section` with that style; none when
// missing.
inline const TSetupReportTableBlock* FindTableIn(const TSetupReportDocument& d, std::size_t section,
                                                 const std::string& title, TSetupReportTableStyle style) {
  if (section >= d.Sections().size()) return nullptr;
  for (const auto& b : d.Sections()[section]->Blocks())
    if (b->Kind() == srbkTable && b->Title == title && static_cast<const TSetupReportTableBlock&>(*b).Style == style)
      return static_cast<const TSetupReportTableBlock*>(b.get());
  return nullptr;
}

// The table of that title; a missing one fails the test and reads as an
// empty grid.
inline const TSetupReportTableBlock& TableOf(const TSetupReportDocument& d, const std::string& title) {
  const auto* t = FindTable(d, title);
  EXPECT_NE(t, nullptr) << title;
  static const TSetupReportTableBlock none("", srtsGrid);
  return t != nullptr ? *t : none;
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
