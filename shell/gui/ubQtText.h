// Texts between the language table, std::string and Qt.
#pragma once
#include <QString>
#include <string>
#include <string_view>

#include "core/ucLanguage.h"

namespace zuv::gui {

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline QString Tr(TLangString rec) { return Q(LoadLangString(rec)); }
inline std::string S(const QString& s) { return s.toStdString(); }
// A date or time pattern of the program ("dd/mm/yyyy hh:nn:ss") in Qt's
// letters.
inline QString QtDateTimePattern(const std::string& pattern) {
  QString qt;
  for (char c : pattern) qt += c == 'm' ? QChar('M') : c == 'n' ? QChar('m') : QChar(c);
  return qt;
}

}  // namespace zuv::gui
