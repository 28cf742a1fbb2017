// system.h: the random seed from the tick count and thread id, sleeping at the 1 ms
// timer resolution the first sleep asks for (Linux timers need no asking), the tick
// count, and the text of the last failure line report_failure.cpp wrote on this thread
// (ReportProblem's line is written there too).
#include "platform/system.h"

#include <windows.h>
#include <mmsystem.h>

#include "report_failure.h"

namespace platform {

std::uint32_t RandomSeed() {
  // The thread id is scattered over all 32 bits so that two runs started within
  // the same tick still begin different sequences.
  const std::uint32_t ticks = ::GetTickCount();
  const std::uint32_t thread = ::GetCurrentThreadId();
  return ticks ^ (thread * 2654435761u);
}

void SleepMilliseconds(int milliseconds) {
  // Without a 1 ms timer resolution a 50 ms sleep can last up to 62 ms.
  static const bool resolutionSet = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)resolutionSet;
  ::Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
}

// GetTickCount64 rather than GetTickCount, whose 32 bits wrap after 49.7 days: a player
// left running for weeks must not see its clock go back.
std::uint64_t TickMilliseconds() { return ::GetTickCount64(); }

std::u16string LastFailureText() { return win32_backend::LastReportedFailure(); }

void ForgetFailure() { win32_backend::ForgetReportedFailure(); }

}  // namespace platform
