// The MPRIS2 player's Metadata map for one track, apart from the bus so that it can
// be checked on its own.
#pragma once

#include <QString>
#include <QVariantMap>

#include <string>

#include "platform/linux/track_tags.h"

namespace platform::linux_backend {

// mpris:trackid (an object path), mpris:length (microseconds), xesam:url, and
// xesam:title, xesam:artist (a list of one), xesam:album from the tags present; the
// title is the file name when the file has none.
QVariantMap TrackMetadata(const QString& trackId, const std::string& nativePath,
                          double lengthMilliseconds, const TrackTags& tags);

}  // namespace platform::linux_backend
