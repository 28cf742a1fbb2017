// Closing every open sound device when the program ends, so that no player thread
// outlives the toolkit.
#pragma once

namespace platform::linux_backend {

void CloseAllSoundDevices();

}  // namespace platform::linux_backend
