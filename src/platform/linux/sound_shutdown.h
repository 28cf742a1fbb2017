// What the rest of the backend asks of the open sound devices: closing them all when
// the program ends, so that no player thread outlives the toolkit, and the tags of
// the file one of them plays.
#pragma once

#include <string>

namespace platform::linux_backend {

// Closes every device and gives up an open still under way, waiting a bounded time.
// False when a player is still inside libmpv then, stuck on a file that stopped coming:
// the process must then end without running the libraries' exit handlers beside it.
bool CloseAllSoundDevices();

// The file's tags in UTF-8 as libmpv read them, each "" when the file has none or
// no open device plays `path`.
struct TrackTags {
  std::string title;
  std::string artist;
  std::string album;
};
TrackTags OpenTrackTags(const std::u16string& path);

}  // namespace platform::linux_backend
