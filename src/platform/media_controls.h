// The desktop's media controls: the keyboard's media keys and, where the desktop
// offers one, its media-player interface. The core says what plays; the user's
// commands come back through the program's event queue as MediaEvent, so they are
// handled at the same points as the buttons and dropped where those are dropped.
#pragma once

#include <string>

namespace platform {

// Event code returned by PollEvent and WaitEvent; EventMediaCommand() tells which.
constexpr int MediaEvent = 13120;

enum class MediaCommand {
  PlayPause,  // the pause toggle
  Play,       // resumes a paused track; nothing while playing
  Pause,      // pauses; nothing while paused (a Stop key or request arrives as Pause)
  Next,       // as the Skip button
  SeekTo,     // to EventMediaPosition() milliseconds from the start of the track
  Quit,       // as the Quit button
  Raise,      // brings the main window back, as a click on the tray icon does
};

// The command of the last MediaEvent returned by PollEvent or WaitEvent, and for
// SeekTo its target in milliseconds.
MediaCommand EventMediaCommand();
double EventMediaPosition();

// Starts taking media commands for the main window `window`. Silent when the
// desktop offers none or a registration fails: the program runs as before.
void StartMediaControls(int window);

// What plays now: `path` empty when no track is open; `length` in milliseconds.
// Called when a track opens or closes and when it is paused or resumed.
void ReportNowPlaying(const std::u16string& path, double length, bool paused);

// The position of the open track in milliseconds, called from every idle pass; the
// desktop reads it on request.
void ReportPosition(double position);

// The open track was moved to `position` milliseconds by a seek.
void ReportSeeked(double position);

// Stops taking media commands and withdraws what was offered to the desktop.
void StopMediaControls();

}  // namespace platform
