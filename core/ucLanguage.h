// The UI language of the desktop program and its language table.
//
// Every user text is a row of the table (core/lang/strings.tsv, turned into
// C++ at build time): a text record `rs...` with a default text and its text
// in German, English, Spanish, French and Italian. The start-up picks the
// language once with SetLanguage; from then on LoadLangString gives each
// record's text in that language. Refer to rows by their enumerator, e.g.
// LoadLangString(rsBasicSettings); grep strings.tsv for the English text to
// find a row's name.
//
// Translated texts carry printf conversions; never hand one to a printf-style
// formatter yourself, use FormatLangString, which checks them first.
#pragma once
#include <fmt/printf.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang/LangRows.h"

namespace zuv {

// Windows primary language ids of the five UI languages, in table order.
inline constexpr int LANG_GERMAN = 7;
inline constexpr int LANG_ENGLISH = 9;
inline constexpr int LANG_SPANISH = 10;
inline constexpr int LANG_FRENCH = 12;
inline constexpr int LANG_ITALIAN = 16;
inline constexpr std::array<int, 5> kLanguageIds = {LANG_GERMAN, LANG_ENGLISH, LANG_SPANISH, LANG_FRENCH,
                                                    LANG_ITALIAN};

// 7, the first language of the table.
int GetDefaultLanguage();
// id when it is one of the five, else the default.
int CheckLanguage(int id);
// The table index 0..4 of id; 0 when it is none of the five.
int GetLanguageIndex(int id);
// The lower-case ISO 639-1 code ("de", "en", "es", "fr", "it") of
// CheckLanguage(id).
std::string GetLanguageCode(int id);
// The current language id: the default until SetLanguage runs.
int GetCurrentLanguage();
// Switches every record to the text of CheckLanguage(id) and returns that
// id. Meant for the start-up, before other threads exist; later reads from
// any thread are safe.
int SetLanguage(int id);

// Switches to the language `id` for its lifetime and then puts back the
// texts that were in use before, the default texts too when nothing had
// switched yet. For tests that need one language and share their process
// with tests that read the texts they find.
class TLanguageScope {
 public:
  explicit TLanguageScope(int id);
  ~TLanguageScope();
  TLanguageScope(const TLanguageScope&) = delete;
  TLanguageScope& operator=(const TLanguageScope&) = delete;

 private:
  int FLanguage;
  int FTextIndex;
};

// The record's text in the current language; its default text until
// SetLanguage has run. The view stays valid for the whole run.
std::string_view LoadLangString(TLangString rec);

// The record's text in the language `id` (CheckLanguage applies), whatever
// the current language is. A translation not yet written gives the English.
std::string_view LangStringIn(TLangString rec, int id);

// Whether `text` is the record's text in any of the five languages. INI
// sections named by a table text are written in English and found under
// any language's name, so a file keeps loading after a language change.
bool IsLangStringText(TLangString rec, std::string_view text);

// The record's enumerator name, e.g. "rsBasicSettings".
std::string_view LangStringKey(TLangString rec);

// The text FormatLangString formats: the current-language text when its
// printf conversions equal those of the English text, else the English text.
std::string_view CheckedLangFormat(TLangString rec);
// The rule behind it: `translated` when its printf conversions equal those
// of `english` in number, order and form, else `english`.
std::string_view SelectFormatText(std::string_view translated, std::string_view english);

namespace lang_detail {
std::string FormatFailed(TLangString rec, std::string_view text);
std::size_t ConversionCount(std::string_view text);
}  // namespace lang_detail

// printf-style formatting of a record's text in the current language, with
// the conversions checked against the English text (a translation that
// differs falls back to English). Arguments whose number or type do not fit
// the conversions give the unformatted text instead of a crash.
template <class... Args>
std::string FormatLangString(TLangString rec, const Args&... args) {
  const std::string_view text = CheckedLangFormat(rec);
  if (lang_detail::ConversionCount(text) != sizeof...(Args)) return lang_detail::FormatFailed(rec, text);
  try {
    return fmt::sprintf(text, args...);
  } catch (const std::exception&) {
    return lang_detail::FormatFailed(rec, text);
  }
}

}  // namespace zuv
