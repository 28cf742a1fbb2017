// The sound device, driven by MCI command strings.
#pragma once

#include <string>

namespace platform {

// Sends one MCI command text and returns 0 on success, otherwise an MCI error code.
// `reply` is null with replyLength 0, or a buffer of replyLength characters plus a
// terminator that receives the answer of a status query (left as it was when there
// is none). The call never waits for playback: the device plays on by itself.
int SendMciString(const std::u16string& command, char16_t* reply, int replyLength);

// Starts one command (an open) where a device that never answers cannot hold the caller
// up: a broken file, a decoder that hangs or a share that stopped answering can keep an
// open from returning for good. Returns at once. The device it opens then takes its
// commands through SendMciString as usual.
void StartMciString(const std::u16string& command);

// The result of the command started last, as SendMciString would have returned it,
// waiting up to waitMilliseconds for it to return (none when 0), or -1 while it still
// runs after that.
int StartedMciResult(int waitMilliseconds);

// Gives up the command started last while it still runs: what it opens, should it ever
// return, is closed and never used, and its alias is free for the next open.
void AbandonStartedMci();

}  // namespace platform
