// One track from open to close, and every user action meanwhile. Position and length
// are held as floats and every test is made on them; the seek bar runs from 1 to 1000.
#include "playback/play_loop.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/decimal_text.h"
#include "common/gadgets.h"
#include "common/program_state.h"
#include "common/end_program.h"
#include "platform/media_controls.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/toolkit.h"
#include "playback/mci_channel.h"
#include "playback/time_text.h"
#include "playback/tray_icon.h"
#include "settings/config_window.h"

namespace {

constexpr int kAlias = 1;
constexpr int kIdleMilliseconds = 50;
// A track counts as played once 99 % of it is: the last hundredth is never heard.
constexpr float kEndSeekValue = 990.0f;

// Nearest integer, halves to the even neighbour, whatever the FPU's rounding mode;
// saturated to 32 bits (a float above 2^31 would not convert).
std::int32_t RoundHalfEven(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  double floor = std::floor(value);
  double rest = value - floor;
  std::int64_t result = static_cast<std::int64_t>(floor);
  if (rest > 0.5 || (rest == 0.5 && result % 2 != 0)) ++result;
  if (result > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(result);
}

// position / length * 1000 in single precision. A length of 0 gives no finite
// value; it is formed without dividing by zero.
float SeekValue(float position, float length) {
  if (length != 0.0f) return position / length * 1000.0f;
  if (position == 0.0f) return std::numeric_limits<float>::quiet_NaN();
  return position > 0.0f ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
}

// The name after the last backslash or slash, extension included.
std::u16string FilePart(const std::u16string& path) {
  std::size_t separator = path.find_last_of(u"\\/");
  return separator == std::u16string::npos ? path : path.substr(separator + 1);
}

// A device may stop short of the length it gave (a file cut or broken after its
// header), reading "stopped" and often position 0 from then on, or stand still
// without saying so (a decoder that hangs, a share that stopped answering). A track
// that should be sounding ends when its device reads "stopped", trusted only from
// kModeGraceMilliseconds after it was last started so that a device still starting
// is not taken for one that is done, or when its position has not moved forward for
// kStallMilliseconds. Pausing, seeking and the configuration window start both
// counts again.
constexpr std::uint64_t kModeGraceMilliseconds = 1000;
constexpr std::uint64_t kStallMilliseconds = 10000;

struct Track {
  std::u16string path;
  bool paused = false;
  float position = -1.0f;
  float length = 0.0f;
  float seekValue = 0.0f;
  // The furthest position read since the counts last started, and when each started.
  float furthest = -1.0f;
  std::uint64_t startedAt = 0;
  std::uint64_t progressAt = 0;
  bool sounded = false;  // the position ever moved forward
};

enum class Stall { None, Stopped, NoProgress };

void RestartCounts(Track& track) {
  track.startedAt = track.progressAt = platform::TickMilliseconds();
  track.furthest = -1.0f;
}

Stall IdlePass(Track& track) {
  track.position = static_cast<float>(MciPosition(kAlias));
  track.seekValue = SeekValue(track.position, track.length);
  platform::SetGadgetState(SeekBar,
                           std::isfinite(track.seekValue) ? RoundHalfEven(track.seekValue) : 0);
  platform::SetGadgetText(ElapsedText, TimeText(RoundHalfEven(track.position)));
  platform::ReportPosition(track.position);
  platform::SleepMilliseconds(kIdleMilliseconds);

  const std::uint64_t now = platform::TickMilliseconds();
  if (track.paused) return Stall::None;
  if (track.position > track.furthest) {
    if (track.furthest >= 0.0f) track.sounded = true;
    track.furthest = track.position;
    track.progressAt = now;
    return Stall::None;
  }
  // Asked only of a device that did not move on: a playing one is not asked at all.
  if (now - track.startedAt >= kModeGraceMilliseconds && MciMode(kAlias) == u"stopped") {
    // It may have reached its end since the position was read: then it ended as a track
    // ends, which the caller sees in the position read again.
    track.position = static_cast<float>(MciPosition(kAlias));
    track.seekValue = SeekValue(track.position, track.length);
    return Stall::Stopped;
  }
  return now - track.progressAt >= kStallMilliseconds ? Stall::NoProgress : Stall::None;
}

// One line for a track left because its device stopped short or stood still.
void ReportStall(const Track& track, Stall stall) {
  if (stall == Stall::Stopped) {
    platform::ReportProblem(track.path + u" stopped at " +
                            TimeText(RoundHalfEven(track.furthest > 0.0f ? track.furthest : 0.0f)) +
                            u" of " + TimeText(RoundHalfEven(track.length)));
  } else {
    platform::ReportProblem(track.path + u" made no progress for " +
                            DecimalText(static_cast<std::int64_t>(kStallMilliseconds / 1000)) +
                            u" s");
  }
}

void TogglePause(Track& track) {
  if (!track.paused) {
    MciPause(kAlias);
    platform::SetGadgetText(PauseButton, u"Resume");
  } else {
    MciResume(kAlias);
    platform::SetGadgetText(PauseButton, u"Pause");
  }
  track.paused = !track.paused;
  RestartCounts(track);
  platform::ReportNowPlaying(track.path, track.length, track.paused);
}

// Every seek, from the bar or from the desktop: stop, seek to `target` milliseconds,
// play, with the thumb put where the target lies. Needs a length above 0.
void SeekTo(Track& track, std::int32_t target) {
  MciStop(kAlias);
  MciSeek(kAlias, target);
  std::int64_t scaled = static_cast<std::int64_t>(target) * 1000;
  platform::SetGadgetState(SeekBar, RoundHalfEven(static_cast<double>(scaled) / track.length));
  MciPlay(kAlias);
  RestartCounts(track);
  platform::ReportSeeked(target);
  // The track sounds again, so the button must offer to pause it.
  if (track.paused) {
    track.paused = false;
    platform::SetGadgetText(PauseButton, u"Pause");
    platform::ReportNowPlaying(track.path, track.length, false);
  }
}

void Seek(Track& track) {
  // Before the first idle pass, or while the device reports no progress, there is
  // nothing to scale the bar by: the thumb goes back at the next idle pass.
  if (!(track.position > 0.0f && track.length > 0.0f)) return;
  int bar = platform::GadgetState(SeekBar);
  SeekTo(track, RoundHalfEven(static_cast<double>(bar) * track.length / 1000.0));
}

// A position asked for by the desktop, kept within the track. It needs no position
// read yet, only the length the thumb is scaled by.
void SeekFromDesktop(Track& track, double target) {
  if (!(track.length > 0.0f) || !std::isfinite(target)) return;
  const double length = track.length;
  SeekTo(track, RoundHalfEven(target < 0.0 ? 0.0 : target > length ? length : target));
}

void Finish() {
  platform::SetGadgetText(TrackText, u"");
  MciStop(kAlias);
  MciClose(kAlias);
  platform::ReportNowPlaying(u"", 0.0, false);
}

// The Quit button, and the desktop's Quit. With `trackOpen` the track is stopped and
// closed before the end.
[[noreturn]] void Quit(bool trackOpen) {
  if (trackOpen) {
    MciStop(kAlias);
    MciClose(kAlias);
  }
  EndProgram();
}

// The gadget of a GadgetEvent, kNoGadget for every other event.
constexpr int kNoGadget = -1;
int GadgetOf(int code) {
  return code == platform::GadgetEvent ? platform::EventGadget() : kNoGadget;
}

// The events that need no track, handled alike while a track plays and between
// picks: a gadget or event of this kind is added here and nowhere else. The gadgets
// that act on a track are the play loop's own; between picks they do nothing. With
// `trackOpen`, Quit stops and closes the track before the end.
void HandleTracklessEvent(int code, int gadget, bool trackOpen) {
  switch (code) {
    case platform::GadgetEvent:
      switch (gadget) {
        case ConfigButton:
          ConfigWindow();
          break;
        case QuitButton:
          Quit(trackOpen);
        case SiteLink:
          platform::OpenAddress(SiteAddress);
          break;
        default:
          break;
      }
      break;
    case platform::TrayEvent:
      RestoreFromTray();
      break;
    case platform::MinimizeEvent:
      HideToTray();
      break;
    case platform::CloseEvent:
      EndProgram();  // at once: an open track is neither stopped nor closed
    case platform::MediaEvent:
      // Play, pause, Next and seeking act on a track: the play loop's own.
      switch (platform::EventMediaCommand()) {
        case platform::MediaCommand::Quit:
          Quit(trackOpen);
        case platform::MediaCommand::Raise:
          RestoreFromTray();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// A media command while a track is open: what the button of the same meaning does.
// Returns true when the track has ended (Next, as Skip).
bool HandleMediaCommand(Track& track) {
  switch (platform::EventMediaCommand()) {
    case platform::MediaCommand::PlayPause:
      TogglePause(track);
      return false;
    case platform::MediaCommand::Play:
      if (track.paused) TogglePause(track);
      return false;
    case platform::MediaCommand::Pause:
      if (!track.paused) TogglePause(track);
      return false;
    case platform::MediaCommand::Next:
      Finish();
      return true;
    case platform::MediaCommand::SeekTo:
      SeekFromDesktop(track, platform::EventMediaPosition());
      return false;
    default:
      HandleTracklessEvent(platform::MediaEvent, kNoGadget, true);
      return false;
  }
}

// The events that arrived while a track opens, handled as between picks, except that
// Skip and the desktop's Next give the open up. True when one did.
bool PassWhileOpening() {
  for (int code = platform::PollEvent(); code != 0; code = platform::PollEvent()) {
    const int gadget = GadgetOf(code);
    if (gadget == SkipButton) return true;
    if (code == platform::MediaEvent &&
        platform::EventMediaCommand() == platform::MediaCommand::Next)
      return true;
    HandleTracklessEvent(code, gadget, false);
  }
  return false;
}

}  // namespace

bool PlayLoop(const std::u16string& path) {
  Track track;
  track.path = path;
  // The window answers while the device works on the file: Quit and the close box end
  // the program at once, as between picks, and Skip moves on to the next pick, which
  // counts as a track left, not as one that failed.
  const int opened = MciOpen(kAlias, track.path, PassWhileOpening);
  if (opened != 1) return opened == kOpenGivenUp;
  MciPlay(kAlias);
  track.length = static_cast<float>(MciLength(kAlias));
  // Each track starts playing, whatever the last one left on the button.
  platform::SetGadgetText(PauseButton, u"Pause");
  platform::SetGadgetText(TrackText, u"Playing " + FilePart(track.path));
  platform::SetGadgetTooltip(TrackText, track.path);
  platform::SetGadgetText(LengthText, TimeText(RoundHalfEven(track.length)));
  platform::ReportNowPlaying(track.path, track.length, false);
  RestartCounts(track);

  for (;;) {
    int code = platform::PollEvent();
    const Stall stall = code == 0 ? IdlePass(track) : Stall::None;
    if (track.position >= track.length || track.seekValue >= kEndSeekValue) {
      Finish();
      return true;
    }
    if (stall != Stall::None) {
      ReportStall(track, stall);
      Finish();
      // A track that never sounded counts as one that would not open.
      return track.sounded;
    }
    if (code == platform::MediaEvent) {
      if (HandleMediaCommand(track)) return true;
      continue;
    }
    const int gadget = GadgetOf(code);
    switch (gadget) {
      case TrackText:
        platform::ShowFileInFolder(track.path, BaseDir);
        break;
      case SkipButton:
        Finish();
        return true;
      case PauseButton:
        TogglePause(track);
        break;
      case SeekBar:
        Seek(track);
        break;
      default:
        HandleTracklessEvent(code, gadget, true);
        // The track went unwatched while the window was open: it is looked at afresh.
        if (gadget == ConfigButton) RestartCounts(track);
        break;
    }
  }
}

void PassWithoutTrack(bool idle) {
  if (idle) platform::SleepMilliseconds(kIdleMilliseconds);
  for (int code = platform::PollEvent(); code != 0; code = platform::PollEvent()) {
    HandleTracklessEvent(code, GadgetOf(code), false);
  }
}
