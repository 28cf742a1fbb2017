// The Qt platform chosen for the session: X11 through XWayland where a Wayland session
// has an X server, Wayland where it has none, the user's own choice always kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/qt_platform.h"

namespace {

using platform::linux_backend::ChooseQtPlatform;
using platform::linux_backend::SessionEnvironment;

struct Case {
  const char* what;
  SessionEnvironment session;
  std::string expected;
};

TEST(QtPlatform, ChosenFromTheSession) {
  const Case cases[] = {
      {"Wayland session with XWayland", {"", "wayland", "wayland-0", ":1"}, "xcb;wayland"},
      {"socket only, XWayland", {"", "", "wayland-0", ":0"}, "xcb;wayland"},
      {"session type only, XWayland", {"", "wayland", "", ":0"}, "xcb;wayland"},
      {"Wayland session without XWayland", {"", "wayland", "wayland-0", ""}, "wayland"},
      {"socket only, no X server", {"", "", "wayland-1", ""}, "wayland"},
      {"user chose Wayland", {"wayland", "wayland", "wayland-0", ":1"}, ""},
      {"user chose X11", {"xcb", "wayland", "wayland-0", ""}, ""},
      {"user chose offscreen", {"offscreen", "", "", ""}, ""},
      {"X11 session", {"", "x11", "", ":0"}, ""},
      {"no session type, X only", {"", "", "", ":99"}, ""},
      {"text console", {"", "tty", "", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseQtPlatform(c.session), c.expected) << c.what;
  }
}

TEST(QtPlatform, ArgumentsFollowTheEnvironmentOfEachStart) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  setenv("DISPLAY", ":5", 1);
  unsetenv("QT_QPA_PLATFORM");
  platform::linux_backend::QtArguments arguments;
  platform::linux_backend::LayArgumentsForSession(arguments);
  ASSERT_EQ(arguments.argc, 3);
  EXPECT_STREQ(arguments.argv[1], "-platform");
  EXPECT_STREQ(arguments.argv[2], "xcb;wayland");
  EXPECT_EQ(arguments.argv[3], nullptr);

  // Qt shortens the list it was given; the next start lays it out again.
  arguments.argc = 1;
  arguments.argv[1] = nullptr;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::linux_backend::LayArgumentsForSession(arguments);
  EXPECT_EQ(arguments.argc, 1);
  EXPECT_STREQ(arguments.argv[0], "shufflo");
  EXPECT_EQ(arguments.argv[1], nullptr);
  unsetenv("QT_QPA_PLATFORM");
  platform::linux_backend::LayArgumentsForSession(arguments);
  EXPECT_EQ(arguments.argc, 3);
  EXPECT_STREQ(arguments.argv[2], "xcb;wayland");
}

}  // namespace
