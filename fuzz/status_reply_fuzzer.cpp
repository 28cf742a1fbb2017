// The MCI status reply: whatever the device writes into the reply buffer, the length
// and position read from it are the number its text starts with, saturated to 32
// bits, and nothing is read or written outside the buffer.
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz_check.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "playback/mci_channel.h"

namespace {

std::u16string reply;  // what the device answers
std::u16string lastCommand;
bool terminate = true;  // false: the answer fills the buffer with no NUL of its own

// The number the text starts with, worked out on its digits as text: blanks and
// tabs, one sign, digits; more than 32 bits saturate.
std::int64_t Expected(const std::u16string& text, std::size_t visible) {
  std::size_t i = 0;
  while (i < visible && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < visible && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  while (i < visible && text[i] == u'0') ++i;  // leading zeros add nothing
  std::string digits;
  for (; i < visible && text[i] >= u'0' && text[i] <= u'9'; ++i)
    digits.push_back(static_cast<char>(text[i]));
  const std::string limit = negative ? "2147483648" : "2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
    return negative ? std::numeric_limits<std::int32_t>::min()
                    : std::numeric_limits<std::int32_t>::max();
  }
  const std::int64_t magnitude = digits.empty() ? 0 : std::stoll(digits);
  return negative ? -magnitude : magnitude;
}

}  // namespace

namespace platform {

int SendMciString(const std::u16string& command, char16_t* buffer, int bufferLength) {
  lastCommand = command;
  if (buffer == nullptr) return 0;
  FUZZ_CHECK(bufferLength > 0, "a status query passes its buffer's length");
  const std::size_t count =
      std::min<std::size_t>(reply.size(), static_cast<std::size_t>(bufferLength));
  for (std::size_t i = 0; i < count; ++i) buffer[i] = reply[i];
  // The buffer holds bufferLength characters and a terminator: both ends are written
  // here so that AddressSanitizer sees any buffer smaller than that.
  if (terminate || count < static_cast<std::size_t>(bufferLength)) buffer[count] = u'\0';
  if (!terminate) buffer[bufferLength] = u'7';
  return 277;  // an error code the channel must not look at
}

// The channel's open is not fuzzed here: these only let the channel link.
void StartMciString(const std::u16string&) {}
int StartedMciResult(int) { return 0; }
void AbandonStartedMci() {}
std::uint64_t TickMilliseconds() { return 0; }

}  // namespace platform

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  terminate = !(size > 0 && data[0] == 0xFF);
  if (!terminate) bytes.remove_prefix(1);
  reply = fuzz::Text(bytes);

  const std::int32_t length = MciLength(1);
  FUZZ_CHECK(lastCommand == u"status MP3_1 length", Shown(lastCommand));
  const std::int32_t position = MciPosition(7);
  FUZZ_CHECK(lastCommand == u"status MP3_7 position", Shown(lastCommand));

  // The channel reads the characters the device wrote, up to its buffer's 260.
  std::size_t visible = std::min<std::size_t>(reply.size(), 260);
  for (std::size_t i = 0; i < visible; ++i) {
    if (reply[i] == u'\0') {
      visible = i;
      break;
    }
  }
  const std::int64_t expected = Expected(reply, visible);
  FUZZ_CHECK(length == expected, "reply \"" + Shown(reply) + "\" read as " +
                                     std::to_string(length) + ", expected " +
                                     std::to_string(expected));
  FUZZ_CHECK(position == length, "the same reply read as " + std::to_string(position) + " and " +
                                     std::to_string(length));
  return 0;
}
