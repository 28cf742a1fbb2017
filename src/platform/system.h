// Run-time services: the random seed and sleeping.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A 32-bit value that differs from one run of the program to the next
// (for instance the tick count combined with the thread's id).
std::uint32_t RandomSeed();

// Suspends the thread for about this many milliseconds; the first call asks the
// system for a 1 ms timer resolution so that short sleeps last close to their time.
void SleepMilliseconds(int milliseconds);

// Milliseconds from some fixed moment, never going back (the system's tick count).
std::uint64_t TickMilliseconds();

// One line "shufflo: <text>" where the failure lines of platform calls go: for a fault
// the program finds itself, such as a track that stopped short.
void ReportProblem(const std::u16string& text);

// The system's own text for the last failure a platform call on this thread reported
// in its failure line (what follows "failed: "), or "" when none was reported since
// ForgetFailure on this thread. Outcomes the seam describes as answers (a value that
// does not exist, the end of a listing) are no failures and leave it as it is.
std::u16string LastFailureText();
void ForgetFailure();

}  // namespace platform
