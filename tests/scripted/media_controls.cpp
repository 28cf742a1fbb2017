// The scripted media controls: what the core reports is recorded for the test to
// read; the commands are MediaEvents the test posts (scripted::Media), handed out by
// the scripted toolkit's queue like every other event.
#include "platform/media_controls.h"
#include "scripted/scripted_internal.h"
#include "scripted/scripted_platform.h"

namespace scripted {

namespace {

struct MediaControls {
  int window = -1;
  int starts = 0;
  int stops = 0;
  std::vector<MediaReport> reports;
  int positionReports = 0;
  double lastPosition = 0;
};

MediaControls& State() {
  static MediaControls state;
  return state;
}

}  // namespace

namespace internal {
void ResetMediaControls() { State() = MediaControls(); }
}  // namespace internal

const std::vector<MediaReport>& MediaReports() { return State().reports; }
int PositionReportCount() { return State().positionReports; }
double LastReportedPosition() { return State().lastPosition; }
int MediaControlsWindow() { return State().window; }
int MediaControlsStarts() { return State().starts; }
int MediaControlsStops() { return State().stops; }

}  // namespace scripted

namespace platform {

void StartMediaControls(int window) {
  scripted::State().window = window;
  ++scripted::State().starts;
}

void ReportNowPlaying(const std::u16string& path, double length, bool paused) {
  scripted::MediaReport report;
  report.path = path;
  report.length = length;
  report.paused = paused;
  scripted::State().reports.push_back(report);
}

void ReportPosition(double position) {
  ++scripted::State().positionReports;
  scripted::State().lastPosition = position;
}

void ReportSeeked(double position) {
  scripted::MediaReport report;
  report.kind = scripted::MediaReport::Seeked;
  report.position = position;
  scripted::State().reports.push_back(report);
}

void StopMediaControls() {
  scripted::State().window = -1;
  ++scripted::State().stops;
}

}  // namespace platform
