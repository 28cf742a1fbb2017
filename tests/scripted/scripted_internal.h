// What the scripted platform's files share among themselves; tests use
// scripted_platform.h.
#pragma once

namespace scripted::internal {

void ResetToolkit();
void ResetSound();
void ResetShell();
void ResetSystem();
void ResetMediaControls();
void ResetListing();
void ResetCoreState();

// Only a wait for an event with nothing queued moves time, besides sleeping.
void AdvanceClockTo(unsigned long long time);

// The toolkit queues the events scheduled for the Nth open; sound.cpp calls it.
void OpenCommandSent(int openNumber);

}  // namespace scripted::internal
