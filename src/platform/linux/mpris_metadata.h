// The MPRIS2 player's Metadata map for one track, apart from the bus so that it can
// be checked on its own.
#pragma once

#include <QString>
#include <QVariantMap>

#include <string>

#include "platform/linux/track_tags.h"

namespace platform::linux_backend {

// The file's URI: "file://" and the absolute path, each byte outside the unreserved
// characters and "/" percent-encoded, so that a name that is not UTF-8 still names
// its file. A relative path is taken from the current folder.
QString FileUri(const std::string& nativePath);

// mpris:trackid (an object path), mpris:length (microseconds), xesam:url, and
// xesam:title, xesam:artist (a list of one), xesam:album from the tags present; the
// title is the file name when the file has none.
QVariantMap TrackMetadata(const QString& trackId, const std::string& nativePath,
                          double lengthMilliseconds, const TrackTags& tags);

}  // namespace platform::linux_backend
