// Run-time services: the random seed and sleeping.
#pragma once

#include <cstdint>

namespace platform {

// A 32-bit value that differs from one run of the program to the next
// (for instance the tick count combined with the thread's id).
std::uint32_t RandomSeed();

// Suspends the thread for about this many milliseconds; the first call asks the
// system for a 1 ms timer resolution so that short sleeps last close to their time.
void SleepMilliseconds(int milliseconds);

}  // namespace platform
