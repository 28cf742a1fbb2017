// The Qt platform for the session: X11 through XWayland where a Wayland session has it.
// The choice goes to Qt as an argument, not into the environment, so that programs
// started from here (the file manager, the browser) make their own.
#include "platform/linux/qt_platform.h"

#include <cstdlib>
#include <utility>

namespace platform::linux_backend {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

QtOptions& KeptOptions() {
  static QtOptions options;
  return options;
}

}  // namespace

SessionEnvironment CurrentSessionEnvironment() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return SessionEnvironment{Variable("QT_QPA_PLATFORM"), Variable("XDG_SESSION_TYPE"),
                            Variable("WAYLAND_DISPLAY"), Variable("DISPLAY"),
                            wayland != nullptr && wayland[0] == '\0'};
}

std::string ChooseQtPlatform(const SessionEnvironment& session) {
  if (!session.qtPlatform.empty()) return "";
  const bool wayland = !session.waylandDisplay.empty() || session.sessionType == "wayland";
  if (!wayland) return "";
  // XDG_SESSION_TYPE=wayland alone would make Qt try nothing but Wayland.
  return session.x11Display.empty() ? "wayland" : "xcb;wayland";
}

void KeepQtOptions(QtOptions options) { KeptOptions() = std::move(options); }

const QtOptions& KeptQtOptions() { return KeptOptions(); }

std::string PlatformsQtTries(const SessionEnvironment& session, const QtOptions& options) {
  if (!options.platform.empty()) return options.platform;
  if (!session.qtPlatform.empty()) return session.qtPlatform;
  const std::string chosen = ChooseQtPlatform(session);
  return chosen.empty() ? "xcb" : chosen;
}

void LayArguments(QtArguments& arguments, const SessionEnvironment& session,
                  const QtOptions& options) {
  arguments.texts.assign(1, "shufflo");
  arguments.texts.insert(arguments.texts.end(), options.arguments.begin(), options.arguments.end());
  if (options.platform.empty()) {
    std::string platforms = ChooseQtPlatform(session);
    if (!platforms.empty()) {
      arguments.texts.emplace_back("-platform");
      arguments.texts.push_back(std::move(platforms));
    }
  }
  arguments.argv.clear();
  for (std::string& text : arguments.texts) arguments.argv.push_back(text.data());
  arguments.argv.push_back(nullptr);
  arguments.argc = static_cast<int>(arguments.texts.size());
}

void LayArgumentsForSession(QtArguments& arguments) {
  LayArguments(arguments, CurrentSessionEnvironment(), KeptQtOptions());
}

}  // namespace platform::linux_backend
