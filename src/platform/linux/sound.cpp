// sound.h: the MCI command texts the program sends, carried out on libmpv players,
// one per alias. Aliases match without regard to case, as in MCI. Only the program's
// own commands are understood (mci_command.h); the rest of MCI's vocabulary, which the
// Windows backend hands to the system, answers MCI's "unrecognized command".
#include <map>
#include <memory>
#include <string>

#include "platform/emulation/mci_command.h"
#include "platform/linux/mpv_player.h"
#include "platform/linux/native_text.h"
#include "platform/linux/sound_shutdown.h"
#include "platform/sound.h"

namespace platform {

namespace {

using emulation::MciCommand;
using emulation::MciVerb;
using linux_backend::MpvPlayer;

std::map<std::u16string, std::unique_ptr<MpvPlayer>>& Devices() {
  static std::map<std::u16string, std::unique_ptr<MpvPlayer>> devices;
  return devices;
}

int Reply(std::int64_t number, char16_t* reply, int replyLength) {
  if (reply == nullptr || replyLength <= 0) return 0;
  const std::string digits = std::to_string(number);
  if (digits.size() > static_cast<std::size_t>(replyLength)) return emulation::kMciParamOverflow;
  for (std::size_t i = 0; i < digits.size(); ++i) reply[i] = static_cast<char16_t>(digits[i]);
  reply[digits.size()] = u'\0';
  return 0;
}

int ReplyText(const std::string& text, char16_t* reply, int replyLength) {
  if (reply == nullptr || replyLength <= 0) return 0;
  if (text.size() > static_cast<std::size_t>(replyLength)) return emulation::kMciParamOverflow;
  for (std::size_t i = 0; i < text.size(); ++i) reply[i] = static_cast<char16_t>(text[i]);
  reply[text.size()] = u'\0';
  return 0;
}

}  // namespace

int SendMciString(const std::u16string& text, char16_t* reply, int replyLength) {
  MciCommand command;
  if (const int error = emulation::ParseMciCommand(text, command); error != 0) return error;

  if (command.verb == MciVerb::Open) {
    if (Devices().count(command.alias) != 0) return emulation::kMciDuplicateAlias;
    std::unique_ptr<MpvPlayer> player;
    if (const int error = MpvPlayer::Open(native::ToNative(command.path), player); error != 0)
      return error;
    Devices()[command.alias] = std::move(player);
    return 0;
  }

  const auto found = Devices().find(command.alias);
  if (found == Devices().end()) return emulation::kMciInvalidDeviceName;
  MpvPlayer& player = *found->second;
  switch (command.verb) {
    case MciVerb::Play:
    case MciVerb::Resume:
      return player.Play();
    case MciVerb::Pause:
    case MciVerb::Stop:
      return player.Pause();
    case MciVerb::Close:
      Devices().erase(found);
      return 0;
    case MciVerb::Seek:
      return player.Seek(command.target);
    case MciVerb::StatusLength:
      return Reply(player.LengthMilliseconds(), reply, replyLength);
    case MciVerb::StatusPosition:
      return Reply(player.PositionMilliseconds(), reply, replyLength);
    case MciVerb::StatusMode:
      return ReplyText(player.Mode(), reply, replyLength);
    case MciVerb::Open:
      break;
  }
  return emulation::kMciUnrecognizedCommand;
}

namespace linux_backend {

void CloseAllSoundDevices() { Devices().clear(); }

TrackTags OpenTrackTags(const std::u16string& path) {
  const std::string file = native::ToNative(path);
  for (const auto& [alias, player] : Devices()) {
    if (player->Path() != file) continue;
    return TrackTags{player->Tag("title"), player->Tag("artist"), player->Tag("album")};
  }
  return {};
}

}  // namespace linux_backend

}  // namespace platform
