// The core's UTF-16 text and Qt's QString hold the same code units.
#pragma once

#include <QString>

#include <string>

namespace platform::linux_backend {

inline QString ToQt(const std::u16string& text) { return QString::fromStdU16String(text); }
inline std::u16string FromQt(const QString& text) { return text.toStdU16String(); }

}  // namespace platform::linux_backend
