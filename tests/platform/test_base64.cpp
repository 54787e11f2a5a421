/*
 * Checks the encoder and decoder against known pairs and each other, then the line-wrapped form
 * and the errors reported for malformed text.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(Base64, Rfc4648VectorsBothWays) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.in), c.out);
    EXPECT_EQ(Base64Decode(c.out), std::optional<std::string>(c.in));
  }
  // Covers all byte values, including zero and those that are negative as signed char.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(Base64, LinesAndStrictDecoding) {
  const std::string text = Base64Encode(std::string(100, 'a'), 76);
  // 100 bytes make 34 groups of 4, so 136 characters; one CR LF after the first 76 gives 138, with
  // none after the last line.
  ASSERT_EQ(text.size(), 138u);
  EXPECT_EQ(text.substr(76, 2), "\r\n");
  EXPECT_EQ(Base64Decode(text, true), std::string(100, 'a'));
  EXPECT_EQ(Base64Decode(text, false), std::nullopt);  // line breaks only when allowed

  // Lengths that are no multiple of 4 count as truncated, misplaced padding as a bad character.
  // "Zm9=" passes although its unused low bits are not zero.
  const struct {
    const char* text;
    Base64Error error;
  } bad[] = {
      {"Zm9", Base64Error::truncated},     {"Zm9vY", Base64Error::truncated}, {"Zg=", Base64Error::truncated},
      {"Zm9v!A==", Base64Error::badCharacter}, {"Zg==Zg==", Base64Error::badCharacter},
      {"Z===", Base64Error::badCharacter}, {"Zg=a", Base64Error::badCharacter},
      {"Zm9=", Base64Error::none},
  };
  for (const auto& b : bad) {
    Base64Error e = Base64Error::none;
    const auto r = Base64Decode(b.text, true, &e);
    EXPECT_EQ(e, b.error) << b.text;
    EXPECT_EQ(r.has_value(), b.error == Base64Error::none) << b.text;
  }
}

}  // namespace
}  // namespace zuv
