// The Metadata map of mpris_metadata.h.
#include "platform/linux/mpris_metadata.h"

#include <QDBusObjectPath>
#include <QStringList>

#include <cmath>

#include "platform/linux/file_uri.h"
#include "platform/posix/native_text.h"

namespace platform::linux_backend {

QVariantMap TrackMetadata(const QString& trackId, const std::string& nativePath,
                          double lengthMilliseconds, const TrackTags& tags) {
  QVariantMap metadata;
  metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId)));
  metadata.insert(QStringLiteral("mpris:length"),
                  static_cast<qlonglong>(std::llround(lengthMilliseconds * 1000.0)));
  metadata.insert(QStringLiteral("xesam:url"), FileUri(nativePath));
  QString title = QString::fromUtf8(tags.title);
  if (title.isEmpty()) {
    // Bytes that are not UTF-8 come back as lone surrogates, which the bus would refuse:
    // QString's conversion to UTF-8 turns them into replacement characters.
    const std::size_t slash = nativePath.rfind('/');
    title = QString::fromStdU16String(
        native::FromNative(slash == std::string::npos ? nativePath : nativePath.substr(slash + 1)));
  }
  metadata.insert(QStringLiteral("xesam:title"), title);
  if (!tags.artist.empty()) {
    metadata.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromUtf8(tags.artist)});
  }
  if (!tags.album.empty()) {
    metadata.insert(QStringLiteral("xesam:album"), QString::fromUtf8(tags.album));
  }
  return metadata;
}

}  // namespace platform::linux_backend
