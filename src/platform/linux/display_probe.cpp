// Each display is opened as Qt's platform would open it, and closed again: the X server
// by the name -display or DISPLAY gives, the Wayland compositor by libwayland's rule for
// its socket. Only the connection is tried; what Qt does on it is Qt's.
#include "platform/linux/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

namespace {

constexpr const char* kNoDisplay =
    "shufflo: no display to show its window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";

bool XServerAnswers(const std::string& name) {
  xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

// libwayland's rule: WAYLAND_DISPLAY, else "wayland-0", in $XDG_RUNTIME_DIR unless the
// name is an absolute path. Without a runtime folder libwayland gives up, after a line
// of its own on standard error, which the program's own line replaces.
bool CompositorAnswers(const std::string& name) {
  std::string path = name;
  if (name.empty() || name[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return false;
    path = std::string(runtime) + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool answers =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return answers;
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

}  // namespace

std::string DisplayFault(const SessionEnvironment& session, const QtOptions& options) {
  const bool platformChosen = !options.platform.empty() || !session.qtPlatform.empty();
  if (!platformChosen && options.display.empty() && session.x11Display.empty() &&
      session.waylandDisplay.empty()) {
    return kNoDisplay;
  }
  // Qt tries the list in order, each entry a plugin's name with its own options after
  // a colon, and takes the first plugin that starts.
  std::vector<std::string> refused;
  const std::string tried = PlatformsQtTries(session, options);
  std::string_view platforms = tried;
  while (!platforms.empty()) {
    const std::size_t end = std::min(platforms.find(';'), platforms.size());
    const std::string_view entry = platforms.substr(0, end);
    platforms.remove_prefix(std::min(end + 1, platforms.size()));
    const std::string plugin = Lowered(entry.substr(0, entry.find(':')));
    if (plugin.empty()) continue;
    if (plugin == "xcb") {
      const std::string& name = options.display.empty() ? session.x11Display : options.display;
      if (name.empty()) continue;
      if (XServerAnswers(name)) return "";
      refused.push_back(name);
    } else if (plugin.rfind("wayland", 0) == 0) {
      // A connection handed over by whoever started the program is libwayland's to take.
      const char* handed = std::getenv("WAYLAND_SOCKET");
      if (handed != nullptr && handed[0] != '\0') return "";
      if (session.waylandDisplayBlank) continue;
      const std::string name =
          session.waylandDisplay.empty() ? std::string("wayland-0") : session.waylandDisplay;
      if (CompositorAnswers(name)) return "";
      refused.push_back(name);
    } else {
      return "";  // offscreen, minimal, vnc, the framebuffer: nothing to connect to here
    }
  }
  if (refused.empty()) return kNoDisplay;
  std::string line = "shufflo: cannot open display " + refused.front();
  for (std::size_t i = 1; i < refused.size(); ++i) line += " or " + refused[i];
  return line;
}

}  // namespace platform::linux_backend
