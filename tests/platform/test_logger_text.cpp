/*
 * Checks the conversion between Latin-1, with one byte per character, and UTF-8. A table of pairs
 * is run in both directions, and then a string of all byte values goes there and back. Characters
 * above U+00FF and malformed UTF-8 must be refused: TryUtf8ToLatin1 returns false with a message,
 * and Utf8ToLatin1 throws ELoggerText. Utf8Length must count characters, not bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/LoggerText.h"

using namespace zuv;

namespace {

struct RoundTrip {
  const char* what;
  // A std::string rather than a char pointer, so that text with a NUL inside keeps its full
  // length.
  std::string bytes;  // as the logger holds them
  std::string utf8;   // as the programs hold them
};

TEST(LoggerText, DecodesEachByteAsItsCharacterAndEncodesBack) {
  const RoundTrip cases[] = {
      {"plain ASCII", "Temp 1", "Temp 1"},
      {"degree sign", "\xB0" "C", "\xC2\xB0" "C"},
      {"micro sign and umlaut", "\xB5S/\xFC", "\xC2\xB5S/\xC3\xBC"},
      {"lowest and highest upper half", "\x80\xFF", "\xC2\x80\xC3\xBF"},
      {"empty", "", ""},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Latin1ToUtf8(c.bytes), c.utf8);
    EXPECT_EQ(Utf8ToLatin1(c.utf8), c.bytes);
  }
  // Every byte survives the way there and back.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(all)), all);
  // Bytes 0 to 127 stay single and 128 to 255 become two bytes each, so the text is 128 + 2 * 128
  // = 384 bytes long but still counts as 256 characters.
  EXPECT_EQ(Utf8Length(Latin1ToUtf8(all)), 256u);
}

TEST(LoggerText, RefusesWhatALoggerCannotHold) {
  struct Bad {
    const char* what;
    std::string utf8;
    const char* inMessage;
  };
  const Bad cases[] = {
      {"euro sign", "5 \xE2\x82\xAC", "U+20AC"},
      {"first character past the range", "\xC4\x80", "U+0100"},
      {"outside the basic plane", "\xF0\x9F\x8C\xA1", "U+1F321"},
      {"stray continuation byte", "a\x80", "not valid UTF-8"},
      {"lone Latin-1 byte", "\xB0" "C", "not valid UTF-8"},
      {"cut sequence", "\xC2", "not valid UTF-8"},
      {"overlong form", "\xC0\xB0", "not valid UTF-8"},
      {"surrogate", "\xED\xA0\x80", "not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The preset value shows whether a refused conversion wrote to its output.
    std::string out = "untouched", error;
    EXPECT_FALSE(TryUtf8ToLatin1(c.utf8, out, &error));
    EXPECT_EQ(out, "untouched");
    EXPECT_NE(error.find(c.inMessage), std::string::npos) << error;
    EXPECT_THROW(Utf8ToLatin1(c.utf8), ELoggerText);
  }
  // The message quotes the text and the character, so a user sees which.
  try {
    Utf8ToLatin1("Temp \xE2\x82\xAC");
    FAIL();
  } catch (const ELoggerText& e) {
    EXPECT_NE(std::string(e.what()).find("\"Temp \xE2\x82\xAC\""), std::string::npos) << e.what();
  }
}

TEST(LoggerText, LengthCountsCharacters) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"Cold store 1", 12},
      {"K\xC3\xBChlraum \xC2\xB0" "C1", 12},  // 12 characters in 14 bytes
      {"\xE2\x82\xAC", 1},
  };
  for (const auto& [text, n] : cases) EXPECT_EQ(Utf8Length(text), n) << text;
}

}  // namespace
