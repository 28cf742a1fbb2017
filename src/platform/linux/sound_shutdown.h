// What the rest of the backend asks of the open sound devices when the program ends:
// closing them all, so that no player thread outlives the toolkit.
#pragma once

namespace platform::linux_backend {

// Closes every device and gives up an open still under way, waiting a bounded time.
// False when a player is still inside libmpv then, stuck on a file that stopped coming:
// the process must then end without running the libraries' exit handlers beside it.
bool CloseAllSoundDevices();

}  // namespace platform::linux_backend
