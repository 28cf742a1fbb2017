// The MCI operations on alias "MP3_" + number. The channel holds no state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// 1 when the file opened, else 0. The device is given kOpenDeadlineMilliseconds;
// while it works on the file, whileWaiting (if any) is called after each 50 ms spent
// waiting for it, and the open is given up at once, giving -1, when it returns true
// (the user moved on). An open past the deadline is given up and gives 0.
constexpr int kOpenDeadlineMilliseconds = 10000;
constexpr int kOpenGivenUp = -1;
int MciOpen(int alias, const std::u16string& path,
            const std::function<bool()>& whileWaiting = nullptr);
// These return the MCI result unchanged: 0 on success, else the error code.
int MciPlay(int alias);
int MciPause(int alias);
int MciResume(int alias);
int MciStop(int alias);
int MciClose(int alias);
int MciSeek(int alias, std::int32_t target);
// The number in the status reply, in milliseconds; 0 when there is none.
std::int32_t MciLength(int alias);
std::int32_t MciPosition(int alias);
// The device's mode as it answers it ("playing", "paused", "stopped", ...), blanks
// around it dropped; "" when it answers nothing.
std::u16string MciMode(int alias);
