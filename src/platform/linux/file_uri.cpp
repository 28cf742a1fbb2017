#include "platform/linux/file_uri.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace platform::linux_backend {

QString FileUri(const std::string& nativePath) {
  QByteArray path(nativePath.data(), static_cast<qsizetype>(nativePath.size()));
  if (!path.startsWith('/')) path = QFile::encodeName(QDir::currentPath()) + '/' + path;
  // QByteArray's own encoding works on the bytes; QUrl's would read them as UTF-8 first.
  return QStringLiteral("file://") + QString::fromLatin1(path.toPercentEncoding("/"));
}

}  // namespace platform::linux_backend
