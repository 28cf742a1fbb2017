// Plays one track and is the program's event loop meanwhile.
#pragma once

#include <string>

// Returns true when the track has ended or is skipped, false at once when it cannot
// be opened; Quit and a close request end the process from inside.
bool PlayLoop(const std::u16string& path);

// Between two picks after a failed open, so that the program stays responsive when
// tracks will not open: waits the idle pace first when `idle` is true (every file has
// failed, the picks would spin), then handles the pending events that need no track
// (close, Quit, tray, minimize, the configuration window, the link, the desktop's Quit
// and Raise) as PlayLoop does; the gadgets and media commands that act on a track do
// nothing.
void PassWithoutTrack(bool idle);
