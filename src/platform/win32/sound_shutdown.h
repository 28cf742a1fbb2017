// What the rest of the backend asks of the sound devices when the program ends: whether
// an open is still running on a thread of its own, which the end must not wait for.
#pragma once

namespace platform::win32_backend {

// True while an open started by sound.h has not returned, given up or not.
bool OpenStillRunning();

}  // namespace platform::win32_backend
