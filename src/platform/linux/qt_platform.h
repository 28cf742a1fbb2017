// Which Qt platform plugin the program asks for, from the session it was started in.
#pragma once

#include <string>

namespace platform::linux_backend {

// What decides the choice: each value as the environment has it, empty when unset.
struct SessionEnvironment {
  std::string qtPlatform;      // QT_QPA_PLATFORM: the user's own choice, always kept
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string x11Display;      // DISPLAY
};

SessionEnvironment CurrentSessionEnvironment();

// The platform list to give Qt ("-platform"), or "" to leave Qt its own choice.
// A Wayland client is never told that it was minimized, nor may it place its window,
// so where the Wayland session also offers an X server (XWayland) the program runs on
// X11 and behaves as on an X11 desktop: centred, hidden to the tray when minimized.
// Qt tries the list in order, so an X server that does not answer means Wayland.
std::string ChooseQtPlatform(const SessionEnvironment& session);

// The command line QApplication is made with: the program's name, then "-platform" and
// the choice above for the current environment. Qt keeps using (and shortens) it for as
// long as the application lives, so its owner keeps it, and it is laid anew on every start.
struct QtArguments {
  char name[8] = "shufflo";
  char option[10] = "-platform";
  std::string platforms;
  int argc = 1;
  char* argv[4] = {name, nullptr, nullptr, nullptr};
};
void LayArgumentsForSession(QtArguments& arguments);

}  // namespace platform::linux_backend
