// The MCI command texts that the program sends, taken apart: the one grammar read both
// by the Linux backend's sound over libmpv and by the scripted test platform's device.
// Only this vocabulary is understood; anything else gets the error code MCI gives for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::emulation {

// MCI error codes (MCIERR_BASE 256 + n), as mciSendString returns them.
constexpr int kMciUnrecognizedKeyword = 259;
constexpr int kMciUnrecognizedCommand = 261;
constexpr int kMciInvalidDeviceName = 263;
constexpr int kMciCannotLoadDriver = 266;
constexpr int kMciMissingCommandString = 267;
constexpr int kMciParamOverflow = 268;
constexpr int kMciBadInteger = 270;
constexpr int kMciMissingParameter = 273;
constexpr int kMciFileNotFound = 275;
constexpr int kMciInternal = 277;
constexpr int kMciOutOfRange = 282;
constexpr int kMciDuplicateAlias = 289;

enum class MciVerb {
  Open,
  Play,
  Pause,
  Resume,
  Stop,
  Close,
  Seek,
  StatusLength,
  StatusPosition,
  StatusMode
};

struct MciCommand {
  MciVerb verb = MciVerb::Play;
  std::u16string alias;
  std::u16string path;      // Open: the file, as given between the quotes
  std::int64_t target = 0;  // Seek: milliseconds
};

// Takes apart one command, letters matched without regard to case:
//   OPEN "<path>" Type MPEGVIDEO ALIAS <alias>   (the path runs from the first '"' to the
//                                                  last '" Type MPEGVIDEO ALIAS ', so any
//                                                  file name, quotes included, opens)
//   play|pause|resume|stop|close <alias>
//   Seek <alias> to <milliseconds>
//   status <alias> length|position|mode
// Returns 0 and fills `command`, or the MCI error code for the text.
int ParseMciCommand(std::u16string_view text, MciCommand& command);

// ASCII letters folded to lower case: how MCI compares keywords and aliases.
std::u16string LowerAscii(std::u16string_view text);

}  // namespace platform::emulation
