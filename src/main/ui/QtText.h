#pragma once
// Text between the core (std::string, UTF-8) and Qt.
#include <QString>

#include <string>
#include <string_view>

namespace zu {

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }
inline QString fromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace zu
