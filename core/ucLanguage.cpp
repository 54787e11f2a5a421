/*
 * Looks up a user text by row and language in a constant table and decides which text may be used
 * as a format. Two atomics hold the state: the language id and the table index that lookups use.
 * SetLanguage writes both, and TLanguageScope saves and restores them. Lookups check the row
 * first, then go through Cell, except for the key and the default text.
 */
#include "core/ucLanguage.h"

#include <atomic>

#include "core/lang/LangCodec.h"

namespace zuv {

namespace {

constexpr std::size_t kKeyColumn = 0;
constexpr std::size_t kDefaultColumn = 1;
constexpr std::size_t kFirstLanguageColumn = 2;
constexpr std::size_t kEnglishIndex = 1;

// Indexed by the position of an id in kLanguageIds, so both arrays must keep the same order.
constexpr std::array<const char*, 5> kLanguageCodes = {"de", "en", "es", "fr", "it"};

// The current language id, and the table index of the texts in use (-1:
// the records still show their default texts). Written by SetLanguage
// before other threads start, read from any thread afterwards.
std::atomic<int> g_currentLanguage{LANG_GERMAN};
std::atomic<int> g_textIndex{-1};

bool IsRow(TLangString rec) { return static_cast<std::size_t>(rec) < kLangStringCount; }

// Checks neither argument: callers pass rec through IsRow first and keep languageIndex within
// kLanguageIds. French, index 3, reads column 5.
std::string_view Cell(TLangString rec, std::size_t languageIndex) {
  const auto& row = lang_detail::kLangTable[static_cast<std::size_t>(rec)];
  const std::string_view text = row[kFirstLanguageColumn + languageIndex];
  // A row added without all its translations shows English meanwhile.
  return text.empty() ? row[kFirstLanguageColumn + kEnglishIndex] : text;
}

}  // namespace

int GetDefaultLanguage() { return kLanguageIds[0]; }

int CheckLanguage(int id) {
  for (const int known : kLanguageIds) {
    if (known == id) return id;
  }
  return GetDefaultLanguage();
}

int GetLanguageIndex(int id) {
  for (std::size_t i = 0; i < kLanguageIds.size(); ++i) {
    if (kLanguageIds[i] == id) return static_cast<int>(i);
  }
  return 0;
}

std::string GetLanguageCode(int id) {
  return kLanguageCodes[static_cast<std::size_t>(GetLanguageIndex(CheckLanguage(id)))];
}

int GetCurrentLanguage() { return g_currentLanguage.load(std::memory_order_acquire); }

int SetLanguage(int id) {
  const int lang = CheckLanguage(id);
  // An unknown id such as 99 becomes 7 and stores index 0. The index goes first, so a thread that
  // sees the new id also sees its index.
  g_textIndex.store(GetLanguageIndex(lang), std::memory_order_release);
  g_currentLanguage.store(lang, std::memory_order_release);
  return lang;
}

TLanguageScope::TLanguageScope(int id)
    : FLanguage(g_currentLanguage.load(std::memory_order_acquire)),
      FTextIndex(g_textIndex.load(std::memory_order_acquire)) {
  SetLanguage(id);
}

// Stores the saved values directly because SetLanguage could not bring back index -1. Nested
// scopes must end in reverse order.
TLanguageScope::~TLanguageScope() {
  g_textIndex.store(FTextIndex, std::memory_order_release);
  g_currentLanguage.store(FLanguage, std::memory_order_release);
}

std::string_view LoadLangString(TLangString rec) {
  if (!IsRow(rec)) return {};
  const int index = g_textIndex.load(std::memory_order_acquire);
  if (index < 0) return lang_detail::kLangTable[static_cast<std::size_t>(rec)][kDefaultColumn];
  return Cell(rec, static_cast<std::size_t>(index));
}

std::string_view LangStringIn(TLangString rec, int id) {
  if (!IsRow(rec)) return {};
  return Cell(rec, static_cast<std::size_t>(GetLanguageIndex(CheckLanguage(id))));
}

// Compares through Cell, so a missing translation matches by its English text; the default column
// is not compared.
bool IsLangStringText(TLangString rec, std::string_view text) {
  if (!IsRow(rec)) return false;
  for (std::size_t i = 0; i < kLanguageIds.size(); ++i) {
    if (Cell(rec, i) == text) return true;
  }
  return false;
}

std::string_view LangStringKey(TLangString rec) {
  if (!IsRow(rec)) return {};
  return lang_detail::kLangTable[static_cast<std::size_t>(rec)][kKeyColumn];
}

std::string_view CheckedLangFormat(TLangString rec) {
  if (!IsRow(rec)) return {};
  const std::string_view english = Cell(rec, kEnglishIndex);
  return SelectFormatText(LoadLangString(rec), english);
}

std::string_view SelectFormatText(std::string_view translated, std::string_view english) {
  // The same address and length mean the same text, as when Cell fell back to English, so parsing
  // is skipped.
  if (translated.data() == english.data() && translated.size() == english.size()) return english;
  // Arguments are consumed in order: "%d: %s" for an English "%s: %d" yields the English text.
  return lang::Placeholders(translated) == lang::Placeholders(english) ? translated : english;
}

namespace lang_detail {

std::size_t ConversionCount(std::string_view text) { return lang::Placeholders(text).size(); }

std::string FormatFailed(TLangString, std::string_view text) {
  // The caller's arguments do not fit the text: show the text as it stands
  // rather than read arguments that are not there.
  return std::string(text);
}

}  // namespace lang_detail

}  // namespace zuv
