// The scripted run-time services: a virtual clock that only sleeping moves, and a
// seed the test chooses; the program's own problem lines are kept for the test.
#include <string>
#include <vector>

#include "platform/system.h"
#include "scripted/scripted_internal.h"
#include "scripted/scripted_platform.h"

namespace scripted {

namespace {

struct System {
  std::uint64_t now = 0;
  int sleeps = 0;
  std::uint64_t slept = 0;
  std::uint32_t seed = 12345;
  int seedCalls = 0;
  std::vector<std::u16string> problems;
};

System& State() {
  static System state;
  return state;
}

}  // namespace

namespace internal {

void ResetSystem() { State() = System(); }

void AdvanceClockTo(unsigned long long time) {
  if (time > State().now) State().now = time;
}

}  // namespace internal

std::uint64_t Now() { return State().now; }
int SleepCount() { return State().sleeps; }
std::uint64_t SleptMilliseconds() { return State().slept; }
void SetRandomSeed(std::uint32_t seed) { State().seed = seed; }
int RandomSeedCalls() { return State().seedCalls; }
const std::vector<std::u16string>& ProblemLines() { return State().problems; }

}  // namespace scripted

namespace platform {

std::uint32_t RandomSeed() {
  ++scripted::State().seedCalls;
  return scripted::State().seed;
}

void SleepMilliseconds(int milliseconds) {
  auto& state = scripted::State();
  ++state.sleeps;
  if (milliseconds > 0) {
    state.now += static_cast<std::uint64_t>(milliseconds);
    state.slept += static_cast<std::uint64_t>(milliseconds);
  }
}

std::uint64_t TickMilliseconds() { return scripted::Now(); }

void ReportProblem(const std::u16string& text) { scripted::State().problems.push_back(text); }

}  // namespace platform
