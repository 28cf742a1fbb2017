// The endless random pick and its back-off when files keep refusing to open.
#include "app/pick_loop.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/random_pick.h"
#include "common/program_state.h"
#include "playback/play_loop.h"

namespace {

// A failed pick is followed by the next at once, so a few bad files among good ones
// cost nothing. Once every file has failed since the last one that played, or so
// many picks in a row have failed that the list is plainly mostly bad (eight times
// the list's length, so that one good file among a few bad ones is always found at
// full pace, but never more than kMostFailuresBeforeWaiting), each further
// pick waits, half a second at first and twice as long each time, with the events
// handled at the idle pace meanwhile. A failed open of a bad file costs a tenth of a
// second of processor time or more, so when nothing will play the waits grow to
// kLongestWait and the program stays idle while the window answers at once; with
// some files not yet tried they stop at kLongestWaitUntried, which finds a good
// file among many bad ones sooner. A file that plays restores the full pace.
constexpr int kFailuresBeforeWaitingPerTrack = 8;
constexpr int kMostFailuresBeforeWaiting = 256;
constexpr int kFirstWaitMilliseconds = 500;
constexpr int kLongestWaitUntriedMilliseconds = 4000;
constexpr int kLongestWaitMilliseconds = 16000;
constexpr int kIdlePassMilliseconds = 50;

}  // namespace

void PickForever() {
  std::vector<bool> failed(static_cast<std::size_t>(TrackCount), false);
  std::int32_t failedCount = 0;
  int failuresInARow = 0;
  int wait = 0;
  const int failuresBeforeWaiting = static_cast<int>(std::min<std::int64_t>(
      kMostFailuresBeforeWaiting, std::int64_t{kFailuresBeforeWaitingPerTrack} * TrackCount));
  for (;;) {
    std::int32_t index = Random(TrackCount - 1);
    CurrentTrack = TrackList[static_cast<std::size_t>(index)];
    if (PlayLoop(CurrentTrack)) {
      if (failedCount != 0) {
        failed.assign(failed.size(), false);
        failedCount = 0;
      }
      failuresInARow = 0;
      wait = 0;
      continue;
    }
    if (!failed[static_cast<std::size_t>(index)]) {
      failed[static_cast<std::size_t>(index)] = true;
      ++failedCount;
    }
    ++failuresInARow;
    if (failedCount < TrackCount && failuresInARow < failuresBeforeWaiting) {
      PassWithoutTrack(false);
      continue;
    }
    const int longest =
        failedCount == TrackCount ? kLongestWaitMilliseconds : kLongestWaitUntriedMilliseconds;
    wait = wait == 0 ? kFirstWaitMilliseconds : std::min(2 * wait, longest);
    for (int waited = 0; waited < wait; waited += kIdlePassMilliseconds) PassWithoutTrack(true);
  }
}
