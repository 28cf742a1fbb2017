// Each operation is one MCI command text on alias "MP3_" + number. No command waits
// or notifies: the device plays on by itself while the play loop polls it.
#include "playback/mci_channel.h"

#include <limits>

#include "common/decimal_text.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/system.h"

namespace {

// The status queries answer into a buffer of this many characters plus a NUL. It is
// blanked first so that a query that writes nothing reads as no number, 0.
constexpr int kReplyLength = 260;

// How long each look at an open waits for it to return; an open that returns ends the
// wait at once, so a track starts as soon as its device is ready.
constexpr int kWaitMilliseconds = 50;

// Paths from this length on may be refused by a device that takes no longer ones.
constexpr std::size_t kLongPath = 260;

std::u16string Alias(int alias) { return u"MP3_" + DecimalText(alias); }

int Send(const std::u16string& command) { return platform::SendMciString(command, nullptr, 0); }

// Blanks and tabs, one optional sign, decimal digits up to the first other
// character; no digits read as 0. Out-of-range answers saturate.
std::int32_t ReplyNumber(const char16_t* reply) {
  const char16_t* c = reply;
  while (*c == u' ' || *c == u'\t') ++c;
  bool negative = false;
  if (*c == u'-' || *c == u'+') negative = *c++ == u'-';
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; *c >= u'0' && *c <= u'9'; ++c) {
    value = value * 10 + (*c - u'0');
    if (value > limit) value = limit;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t Status(int alias, const char16_t* item) {
  char16_t reply[kReplyLength + 1];
  for (int i = 0; i < kReplyLength; ++i) reply[i] = u' ';
  reply[kReplyLength] = u'\0';
  // The error code is not looked at: a failed query leaves the blanks, which read as 0.
  platform::SendMciString(u"status " + Alias(alias) + u" " + item, reply, kReplyLength);
  reply[kReplyLength] = u'\0';
  return ReplyNumber(reply);
}

}  // namespace

int MciOpen(int alias, const std::u16string& path, const std::function<bool()>& whileWaiting) {
  bool late = false;
  bool givenUp = false;
  const auto open = [&](const std::u16string& name) {
    platform::StartMciString(u"OPEN \"" + name + u"\" Type MPEGVIDEO ALIAS " + Alias(alias));
    const std::uint64_t start = platform::TickMilliseconds();
    for (;;) {
      const int result = platform::StartedMciResult(kWaitMilliseconds);
      if (result >= 0) return result == 0;
      if (platform::TickMilliseconds() - start >= kOpenDeadlineMilliseconds) {
        platform::AbandonStartedMci();
        platform::ReportProblem(path + u" did not open within " +
                                DecimalText(kOpenDeadlineMilliseconds / 1000) + u" s");
        late = true;
        return false;
      }
      if (whileWaiting && whileWaiting()) {
        platform::AbandonStartedMci();
        givenUp = true;
        return false;
      }
    }
  };
  if (open(path)) return 1;
  if (givenUp) return kOpenGivenUp;
  // A sound device may take no path as long as the file system allows (260 characters on
  // Windows); the file's short name, where it has one, reaches it all the same.
  if (late || path.size() < kLongPath) return 0;
  const std::u16string shortName = platform::ShortPathName(path);
  if (shortName.empty() || shortName == path) return 0;
  if (open(shortName)) return 1;
  return givenUp ? kOpenGivenUp : 0;
}

int MciPlay(int alias) { return Send(u"play " + Alias(alias)); }
int MciPause(int alias) { return Send(u"pause " + Alias(alias)); }
int MciResume(int alias) { return Send(u"resume " + Alias(alias)); }
int MciStop(int alias) { return Send(u"stop " + Alias(alias)); }
int MciClose(int alias) { return Send(u"close " + Alias(alias)); }

int MciSeek(int alias, std::int32_t target) {
  return Send(u"Seek " + Alias(alias) + u" to " + DecimalText(target));
}

std::int32_t MciLength(int alias) { return Status(alias, u"length"); }
std::int32_t MciPosition(int alias) { return Status(alias, u"position"); }

std::u16string MciMode(int alias) {
  char16_t reply[kReplyLength + 1] = {};
  platform::SendMciString(u"status " + Alias(alias) + u" mode", reply, kReplyLength);
  reply[kReplyLength] = u'\0';
  std::u16string mode(reply);
  const std::size_t first = mode.find_first_not_of(u" \t");
  if (first == std::u16string::npos) return std::u16string();
  return mode.substr(first, mode.find_last_not_of(u" \t") - first + 1);
}
