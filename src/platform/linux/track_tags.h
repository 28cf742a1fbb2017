// What the media controls ask of the open sound devices: the tags of the file one of
// them plays, which the desktop shows as the title, artist and album.
#pragma once

#include <string>

namespace platform::linux_backend {

// The file's tags in UTF-8 as libmpv read them, each "" when the file has none or
// no open device plays `path`.
struct TrackTags {
  std::string title;
  std::string artist;
  std::string album;
};
TrackTags OpenTrackTags(const std::u16string& path);

}  // namespace platform::linux_backend
