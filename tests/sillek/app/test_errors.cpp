// Error numbers and their texts in the three languages.
#include <gtest/gtest.h>

#include <string>

#include "sillek/app/uErrors.h"
#include "sillek/app/uLanguage.h"

using namespace sillek;

namespace {
// Language and last exception text are shared by the whole process, so each test that changes them
// holds one of these. The destructor also runs when an ASSERT leaves the body early, which keeps
// one test's German or French from reaching the next.
struct LangGuard {
  ~LangGuard() {
    SetCurrentLanguage(kLangEnglish);
    SetLastExceptionText("");
  }
};
}  // namespace

TEST(ErrorTexts, NumbersGiveTheirTexts) {
  LangGuard g;
  SetCurrentLanguage(kLangEnglish);
  struct Case {
    int number;
    const char* text;
  };
  // 3 and 21 are separate numbers with one text. Line breaks inside these texts are "\r\n", unlike
  // the "\n\r" of the generic text.
  const Case cases[] = {
      {2, "Cannot open serial port !"},
      {3, "Abort by user"},
      {21, "Abort by user"},
      {7, "Record is active!\r\nPlease close record first."},
      {15, "The ZUV is reporting an exception!"},
      {20, "No records available!"},
      {30, "Unknown module version!\r\nPlease install updated ZUV software."},
      {43, "ZUV has an other structure !\r\nPlease read ZUV first !"},
      {105, "The WiFi or BLE module is still active !\r\nPlease deactivate this module first !"},
      {1001,
       "A change of the external sensors must be registered first in the logger!\r\nPlease proceed according the "
       "brief instructions."},
      {1002, "The data recording cannot be started!"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.number), c.text) << c.number;
}

TEST(ErrorTexts, EveryNumberHasAllThreeLanguages) {
  LangGuard g;
  // Kept by hand: a number added to the error table is checked for its translations only once it
  // is listed here too.
  const int numbers[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22, 30, 31, 32, 41, 42, 43, 105, 1001, 1002};
  for (int n : numbers) {
    SetCurrentLanguage(kLangEnglish);
    const std::string en = ErrorText(n);
    SetCurrentLanguage(kLangGerman);
    const std::string de = ErrorText(n);
    SetCurrentLanguage(kLangFrench);
    const std::string fr = ErrorText(n);
    EXPECT_FALSE(en.empty() || de.empty() || fr.empty()) << n;
    EXPECT_NE(en, de) << n;
    EXPECT_NE(en, fr) << n;
    // Two-line texts stay two-line in every language.
    EXPECT_EQ(en.find("\r\n") == std::string::npos, de.find("\r\n") == std::string::npos) << n;
    EXPECT_EQ(en.find("\r\n") == std::string::npos, fr.find("\r\n") == std::string::npos) << n;
  }
  SetCurrentLanguage(kLangGerman);
  EXPECT_EQ(ErrorText(3), "Abbruch durch Anwender");
  SetCurrentLanguage(kLangFrench);
  EXPECT_EQ(ErrorText(21), "Annulation par utilisateur");
}

TEST(ErrorTexts, UnknownNumbersGiveTheGenericTextWithTheLastException) {
  LangGuard g;
  SetCurrentLanguage(kLangEnglish);
  SetLastExceptionText("No space left on device");
  EXPECT_EQ(ErrorText(0), "Fatal Exception 0 has occurred!\n\rNo space left on device");
  EXPECT_EQ(ErrorText(-7), "Fatal Exception -7 has occurred!\n\rNo space left on device");
  // ExceptionText shows its own argument under number 0 and ignores the stored text. The stored
  // text also survives the call, as the German check below still finds it.
  EXPECT_EQ(ExceptionText("bad"), "Fatal Exception 0 has occurred!\n\r\n\rbad");
  SetCurrentLanguage(kLangGerman);
  EXPECT_EQ(ErrorText(99), "Es ist die Exception 99 aufgetreten !\n\rNo space left on device");
}

TEST(ErrorTexts, CancelsAreNotShownAndTheExceptionCarriesItsNumber) {
  EXPECT_TRUE(IsCancelError(3));
  EXPECT_TRUE(IsCancelError(21));
  EXPECT_FALSE(IsCancelError(30));
  EXPECT_FALSE(IsCancelError(0));
  // Caught through the base class, as a general handler would do it. what() is empty, so the
  // handler has to cast back to EZuv and take the number from iException to find a text.
  try {
    throw EZuv(30);
  } catch (const std::exception& e) {
    const auto* z = dynamic_cast<const EZuv*>(&e);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->iException, 30);
    EXPECT_STREQ(e.what(), "");
  }
}
