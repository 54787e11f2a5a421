// The rate table: texts by code, and a task's rate list.
#include <gtest/gtest.h>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "shell/setup/ubRateTable.h"

namespace zuv {
namespace {

TEST(RateTable, TextsOfTheZUV610cCodes) {
  SetLanguage(LANG_ENGLISH);
  const TRateTable& t = RateTableZUV610c();
  EXPECT_EQ(t.UnitsPerSecond(), 512u);
  struct Case {
    std::uint32_t code;
    const char* text;
  };
  for (const Case c : {Case{0, "Off"}, Case{10, "~50Hz"}, Case{26, "~20Hz"}, Case{512, "1s"}, Case{5120, "10s"},
                       Case{307200, "10min"}, Case{22118400, "12h"},
                       // Codes the table lacks read as their interval.
                       Case{768, "1.5s"}, Case{3000, "5.859375s"}, Case{1, "0.001953125s"}})
    EXPECT_EQ(t.Text(c.code), c.text) << c.code;
  // In the program's number form.
  const char separator = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(t.Text(768), "1,5s");
  FormatSettings.DecimalSeparator = separator;
  EXPECT_EQ(t.Seconds(600), 307200u);
  // Ascending, so a list made from it is ordered.
  for (std::size_t i = 1; i < t.Rows().size(); ++i) EXPECT_LT(t.Rows()[i - 1].code, t.Rows()[i].code);
  SetLanguage(GetDefaultLanguage());
}

}  // namespace
}  // namespace zuv
