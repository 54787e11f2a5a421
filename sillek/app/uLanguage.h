// The card reader's language table: every user text is a row with its key
// (the number of its resource string) and its English, German and French
// texts. The language is chosen once at start-up; LoadLangString then gives
// each key's text in that language.
#pragma once
#include <cstdint>
#include <string>

namespace sillek {

struct TLanguageRes {
  std::uint16_t Key;
  const char* English;
  const char* German;
  const char* French;
};

// Indexes of the current language.
constexpr int kLangGerman = 0;
constexpr int kLangEnglish = 1;
constexpr int kLangFrench = 2;

// -1 until SetCurrentLanguage has run (texts are English then).
int CurrentLanguage();
// 0 German, 1 English, 2 French; any other value counts as English.
void SetCurrentLanguage(int language);

// The key's text in the current language; "" for a key without a row.
std::string LoadLangString(std::uint16_t key);
bool HasLangString(std::uint16_t key);

}  // namespace sillek
