/*
 * Tests the conversion between numbers and the text of an input field, in both directions. The
 * parser gives an empty optional for text it does not accept, and the formatter writes plain
 * decimals that the parser can read back. Calls without a separator argument use the global one,
 * which a guard sets for the rest of the test.
 */
#include <gtest/gtest.h>

#include "core/ubConvert.h"
#include "shell/setup/ubNumberField.h"

namespace zuv {
namespace {

struct SeparatorGuard {
  explicit SeparatorGuard(char c) : old(FormatSettings.DecimalSeparator) { FormatSettings.DecimalSeparator = c; }
  ~SeparatorGuard() { FormatSettings.DecimalSeparator = old; }
  char old;
};

TEST(NumberField, ParsesTheProgramsSeparatorOrAPoint) {
  // At least one digit is required, with an optional leading minus and a single separator. A point
  // is accepted under either setting, a comma just when it is the program's separator.
  struct Case {
    const char* text;
    char sep;
    std::optional<double> value;
  } cases[] = {
      {"12,50", ',', 12.5}, {"12.50", ',', 12.5}, {"-3", ',', -3.0}, {",5", ',', 0.5},   {"5.", '.', 5.0},
      {"-.25", '.', -0.25}, {"", ',', {}},        {"-", ',', {}},    {".", '.', {}},     {"1,2,3", ',', {}},
      {"1.2,3", ',', {}},   {"12,50", '.', {}},   {"1e3", '.', {}},  {" 1", '.', {}},    {"+1", '.', {}},
      {"1-", '.', {}},      {"--1", '.', {}},     {"0", ',', 0.0},   {"007", '.', 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumberField(c.text, c.sep), c.value);
  }
  // 401 digits exceed the range of a double.
  const std::string huge = "1" + std::string(400, '0');
  EXPECT_FALSE(ParseNumberField(huge, '.'));
  SeparatorGuard g(',');
  EXPECT_EQ(ParseNumberField("2,25"), 2.25);
  // 1e60 fits a double but not a float.
  EXPECT_FALSE(ParseSingleField("1" + std::string(60, '0')));
}

TEST(NumberField, FormatsTheShortestTextThatReadsBackTheSameValue) {
  EXPECT_EQ(FormatNumberField(12.5, ','), "12,5");
  EXPECT_EQ(FormatNumberField(-0.0, '.'), "0");
  // Written without an exponent, since the parser rejects forms such as "1e3".
  EXPECT_EQ(FormatNumberField(1e-7, '.'), "0.0000001");
  EXPECT_EQ(FormatNumberField(1e20, '.'), "100000000000000000000");
  SeparatorGuard g(',');
  EXPECT_EQ(FormatSingleField(0.1f), "0,1");
  EXPECT_EQ(FormatSingleField(-273.15f), "-273,15");
  // Widened to double, 0.1f needs many more digits; that is why floats have a formatter of their
  // own.
  EXPECT_EQ(FormatNumberField(static_cast<double>(0.1f)), "0,10000000149011612");
  // Every float's text reads back as that float.
  for (float f : {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1.17549435e-38f, -65504.0f, 1234.5678f}) {
    const auto back = ParseSingleField(FormatSingleField(f));
    ASSERT_TRUE(back) << FormatSingleField(f);
    EXPECT_EQ(*back, f);
  }
}

}  // namespace
}  // namespace zuv
