// The sound device, driven by MCI command strings.
#pragma once

#include <string>

namespace platform {

// Sends one MCI command text and returns 0 on success, otherwise an MCI error code.
// `reply` is null with replyLength 0, or a buffer of replyLength characters plus a
// terminator that receives the answer of a status query (left as it was when there
// is none). The call never waits for playback: the device plays on by itself.
int SendMciString(const std::u16string& command, char16_t* reply, int replyLength);

}  // namespace platform
