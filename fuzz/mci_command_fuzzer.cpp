// The MCI command grammar. Any text is taken apart without reading outside it,
// and every command the channel composes, for any path, alias number and seek
// target, is understood as exactly what was meant: the same file, alias and target.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/decimal_text.h"
#include "fuzz_check.h"
#include "platform/emulation/mci_command.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "playback/mci_channel.h"

namespace {

using platform::emulation::MciCommand;
using platform::emulation::MciVerb;
using platform::emulation::ParseMciCommand;

MciCommand parsed;
int parseResult = -1;
std::u16string sent;

}  // namespace

namespace platform {

int SendMciString(const std::u16string& command, char16_t* reply, int) {
  sent = command;
  parseResult = ParseMciCommand(command, parsed);
  if (reply != nullptr) reply[0] = u'\0';
  return parseResult;
}

// An open is started and answers at its first look, as a device that parses the text.
void StartMciString(const std::u16string& command) { SendMciString(command, nullptr, 0); }
int StartedMciResult(int) { return parseResult; }
void AbandonStartedMci() {}
std::uint64_t TickMilliseconds() { return 0; }

}  // namespace platform

namespace {

void Expect(MciVerb verb, const std::u16string& alias, const char* what) {
  FUZZ_CHECK(parseResult == 0, std::string(what) + " refused with " + std::to_string(parseResult) +
                                   ": " + Shown(sent));
  FUZZ_CHECK(parsed.verb == verb, std::string(what) + " taken for another verb: " + Shown(sent));
  FUZZ_CHECK(parsed.alias == alias,
             std::string(what) + " on alias " + Shown(parsed.alias) + ": " + Shown(sent));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = fuzz::Text(bytes);

  MciCommand any;
  if (ParseMciCommand(text, any) == 0 && any.verb == MciVerb::Open) {
    FUZZ_CHECK(text.find(any.path) != std::u16string::npos,
               "a path that is not in the text: " + Shown(text));
  }

  // The same bytes as what the channel sends: an alias number and a target from the
  // first eight, the whole text as a path.
  std::int32_t number = 0;
  std::int32_t target = 0;
  std::memcpy(&number, data, std::min<std::size_t>(size, 4));
  if (size > 4) std::memcpy(&target, data + 4, std::min<std::size_t>(size - 4, 4));
  const std::u16string alias = u"mp3_" + DecimalText(number);

  MciOpen(number, text);
  Expect(MciVerb::Open, alias, "open");
  FUZZ_CHECK(parsed.path == text, "opened " + Shown(parsed.path) + " for " + Shown(text));
  MciSeek(number, target);
  Expect(MciVerb::Seek, alias, "seek");
  FUZZ_CHECK(parsed.target == target,
             "seek to " + std::to_string(parsed.target) + " for " + std::to_string(target));
  MciPlay(number);
  Expect(MciVerb::Play, alias, "play");
  MciPause(number);
  Expect(MciVerb::Pause, alias, "pause");
  MciResume(number);
  Expect(MciVerb::Resume, alias, "resume");
  MciStop(number);
  Expect(MciVerb::Stop, alias, "stop");
  MciClose(number);
  Expect(MciVerb::Close, alias, "close");
  MciLength(number);
  Expect(MciVerb::StatusLength, alias, "length");
  MciPosition(number);
  Expect(MciVerb::StatusPosition, alias, "position");
  return 0;
}
