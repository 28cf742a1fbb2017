// The scripted MCI device: it reads the command texts the way MCI does (keywords in
// any letter case), keeps one device per alias, and plays against the virtual clock.
// Like the device under Wine it refuses a seek while playing, so a caller that
// forgets to stop first sees its seek fail.
#include <algorithm>
#include <limits>
#include <deque>
#include <map>

#include "platform/sound.h"
#include "scripted/scripted_internal.h"
#include "scripted/scripted_platform.h"

namespace scripted {

namespace {

// MCI error codes the device answers with.
constexpr int UnrecognizedKeyword = 259;
constexpr int UnrecognizedCommand = 261;
constexpr int InvalidDeviceName = 263;
constexpr int FileNotFound = 275;
constexpr int InternalError = 277;
constexpr int DuplicateAlias = 289;

struct TrackInfo {
  bool opens = true;
  std::int32_t length = 0;
  std::optional<std::int32_t> frozen;
};

struct Device {
  std::u16string path;
  TrackInfo track;
  std::int32_t base = 0;  // position when last stopped, paused or sought
  bool playing = false;
  std::uint64_t startedAt = 0;
};

struct Sound {
  std::map<std::u16string, TrackInfo> tracks;
  std::map<std::u16string, Device> devices;  // by alias, folded to upper case
  std::deque<std::optional<std::u16string>> replies;
  std::vector<MciCall> log;
  int opens = 0;
};

Sound& State() {
  static Sound state;
  return state;
}

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

std::vector<std::u16string> Words(const std::u16string& text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t c : text) {
    if (c == u' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::int32_t PositionOf(const Device& device) {
  if (device.track.frozen) return *device.track.frozen;
  if (!device.playing) return device.base;
  std::uint64_t played = Now() - device.startedAt;
  std::uint64_t position = static_cast<std::uint64_t>(device.base) + played;
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(position, static_cast<std::uint64_t>(device.track.length)));
}

bool ParseNumber(const std::u16string& text, std::int32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  std::int64_t number = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    number = number * 10 + (c - u'0');
  }
  if (number > std::numeric_limits<std::int32_t>::max()) return false;
  *value = static_cast<std::int32_t>(number);
  return true;
}

void WriteReply(const std::u16string& text, char16_t* reply, int replyLength) {
  if (reply == nullptr || replyLength <= 0) return;
  std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(replyLength));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), reply);
  reply[count] = u'\0';
}

std::u16string Decimal(std::int32_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

int Open(const std::u16string& command) {
  ++State().opens;
  // OPEN "path" Type MPEGVIDEO ALIAS name
  std::size_t first = command.find(u'"');
  std::size_t last = first == std::u16string::npos ? first : command.find(u'"', first + 1);
  if (first == std::u16string::npos || last == std::u16string::npos) return UnrecognizedKeyword;
  std::u16string path = command.substr(first + 1, last - first - 1);
  std::vector<std::u16string> rest = Words(command.substr(last + 1));
  if (rest.size() != 4 || Upper(rest[0]) != u"TYPE" || Upper(rest[1]) != u"MPEGVIDEO" ||
      Upper(rest[2]) != u"ALIAS") {
    return UnrecognizedKeyword;
  }
  std::u16string alias = Upper(rest[3]);
  if (State().devices.count(alias) != 0) return DuplicateAlias;
  auto track = State().tracks.find(path);
  if (track == State().tracks.end()) return FileNotFound;
  if (!track->second.opens) return InternalError;
  Device device;
  device.path = path;
  device.track = track->second;
  State().devices[alias] = device;
  return 0;
}

int Status(Device& device, const std::u16string& item, char16_t* reply, int replyLength) {
  std::optional<std::u16string> answer;
  std::u16string what = Upper(item);
  if (what == u"LENGTH") {
    answer = Decimal(device.track.length);
  } else if (what == u"POSITION") {
    answer = Decimal(PositionOf(device));
  } else {
    return UnrecognizedKeyword;
  }
  if (!State().replies.empty()) {
    answer = State().replies.front();
    State().replies.pop_front();
  }
  if (answer) WriteReply(*answer, reply, replyLength);
  return 0;
}

int Execute(const std::u16string& command, char16_t* reply, int replyLength) {
  std::vector<std::u16string> words = Words(command);
  if (words.empty()) return UnrecognizedCommand;
  std::u16string verb = Upper(words[0]);
  if (verb == u"OPEN") {
    int result = Open(command);
    internal::OpenCommandSent(State().opens);
    return result;
  }
  if (words.size() < 2) return UnrecognizedCommand;
  auto found = State().devices.find(Upper(words[1]));
  if (found == State().devices.end()) return InvalidDeviceName;
  Device& device = found->second;
  if (verb == u"STATUS" && words.size() == 3) return Status(device, words[2], reply, replyLength);
  if (words.size() == 2) {
    if (verb == u"PLAY" || verb == u"RESUME") {
      if (!device.playing) {
        device.playing = true;
        device.startedAt = Now();
      }
      return 0;
    }
    if (verb == u"PAUSE" || verb == u"STOP") {
      device.base = PositionOf(device);
      device.playing = false;
      return 0;
    }
    if (verb == u"CLOSE") {
      State().devices.erase(found);
      return 0;
    }
  }
  if (verb == u"SEEK" && words.size() == 4 && Upper(words[2]) == u"TO") {
    std::int32_t target = 0;
    if (!ParseNumber(words[3], &target)) return UnrecognizedKeyword;
    if (device.playing) return InternalError;
    device.base = std::min(target, device.track.length);
    return 0;
  }
  return UnrecognizedCommand;
}

Device* FindDevice(const std::u16string& alias) {
  auto found = State().devices.find(Upper(alias));
  return found == State().devices.end() ? nullptr : &found->second;
}

}  // namespace

namespace internal {
void ResetSound() { State() = Sound(); }
}  // namespace internal

void AddTrack(const std::u16string& path, std::int32_t lengthMs) {
  State().tracks[path] = TrackInfo{true, lengthMs, std::nullopt};
}
void AddUnopenableTrack(const std::u16string& path) {
  State().tracks[path] = TrackInfo{false, 0, std::nullopt};
}
void FreezePosition(const std::u16string& path, std::int32_t positionMs) {
  State().tracks[path].frozen = positionMs;
}
void QueueStatusReply(std::optional<std::u16string> reply) {
  State().replies.push_back(std::move(reply));
}

const std::vector<MciCall>& MciLog() { return State().log; }
std::vector<std::u16string> MciCommands() {
  std::vector<std::u16string> commands;
  for (const MciCall& call : State().log) commands.push_back(call.command);
  return commands;
}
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
void SetMciPosition(const std::u16string& alias, std::int32_t positionMs) {
  if (Device* device = FindDevice(alias)) {
    device->base = positionMs;
    device->startedAt = Now();
  }
}

}  // namespace scripted

namespace platform {

int SendMciString(const std::u16string& command, char16_t* reply, int replyLength) {
  scripted::MciCall call;
  call.command = command;
  call.replyLength = replyLength;
  call.hadReply = reply != nullptr;
  call.time = scripted::Now();
  if (reply != nullptr && replyLength > 0) {
    call.replyWasBlank =
        std::all_of(reply, reply + replyLength, [](char16_t c) { return c == u' '; }) &&
        reply[replyLength] == u'\0';
  }
  call.result = scripted::Execute(command, reply, replyLength);
  scripted::State().log.push_back(call);
  return call.result;
}

}  // namespace platform
