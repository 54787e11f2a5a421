#include "core/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace zuv {

QLocale LocaleOfLanguage(const std::string& code) { return QLocale(QString::fromStdString(code)); }

bool InstallQtTranslations(const std::string& code) {
  // Owned by the application; gone with it.
  static QPointer<QTranslator> installed;
  const QLocale locale = LocaleOfLanguage(code);
  QLocale::setDefault(locale);
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed.data();
  }
  auto* t = new QTranslator(QCoreApplication::instance());
  if (code == "en" || !t->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  installed = t;
  return true;
}

}  // namespace zuv
