// One reset between tests: every scripted record, the stores and the core's own
// program-wide state.
#include "common/program_state.h"
#include "app/random_pick.h"
#include "scripted/scripted_internal.h"
#include "scripted/scripted_platform.h"

namespace scripted {

namespace internal {

void ResetCoreState() {
  BaseDir.clear();
  AutoStart = 0;
  ExtensionList.clear();
  ProgramPath.clear();
  TrackList.clear();
  TrackCount = 0;
  CurrentTrack.clear();
  ForgetRandomSeed();
}

}  // namespace internal

void Reset() {
  internal::ResetToolkit();
  internal::ResetSound();
  internal::ResetShell();
  internal::ResetSystem();
  internal::ResetMediaControls();
  internal::ResetListing();
  ResetStores();
  internal::ResetCoreState();
}

}  // namespace scripted
