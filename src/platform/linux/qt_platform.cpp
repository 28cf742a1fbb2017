// The Qt platform for the session: X11 through XWayland where a Wayland session has it.
// The choice goes to Qt as an argument, not into the environment, so that programs
// started from here (the file manager, the browser) make their own.
#include "platform/linux/qt_platform.h"

#include <cstdlib>

namespace platform::linux_backend {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

SessionEnvironment CurrentSessionEnvironment() {
  return SessionEnvironment{Variable("QT_QPA_PLATFORM"), Variable("XDG_SESSION_TYPE"),
                            Variable("WAYLAND_DISPLAY"), Variable("DISPLAY")};
}

std::string ChooseQtPlatform(const SessionEnvironment& session) {
  if (!session.qtPlatform.empty()) return "";
  const bool wayland = !session.waylandDisplay.empty() || session.sessionType == "wayland";
  if (!wayland) return "";
  // XDG_SESSION_TYPE=wayland alone would make Qt try nothing but Wayland.
  return session.x11Display.empty() ? "wayland" : "xcb;wayland";
}

void LayArgumentsForSession(QtArguments& arguments) {
  arguments.platforms = ChooseQtPlatform(CurrentSessionEnvironment());
  const bool chosen = !arguments.platforms.empty();
  arguments.argc = chosen ? 3 : 1;
  arguments.argv[0] = arguments.name;
  arguments.argv[1] = chosen ? arguments.option : nullptr;
  arguments.argv[2] = chosen ? arguments.platforms.data() : nullptr;
  arguments.argv[3] = nullptr;
}

}  // namespace platform::linux_backend
