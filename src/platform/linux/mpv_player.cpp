// One MCI device over libmpv's client API (mpv_player.h).
#include "platform/linux/mpv_player.h"

#include <alsa/asoundlib.h>
#include <mpv/client.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/emulation/mci_command.h"
#include "platform/posix/report_failure.h"

namespace platform::linux_backend {

namespace {

using emulation::kMciCannotLoadDriver;
using emulation::kMciFileNotFound;
using emulation::kMciInternal;
using emulation::kMciOutOfRange;

// How long an open may take before the file is given up. The play loop gives an open
// 10 s and abandons it then; this only ends an open that nobody abandons (a command sent
// outright), and is longer so that the two never race over which one speaks.
constexpr double kOpenSeconds = 20.0;
// How often a waiting open looks whether it has been abandoned.
constexpr double kAbandonedLookSeconds = 0.1;
constexpr int kSeekMilliseconds = 2000;
constexpr double kSettleSeconds = 0.3;
// A track whose data ends this close to its length has played to its end.
constexpr std::int64_t kEndSlackMilliseconds = 1000;

// The outputs tried in turn, the last one mpv's null output.
constexpr char kOutputs[] = "pulse,alsa,null";
// libmpv's complaints about the outputs are kept up to about this length for the line.
constexpr std::size_t kMostOutputErrorText = 400;

// Set once the fall back to the null output has been reported, cleared by a player with
// a real output again: each loss is said once, however many tracks then play in silence.
std::atomic<bool> outputLost{false};

// ALSA's library writes every complaint to standard error itself, nine lines each time
// a player finds no card, for every track while no sound server answers. libmpv says
// the same in one line of its log, which the output's failure line carries.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// libmpv takes a relative path from its own idea of the current folder.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? "./" + path : absolute.native();
}

void ReportMpv(std::string_view call, int error) {
  posix::ReportFailure(call, mpv_error_string(error));
}

mpv_handle* NewHandle() {
  static std::once_flag alsaQuiet;
  std::call_once(alsaQuiet, [] { snd_lib_error_set_handler(QuietAlsa); });
  mpv_handle* handle = mpv_create();
  if (handle == nullptr) {
    posix::ReportFailure("mpv_create()", "libmpv could not make a player");
    return nullptr;
  }
  // Required: a player that stays at the end of its file and starts paused.
  const char* const required[][2] = {
      {"config", "no"}, {"terminal", "no"},   {"vid", "no"},    {"idle", "yes"},
      {"pause", "yes"}, {"keep-open", "yes"}, {"ao", kOutputs},
  };
  for (const auto& option : required) {
    if (const int error = mpv_set_option_string(handle, option[0], option[1]); error < 0) {
      ReportMpv(std::string("mpv_set_option_string(") + posix::Quoted(option[0]) + ", " +
                    posix::Quoted(option[1]) + ")",
                error);
      mpv_terminate_destroy(handle);
      return nullptr;
    }
  }
  // Helpful where the libmpv build knows them; none is needed for playing.
  const char* const optional[][2] = {
      {"audio-display", "no"},
      {"load-scripts", "no"},
      {"ytdl", "no"},
      {"osc", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"resume-playback", "no"},
      {"audio-file-auto", "no"},
      {"sub-auto", "no"},
      {"hr-seek", "yes"},
      {"audio-client-name", "Shufflo"},
      // mpv's built-in scripts run whatever load-scripts says, each on a thread and a
      // Lua state of its own for every player: tens of milliseconds per track opened.
      {"load-stats-overlay", "no"},
      {"load-osd-console", "no"},
      {"load-auto-profiles", "no"},
  };
  for (const auto& option : optional) mpv_set_option_string(handle, option[0], option[1]);
  if (const int error = mpv_initialize(handle); error < 0) {
    ReportMpv("mpv_initialize()", error);
    mpv_terminate_destroy(handle);
    return nullptr;
  }
  // The output in use and libmpv's reasons for passing the others over (MpvPlayer::Watch).
  // The track plays all the same when these fail; only a loss would go unsaid.
  if (const int error = mpv_observe_property(handle, 0, "current-ao", MPV_FORMAT_STRING);
      error < 0) {
    ReportMpv("mpv_observe_property(\"current-ao\")", error);
  }
  if (const int error = mpv_request_log_messages(handle, "error"); error < 0) {
    ReportMpv("mpv_request_log_messages(\"error\")", error);
  }
  return handle;
}

int SetPause(mpv_handle* handle, bool pause) {
  int flag = pause ? 1 : 0;
  if (const int error = mpv_set_property(handle, "pause", MPV_FORMAT_FLAG, &flag); error < 0) {
    ReportMpv(pause ? "mpv_set_property(\"pause\", yes)" : "mpv_set_property(\"pause\", no)",
              error);
    return kMciInternal;
  }
  return 0;
}

std::int64_t Milliseconds(mpv_handle* handle, const char* property) {
  double seconds = 0;
  if (mpv_get_property(handle, property, MPV_FORMAT_DOUBLE, &seconds) < 0 ||
      !std::isfinite(seconds) || seconds < 0) {
    return 0;
  }
  return static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

}  // namespace

int MpvPlayer::Open(const std::string& path, std::unique_ptr<MpvPlayer>& player,
                    const std::atomic<bool>* abandoned) {
  // Anything the file system answers may come after the open was given up: a stat on a
  // share that stopped answering returns when it comes back, if ever.
  const auto quiet = [abandoned] { return abandoned != nullptr && abandoned->load(); };
  const auto fail = [&quiet](std::string_view call, std::string_view text) {
    if (!quiet()) posix::ReportFailure(call, text);
    return kMciInternal;
  };
  const auto failMpv = [&fail](std::string_view call, int error) {
    return fail(call, mpv_error_string(error));
  };
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (!quiet()) posix::ReportErrno("stat(" + posix::Quoted(path) + ")", error);
    return error == ENOENT || error == ENOTDIR ? kMciFileNotFound : kMciInternal;
  }
  if (S_ISDIR(info.st_mode)) {
    if (!quiet())
      posix::ReportErrno("open(" + posix::Quoted(path) + ")", EISDIR);  // as opening it answers
    return kMciInternal;
  }
  if (!S_ISREG(info.st_mode))
    return fail("open(" + posix::Quoted(path) + ")", "not a regular file");
  if (access(path.c_str(), R_OK) != 0) {
    if (!quiet()) posix::ReportErrno("access(" + posix::Quoted(path) + ", R_OK)", errno);
    return kMciInternal;
  }
  if (quiet()) return kMciInternal;

  mpv_handle* handle = NewHandle();
  if (handle == nullptr) return kMciCannotLoadDriver;
  std::unique_ptr<MpvPlayer> opened(new MpvPlayer(handle, path));
  opened->abandoned_ = abandoned;

  // An absolute path is always a file to mpv, never a URL or a protocol.
  const std::string file = AbsolutePath(path);
  const char* load[] = {"loadfile", file.c_str(), nullptr};
  const std::string call = "mpv loadfile " + posix::Quoted(file);
  if (const int error = mpv_command(handle, load); error < 0) return failMpv(call, error);

  const auto start = std::chrono::steady_clock::now();
  bool loaded = false;
  for (;;) {
    // Given up: the player is closed on this thread, where a file that never loads keeps
    // nobody waiting.
    if (quiet()) return kMciInternal;
    const double left = kOpenSeconds - SecondsSince(start);
    if (left <= 0) return fail(call, "no audio within the time an open may take");
    const mpv_event* event =
        mpv_wait_event(handle, abandoned != nullptr ? std::min(left, kAbandonedLookSeconds) : left);
    opened->Watch(*event);
    switch (event->event_id) {
      case MPV_EVENT_FILE_LOADED:
        loaded = true;
        break;
      case MPV_EVENT_END_FILE: {  // failed, or a playlist that would load other files
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        if (end != nullptr && end->reason == MPV_END_FILE_REASON_ERROR)
          return failMpv(call, end->error);
        return fail(call, "the file ended before its audio began");
      }
      case MPV_EVENT_SHUTDOWN:
        return fail(call, "the player shut down");
      case MPV_EVENT_PLAYBACK_RESTART:
        if (loaded) {
          // Decoding has begun only when the audio stream has a format.
          std::int64_t rate = 0;
          const int error =
              mpv_get_property(handle, "audio-params/samplerate", MPV_FORMAT_INT64, &rate);
          if (error < 0) return failMpv(call + ": audio-params/samplerate", error);
          if (rate <= 0) return fail(call, "no audio stream");
          opened->DrainEvents();  // says now what the output's change said
          opened->abandoned_ = nullptr;
          player = std::move(opened);
          return 0;
        }
        break;
      default:
        break;
    }
  }
}

MpvPlayer::~MpvPlayer() { mpv_terminate_destroy(handle_); }

void MpvPlayer::DrainEvents() {
  // Taking them keeps mpv's queue from filling up; only the sound output's are looked at.
  for (const mpv_event* event = mpv_wait_event(handle_, 0); event->event_id != MPV_EVENT_NONE;
       event = mpv_wait_event(handle_, 0)) {
    Watch(*event);
  }
  // libmpv hands out its log only once no other event waits, so the reasons for a
  // change of output may come after the change: all of them are in now.
  if (!lossToReport_) return;
  lossToReport_ = false;
  if (abandoned_ != nullptr && abandoned_->load()) return;
  if (outputLost.exchange(true)) return;
  std::string reason = "no sound server or device could be opened";
  if (!outputErrors_.empty()) reason += " (" + outputErrors_ + ")";
  posix::ReportFailure("mpv audio output " + posix::Quoted(kOutputs),
                       reason + "; playing on in silence");
  outputErrors_.clear();
}

void MpvPlayer::Watch(const mpv_event& event) {
  if (event.event_id == MPV_EVENT_LOG_MESSAGE) {
    const auto* message = static_cast<const mpv_event_log_message*>(event.data);
    const std::string_view prefix = message->prefix;
    if (prefix != "ao" && prefix.substr(0, 3) != "ao/") return;
    std::string_view text = message->text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const std::string said = std::string(prefix) + ": " + std::string(text);
    // An output whose server went away may complain at every write: each text once.
    if (outputErrors_.size() < kMostOutputErrorText &&
        outputErrors_.find(said) == std::string::npos)
      outputErrors_ += (outputErrors_.empty() ? "" : "; ") + said;
    return;
  }
  if (event.event_id != MPV_EVENT_PROPERTY_CHANGE) return;
  const auto* property = static_cast<const mpv_event_property*>(event.data);
  // Without a format while the output is being replaced, which says nothing yet.
  if (property->format != MPV_FORMAT_STRING || std::strcmp(property->name, "current-ao") != 0)
    return;
  const char* output = *static_cast<char* const*>(property->data);
  if (output == nullptr || *output == '\0') return;
  lossToReport_ = std::strcmp(output, "null") == 0;
  if (!lossToReport_) {
    outputLost.store(false);
    outputErrors_.clear();
  }
}

bool MpvPlayer::WaitForRestart(int timeoutMilliseconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double left = timeoutMilliseconds / 1000.0 - SecondsSince(start);
    if (left <= 0) return false;
    const mpv_event* event = mpv_wait_event(handle_, left);
    Watch(*event);
    if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) return true;
    if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN)
      return false;
  }
}

int MpvPlayer::Play() {
  DrainEvents();
  heldTarget_ = -1;
  return SetPause(handle_, false);
}

int MpvPlayer::Pause() {
  DrainEvents();
  if (heldTarget_ >= 0) return 0;  // held already (paused, stopped or sought)
  if (SetPause(handle_, true) != 0) return kMciInternal;
  // The audio output stops a moment after the pause is set and the position creeps on
  // until then; MCI's pause has taken effect when it returns, so wait for the position
  // to settle and hold that one.
  std::int64_t settled = Milliseconds(handle_, "time-pos");
  const auto start = std::chrono::steady_clock::now();
  while (SecondsSince(start) < kSettleSeconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::int64_t now = Milliseconds(handle_, "time-pos");
    if (now == settled) break;
    settled = now;
  }
  const std::int64_t length = LengthMilliseconds();
  heldTarget_ = length > 0 && settled > length ? length : settled;
  return 0;
}

int MpvPlayer::Seek(std::int64_t milliseconds) {
  DrainEvents();
  const std::int64_t length = LengthMilliseconds();
  if (milliseconds < 0 || (length > 0 && milliseconds > length)) return kMciOutOfRange;
  if (SetPause(handle_, true) != 0) return kMciInternal;
  // to_chars, as printf would not, writes a point whatever LC_NUMERIC wants.
  char text[32];
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, static_cast<double>(milliseconds) / 1000.0,
                    std::chars_format::fixed, 3);
  const std::string seconds(text, written.ptr);
  const char* seek[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
  if (const int error = mpv_command(handle_, seek); error < 0) {
    ReportMpv("mpv seek " + seconds + " absolute+exact", error);
    return kMciInternal;
  }
  // MCI's seek is done when it returns: the next position query must see the target.
  WaitForRestart(kSeekMilliseconds);
  heldTarget_ = milliseconds;
  return 0;
}

std::string MpvPlayer::Tag(const std::string& key) {
  // by-key looks the name up without regard to case: ID3 says "title", Vorbis "TITLE".
  char* value = mpv_get_property_string(handle_, ("metadata/by-key/" + key).c_str());
  if (value == nullptr) return {};
  std::string tag(value);
  mpv_free(value);
  return tag;
}

std::int64_t MpvPlayer::LengthMilliseconds() { return Milliseconds(handle_, "duration"); }

std::int64_t MpvPlayer::EndMilliseconds() {
  const std::int64_t position = Milliseconds(handle_, "time-pos");
  const std::int64_t length = LengthMilliseconds();
  // At the end MCI's position is the length. mpv's stops short of its duration by the
  // encoder's delay and padding (a few tens of milliseconds), which for a track of a
  // few seconds is more than the last hundredth the play loop waits for. A file whose
  // data ends well before the length its header gives (cut short) ends where it ends.
  return length > 0 && position >= length - kEndSlackMilliseconds ? length : position;
}

bool MpvPlayer::Ended() {
  int ended = 0;
  return mpv_get_property(handle_, "eof-reached", MPV_FORMAT_FLAG, &ended) >= 0 && ended != 0;
}

std::int64_t MpvPlayer::PositionMilliseconds() {
  DrainEvents();
  if (heldTarget_ >= 0) return reported_ = heldTarget_;
  if (Ended()) return reported_ = EndMilliseconds();
  const std::int64_t position = Milliseconds(handle_, "time-pos");
  const std::int64_t length = LengthMilliseconds();
  return reported_ = length > 0 && position > length ? length : position;
}

const char* MpvPlayer::Mode() {
  DrainEvents();
  if (heldTarget_ >= 0) return "paused";
  // MCI's mode reads stopped when its position reads the end, not before. libmpv's end
  // comes while its output still holds the last fraction of a second, when the position
  // asked a moment ago may still lag behind (the play loop asks the mode 50 ms after
  // the position): until the position has been answered at the end, it plays out.
  return Ended() && reported_ == EndMilliseconds() ? "stopped" : "playing";
}

}  // namespace platform::linux_backend
