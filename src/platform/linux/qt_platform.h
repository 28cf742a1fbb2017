// Which Qt platform plugin the program asks for, from the session it was started in.
#pragma once

#include <string>
#include <vector>

namespace platform::linux_backend {

// What decides the choice: each value as the environment has it, empty when unset.
struct SessionEnvironment {
  std::string qtPlatform;      // QT_QPA_PLATFORM: the user's own choice, always kept
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string x11Display;      // DISPLAY
  // WAYLAND_DISPLAY set to "": libwayland then connects to nothing, where unset it
  // tries "wayland-0".
  bool waylandDisplayBlank = false;
};

SessionEnvironment CurrentSessionEnvironment();

// The platform list to give Qt ("-platform"), or "" to leave Qt its own choice.
// A Wayland client is never told that it was minimized, nor may it place its window,
// so where the Wayland session also offers an X server (XWayland) the program runs on
// X11 and behaves as on an X11 desktop: centred, hidden to the tray when minimized.
// Qt tries the list in order, so an X server that does not answer means Wayland.
std::string ChooseQtPlatform(const SessionEnvironment& session);

// Qt's own options from the program's command line (command_line.h).
struct QtOptions {
  std::vector<std::string> arguments;  // as given, each value after its option, in their order
  std::string platform;                // the last -platform value, as Qt takes the last one
  std::string display;                 // the last -display value
};

// Kept for every QApplication the program makes.
void KeepQtOptions(QtOptions options);
const QtOptions& KeptQtOptions();

// The platform list Qt will try, in its own order of precedence: -platform, then
// QT_QPA_PLATFORM, then the choice above, then Qt's default on Linux, X11.
std::string PlatformsQtTries(const SessionEnvironment& session, const QtOptions& options);

// The command line QApplication is made with: the program's name, the Qt options given,
// then "-platform" and the choice above unless the options name a platform. Qt keeps
// using (and shortens) it for as long as the application lives, so its owner keeps it,
// and it is laid anew on every start.
struct QtArguments {
  std::vector<std::string> texts;
  std::vector<char*> argv;  // into texts, with a null pointer after the last
  int argc = 0;
};
void LayArguments(QtArguments& arguments, const SessionEnvironment& session,
                  const QtOptions& options);
// The same for the current environment and the kept options.
void LayArgumentsForSession(QtArguments& arguments);

}  // namespace platform::linux_backend
