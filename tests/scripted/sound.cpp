// The scripted MCI device: it reads the command texts by the same grammar as the Linux
// backend (platform/emulation/mci_command.h), keeps one device per alias, and plays
// against the virtual clock. Like the device under Wine it refuses a seek while
// playing, so a caller that forgets to stop first sees its seek fail.
#include <algorithm>
#include <deque>
#include <map>

#include "platform/emulation/mci_command.h"
#include "platform/sound.h"
#include "scripted/scripted_internal.h"
#include "scripted/scripted_platform.h"

namespace scripted {

namespace {

using platform::emulation::MciCommand;
using platform::emulation::MciVerb;
namespace mci = platform::emulation;

// Copied into a Device when the alias is opened, so later changes to the tracks map reach open
// devices only through FreezePosition; StopShortAt and AddTrack affect devices opened afterwards.
struct TrackInfo {
  bool opens = true;
  std::int32_t length = 0;
  // When set, PositionOf reports this value whatever the clock says, and ModeOf never treats the
  // track as having reached its end.
  std::optional<std::int32_t> frozen;
  // Where the data ends before the length: from there the device reads "stopped" and
  // position 0, as one under Wine does at the end of a cut file.
  std::optional<std::int32_t> stopsAt;
};

// While playing, the position is base plus the virtual time since startedAt; otherwise it is base
// alone.
struct Device {
  std::u16string path;
  TrackInfo track;
  std::int32_t base = 0;  // position when last stopped, paused or sought
  bool playing = false;
  bool paused = false;  // held by pause rather than stop
  // Virtual clock time when play or resume last started, or when SetMciPosition last moved the
  // device.
  std::uint64_t startedAt = 0;
};

// The open command started last (platform::StartMciString).
struct Started {
  std::u16string command;
  // Index of this command's entry in the log, so StartedMciResult can write the result into it
  // once a hanging open returns.
  std::size_t logIndex = 0;
  int result = -1;                         // -1 while it has not returned
  std::optional<std::uint64_t> returnsAt;  // for one that hangs: when it returns, if ever
};

// One state for the whole scripted device, rebuilt by ResetSound; hanging maps a path to its
// delay, where nullopt means the open never returns.
struct Sound {
  std::map<std::u16string, std::optional<std::uint64_t>> hanging;  // path -> returns after
  std::optional<Started> started;
  // Started commands dropped by AbandonStartedMci before they had a result.
  int abandoned = 0;
  std::map<std::u16string, TrackInfo> tracks;
  std::map<std::u16string, Device> devices;  // by alias, as the grammar folds it
  // Status answers queued by the test; each one replaces the next computed answer, and a nullopt
  // entry leaves the caller's buffer untouched.
  std::deque<std::optional<std::u16string>> replies;
  std::vector<MciCall> log;
  // Counts every open that parsed, failed ones included; this is the number OpenCommandSent
  // receives, counted from 1.
  int opens = 0;
};

Sound& State() {
  static Sound state;
  return state;
}

// Where the device would be by the clock alone.
std::uint64_t ClockPosition(const Device& device) {
  if (!device.playing) return static_cast<std::uint64_t>(device.base);
  return static_cast<std::uint64_t>(device.base) + (Now() - device.startedAt);
}

// Also true for a stopped device whose base is at or past stopsAt, for example after a seek there.
bool StoppedShort(const Device& device) {
  return device.track.stopsAt &&
         ClockPosition(device) >= static_cast<std::uint64_t>(*device.track.stopsAt);
}

// Order matters: a frozen position wins over the short stop, and only then does the clock count,
// clamped to the length (3500 on a 3000 ms track reads 3000).
std::int32_t PositionOf(const Device& device) {
  if (device.track.frozen) return *device.track.frozen;
  if (StoppedShort(device)) return 0;
  return static_cast<std::int32_t>(std::min<std::uint64_t>(
      ClockPosition(device), static_cast<std::uint64_t>(device.track.length)));
}

// "playing" until the end of the data, else "paused" or "stopped" as the last command
// left it ("stopped" after open and stop).
std::u16string ModeOf(const Device& device) {
  // The playing flag stays set after the end is reached, so the end is detected here each time
  // rather than stored.
  if (StoppedShort(device)) return u"stopped";
  if (device.playing) {
    const bool atEnd = !device.track.frozen && PositionOf(device) >= device.track.length;
    return atEnd ? u"stopped" : u"playing";
  }
  return device.paused ? u"paused" : u"stopped";
}

// The terminator goes at reply[count], which is reply[replyLength] when the text fills the length,
// so the buffer must hold replyLength + 1 units; SendMciString's blank check reads that same unit.
void WriteReply(const std::u16string& text, char16_t* reply, int replyLength) {
  if (reply == nullptr || replyLength <= 0) return;
  std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(replyLength));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), reply);
  reply[count] = u'\0';
}

// std::to_string gives ASCII digits and sign, so widening each char gives the same text, e.g. -5
// becomes u"-5".
std::u16string Decimal(std::int32_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Checked in this order: a taken alias fails before the path is looked up, and a known but
// unopenable track fails last.
int Open(const MciCommand& command) {
  if (State().devices.count(command.alias) != 0) return mci::kMciDuplicateAlias;
  auto track = State().tracks.find(command.path);
  if (track == State().tracks.end()) return mci::kMciFileNotFound;
  if (!track->second.opens) return mci::kMciInternal;
  Device device;
  device.path = command.path;
  device.track = track->second;
  State().devices[command.alias] = device;
  return 0;
}

// The computed answer is worked out first and then thrown away if a queued reply is waiting; the
// result is 0 either way.
int Status(Device& device, MciVerb verb, char16_t* reply, int replyLength) {
  std::optional<std::u16string> answer =
      verb == MciVerb::StatusMode
          ? ModeOf(device)
          : Decimal(verb == MciVerb::StatusLength ? device.track.length : PositionOf(device));
  if (!State().replies.empty()) {
    answer = State().replies.front();
    State().replies.pop_front();
  }
  if (answer) WriteReply(*answer, reply, replyLength);
  return 0;
}

// Parse errors come back unchanged; an open is counted before it runs, and OpenCommandSent comes
// after, so events posted for this open see its device already in place.
int Execute(const std::u16string& text, char16_t* reply, int replyLength) {
  MciCommand command;
  if (const int error = mci::ParseMciCommand(text, command); error != 0) return error;
  if (command.verb == MciVerb::Open) {
    ++State().opens;
    const int result = Open(command);
    internal::OpenCommandSent(State().opens);
    return result;
  }
  auto found = State().devices.find(command.alias);
  if (found == State().devices.end()) return mci::kMciInvalidDeviceName;
  Device& device = found->second;
  switch (command.verb) {
    case MciVerb::Play:
    case MciVerb::Resume:
      // A play while already playing keeps the original start time, so the position does not jump
      // back.
      if (!device.playing) {
        device.playing = true;
        device.startedAt = Now();
      }
      return 0;
    case MciVerb::Pause:
    case MciVerb::Stop:
      // The position is captured before the playing flag is cleared, since PositionOf depends on
      // the flag; pause and stop differ only in the mode reported afterwards.
      device.base = PositionOf(device);
      device.playing = false;
      device.paused = command.verb == MciVerb::Pause;
      return 0;
    case MciVerb::Close:
      State().devices.erase(found);
      return 0;
    case MciVerb::Seek:
      if (device.playing) return mci::kMciInternal;
      // Both ends are allowed: on a 3000 ms track, 0 and 3000 succeed and 3001 fails.
      if (command.target < 0 || command.target > device.track.length) return mci::kMciOutOfRange;
      device.base = static_cast<std::int32_t>(command.target);
      return 0;
    case MciVerb::StatusLength:
    case MciVerb::StatusPosition:
    case MciVerb::StatusMode:
      return Status(device, command.verb, reply, replyLength);
    // Open returned earlier, so reaching it here falls through to the unrecognized-command result.
    case MciVerb::Open:
      break;
  }
  return mci::kMciUnrecognizedCommand;
}

// The alias is lowered the same way the grammar folds it, so a test may name it in any ASCII case.
Device* FindDevice(const std::u16string& alias) {
  auto found = State().devices.find(mci::LowerAscii(alias));
  return found == State().devices.end() ? nullptr : &found->second;
}

}  // namespace

namespace internal {
void ResetSound() { State() = Sound(); }
}  // namespace internal

// Replaces any earlier entry for the path, dropping a frozen position or short stop set on it
// before.
void AddTrack(const std::u16string& path, std::int32_t lengthMs) {
  State().tracks[path] = TrackInfo{true, lengthMs, std::nullopt, std::nullopt};
}
void AddUnopenableTrack(const std::u16string& path) {
  State().tracks[path] = TrackInfo{false, 0, std::nullopt, std::nullopt};
}
// Through operator[], freezing an unknown path creates an openable entry of length 0.
void FreezePosition(const std::u16string& path, std::int32_t positionMs) {
  State().tracks[path].frozen = positionMs;
  for (auto& [alias, device] : State().devices) {
    if (device.path == path) device.track.frozen = positionMs;
  }
}
void StopShortAt(const std::u16string& path, std::int32_t positionMs) {
  State().tracks[path].stopsAt = positionMs;
}
void HangOpen(const std::u16string& path, std::optional<std::uint64_t> returnsAfterMs) {
  State().hanging[path] = returnsAfterMs;
}
int AbandonedOpens() { return State().abandoned; }

void QueueStatusReply(std::optional<std::u16string> reply) {
  State().replies.push_back(std::move(reply));
}

const std::vector<MciCall>& MciLog() { return State().log; }
// Only the command texts, in the order the calls reached the log.
std::vector<std::u16string> MciCommands() {
  std::vector<std::u16string> commands;
  for (const MciCall& call : State().log) commands.push_back(call.command);
  return commands;
}
// The open count is kept, so open numbers go on rising after the log is cleared.
void ClearMciLog() { State().log.clear(); }
int MciOpenCount() { return State().opens; }

bool MciAliasOpen(const std::u16string& alias) { return FindDevice(alias) != nullptr; }
bool MciPlaying(const std::u16string& alias) {
  Device* device = FindDevice(alias);
  return device != nullptr && device->playing;
}
std::int32_t MciPositionNow(const std::u16string& alias) {
  Device* device = FindDevice(alias);
  return device == nullptr ? 0 : PositionOf(*device);
}
// Restarting startedAt makes a playing device continue from positionMs; the value is not checked
// against the length.
void SetMciPosition(const std::u16string& alias, std::int32_t positionMs) {
  if (Device* device = FindDevice(alias)) {
    device->base = positionMs;
    device->startedAt = Now();
  }
}

}  // namespace scripted

namespace platform {

// A parsed open of a hung path is logged at once but not executed; anything else runs
// synchronously through SendMciString, which appends its own entry, hence size - 1 below. Any
// earlier started command is replaced without being counted as abandoned.
void StartMciString(const std::u16string& command) {
  scripted::Sound& state = scripted::State();
  scripted::Started started;
  started.command = command;
  emulation::MciCommand parsed;
  if (emulation::ParseMciCommand(command, parsed) == 0 && parsed.verb == emulation::MciVerb::Open) {
    const auto hang = state.hanging.find(parsed.path);
    if (hang != state.hanging.end()) {
      started.returnsAt = hang->second
                              ? std::optional<std::uint64_t>(scripted::Now() + *hang->second)
                              : std::nullopt;
      started.logIndex = state.log.size();
      state.log.push_back({command, 0, false, false, -1, scripted::Now()});
      state.started = started;
      return;
    }
  }
  started.result = SendMciString(command, nullptr, 0);
  started.logIndex = state.log.size() - 1;
  state.started = started;
}

// With nothing started the result is the unrecognized-command code; a finished command returns its
// result without moving the clock.
int StartedMciResult(int waitMilliseconds) {
  scripted::Sound& state = scripted::State();
  if (!state.started) return emulation::kMciUnrecognizedCommand;
  scripted::Started& started = *state.started;
  if (started.result >= 0) return started.result;
  // The wait passes on the virtual clock, ending early when the open returns.
  std::uint64_t wait = waitMilliseconds > 0 ? static_cast<std::uint64_t>(waitMilliseconds) : 0;
  // Example: now 1000, returns at 1300, wait 500: the wait shrinks to 300 and the clock stops at
  // 1300; with returnsAt unset the full wait passes and -1 comes back.
  if (started.returnsAt && *started.returnsAt < scripted::Now() + wait)
    wait = *started.returnsAt > scripted::Now() ? *started.returnsAt - scripted::Now() : 0;
  scripted::internal::AdvanceClockTo(scripted::Now() + wait);
  if (started.returnsAt && scripted::Now() >= *started.returnsAt) {
    // The open executes only now, so the open count and the events posted for it follow the time
    // it returns, not the time it started.
    started.result = scripted::Execute(started.command, nullptr, 0);
    state.log[started.logIndex].result = started.result;
  }
  return started.result;
}

// A command that never returned is counted and then never executed.
void AbandonStartedMci() {
  scripted::Sound& state = scripted::State();
  if (state.started && state.started->result < 0) ++state.abandoned;
  state.started.reset();
}

// The entry is pushed only after Execute, with the result it produced.
int SendMciString(const std::u16string& command, char16_t* reply, int replyLength) {
  scripted::MciCall call;
  call.command = command;
  call.replyLength = replyLength;
  call.hadReply = reply != nullptr;
  call.time = scripted::Now();
  if (reply != nullptr && replyLength > 0) {
    // Checked before Execute can write a reply: true only when every one of the replyLength units
    // is a space and the unit after them is zero.
    call.replyWasBlank =
        std::all_of(reply, reply + replyLength, [](char16_t c) { return c == u' '; }) &&
        reply[replyLength] == u'\0';
  }
  call.result = scripted::Execute(command, reply, replyLength);
  scripted::State().log.push_back(call);
  return call.result;
}

}  // namespace platform
