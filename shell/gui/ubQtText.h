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

}  // namespace zuv::gui
