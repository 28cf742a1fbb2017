// What the rest of the backend asks of the sound devices when the program ends: whether
// a device thread is still inside an MCI call, which the end must not wait for.
#pragma once

namespace platform::win32_backend {

// True while a device thread of sound.h is inside an MCI call: an open given up or not,
// a command its caller stopped waiting for, or the close of a device given up.
bool MciCallStillRunning();

}  // namespace platform::win32_backend
