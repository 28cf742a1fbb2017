// system.h over POSIX clocks: a seed mixed from the clocks and the process id, and
// nanosleep, which needs no timer resolution set as Windows does; the monotonic clock
// for the tick count.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/system.h"

namespace platform {

std::uint32_t RandomSeed() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  // Mixed so that two runs started in the same second by the same parent still differ.
  std::uint64_t mix =
      static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
      (static_cast<std::uint64_t>(wall.tv_sec) * 0x9E3779B97F4A7C15ull) ^
      (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(wall.tv_nsec);
  mix ^= mix >> 33;
  mix *= 0xFF51AFD7ED558CCDull;
  mix ^= mix >> 33;
  return static_cast<std::uint32_t>(mix ^ (mix >> 32));
}

void SleepMilliseconds(int milliseconds) {
  // Linux timers are fine-grained already: there is no resolution to ask for.
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::uint64_t TickMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace platform
