// The Linux program's command line: its own two options, and Qt's, which go on to Qt.
#pragma once

#include <string>

#include "platform/linux/qt_platform.h"

namespace platform::linux_backend {

enum class CommandLineRequest {
  Play,     // start the program, with the Qt options given
  Help,     // print the usage and end
  Version,  // print the version and end
  Refused,  // a wrong argument: say which and end
};

struct CommandLine {
  CommandLineRequest request = CommandLineRequest::Play;
  std::string fault;  // Refused: what is wrong, naming the argument as given
  QtOptions qt;
};

// Reads the arguments after the program's name. Qt's own options, with their values, are
// taken as Qt takes them (one or two leading dashes; "-style=NAME" too where Qt has that
// form). The program takes nothing else: the music folder is chosen in its windows.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// What --help prints; settingsFile is the settings file's path for this user.
std::string UsageText(const std::string& settingsFile);

}  // namespace platform::linux_backend
