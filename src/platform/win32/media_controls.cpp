// media_controls.h on Windows, for now without any media controls: nothing is offered
// to the desktop, no command ever arrives, and what the core reports is dropped. The
// program behaves as it did before it had the seam.
#include "platform/media_controls.h"

namespace platform {

MediaCommand EventMediaCommand() { return MediaCommand::PlayPause; }
double EventMediaPosition() { return 0.0; }
void StartMediaControls(int) {}
void ReportNowPlaying(const std::u16string&, double, bool) {}
void ReportPosition(double) {}
void ReportSeeked(double) {}
void StopMediaControls() {}

}  // namespace platform
