// Qt's own texts (the file dialogs, the standard buttons) and its locale in
// the program's UI language, so that a German program gets German dialogs.
#pragma once
#include <QLocale>
#include <string>

namespace zuv {

// Loads Qt's base translations for the language with the two-letter code
// `code` ("de", "en", ...) into the application, replacing those of an
// earlier call, and makes that language's locale Qt's default. False when
// Qt has no translation for it (English needs none); the locale is set
// anyway.
bool InstallQtTranslations(const std::string& code);

// The locale of a two-letter language code, as InstallQtTranslations sets it.
QLocale LocaleOfLanguage(const std::string& code);

// The program's date and time layout (FormatSettings: short date, long and
// short time) from `locale`.
void ApplyLocaleFormats(const QLocale& locale);

// What the program's start does with its UI language's code: Qt's
// translations and locale (InstallQtTranslations) and the program's dates
// in that locale's layout.
void UseUiLanguage(const std::string& code);

}  // namespace zuv
