/*
 * Switches Qt's translator, Qt's default locale and the program's date formats to one language.
 * UseUiLanguage does all of it, and a static pointer remembers the translator for the next switch.
 */
#include "core/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "core/ubConvert.h"

namespace zuv {

QLocale LocaleOfLanguage(const std::string& code) { return QLocale(QString::fromStdString(code)); }

void ApplyLocaleFormats(const QLocale& locale) {
  ApplyLocaleDateTimeFormats(FormatSettings, locale.dateFormat(QLocale::ShortFormat).toStdString(),
                             locale.timeFormat(QLocale::LongFormat).toStdString(),
                             locale.timeFormat(QLocale::ShortFormat).toStdString());
}

bool InstallQtTranslations(const std::string& code) {
  // Owned by the application; gone with it.
  static QPointer<QTranslator> installed;
  const QLocale locale = LocaleOfLanguage(code);
  QLocale::setDefault(locale);
  // The pointer turns null if the application has already deleted its child, so nothing is deleted
  // twice.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed.data();
  }
  auto* t = new QTranslator(QCoreApplication::instance());
  // The earlier translator is gone by now, so a switch from "de" to "en" falls back to Qt's
  // built-in texts.
  if (code == "en" || !t->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  installed = t;
  return true;
}

void UseUiLanguage(const std::string& code) {
  InstallQtTranslations(code);
  ApplyLocaleFormats(LocaleOfLanguage(code));
}

}  // namespace zuv
