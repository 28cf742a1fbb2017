// The Qt platform chosen for the session: X11 through XWayland where a Wayland session
// has an X server, Wayland where it has none, the user's own choice always kept; and
// the command line Qt is started with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/qt_platform.h"

namespace {

using platform::linux_backend::ChooseQtPlatform;
using platform::linux_backend::KeepQtOptions;
using platform::linux_backend::LayArguments;
using platform::linux_backend::LayArgumentsForSession;
using platform::linux_backend::PlatformsQtTries;
using platform::linux_backend::QtArguments;
using platform::linux_backend::QtOptions;
using platform::linux_backend::SessionEnvironment;

// The SessionEnvironment fields are filled in order: the user's own platform choice, the session
// type, the Wayland display name and the X display. An expected "" means the program adds no
// platform of its own.
struct Case {
  const char* what;
  SessionEnvironment session;
  std::string expected;
};

// A Wayland session is recognised by its type or its socket. With an X display as well, the choice
// is "xcb;wayland", so X11 is tried first. Without one, it is "wayland" alone. A user's choice, an
// X11 session or a console give "".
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

// Qt takes -platform before QT_QPA_PLATFORM, and either before the program's choice.
TEST(QtPlatform, PlatformsQtTriesInItsOrderOfPrecedence) {
  const SessionEnvironment wayland{"", "wayland", "wayland-0", ":1"};
  const SessionEnvironment userChoice{"offscreen", "x11", "", ":1"};
  const SessionEnvironment x11{"", "x11", "", ":1"};
  const struct {
    const char* what;
    SessionEnvironment session;
    std::string commandLinePlatform;
    std::string expected;
  } cases[] = {
      {"command line over the environment", userChoice, "xcb", "xcb"},
      {"command line over the session's choice", wayland, "wayland", "wayland"},
      {"environment over the session's choice",
       {"minimal", "wayland", "wayland-0", ":1"},
       "",
       "minimal"},
      {"the session's choice", wayland, "", "xcb;wayland"},
      {"Qt's default", x11, "", "xcb"},
  };
  // A fresh QtOptions is used for each row, with only the command-line platform set, so no row
  // inherits another's options.
  for (const auto& c : cases) {
    QtOptions options;
    options.platform = c.commandLinePlatform;
    EXPECT_EQ(PlatformsQtTries(c.session, options), c.expected) << c.what;
  }
}

// Copies argv[0] through argv[argc - 1] into strings and checks that argv[argc] is null, as the
// argument vector of main must be.
std::vector<std::string> Texts(const QtArguments& arguments) {
  std::vector<std::string> texts;
  for (int i = 0; i < arguments.argc; ++i) texts.emplace_back(arguments.argv[i]);
  EXPECT_EQ(arguments.argv[arguments.argc], nullptr);
  return texts;
}

// The options given come first, as given; the program's own -platform only where they
// name none, since Qt would take the last of two.
TEST(QtPlatform, ArgumentsCarryTheOptionsGiven) {
  const SessionEnvironment wayland{"", "wayland", "wayland-0", ":1"};
  const SessionEnvironment x11{"", "x11", "", ":1"};
  const struct {
    const char* what;
    SessionEnvironment session;
    QtOptions options;
    std::vector<std::string> expected;
  } cases[] = {
      {"nothing given, X11", x11, {}, {"shufflo"}},
      {"nothing given, Wayland", wayland, {}, {"shufflo", "-platform", "xcb;wayland"}},
      {"a style, Wayland",
       wayland,
       {{"-style", "Fusion"}, "", ""},
       {"shufflo", "-style", "Fusion", "-platform", "xcb;wayland"}},
      {"a platform given",
       wayland,
       {{"-reverse", "--platform", "wayland", "-style=Fusion"}, "wayland", ""},
       {"shufflo", "-reverse", "--platform", "wayland", "-style=Fusion"}},
  };
  for (const auto& c : cases) {
    QtArguments arguments;
    LayArguments(arguments, c.session, c.options);
    EXPECT_EQ(Texts(arguments), c.expected) << c.what;
  }
}

// KeepQtOptions stores the options that each later LayArgumentsForSession call lays out again,
// together with the session read from the environment at that call.
TEST(QtPlatform, ArgumentsFollowTheEnvironmentOfEachStart) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  setenv("DISPLAY", ":5", 1);
  unsetenv("QT_QPA_PLATFORM");
  KeepQtOptions({{"-style", "Fusion"}, "", ""});
  QtArguments arguments;
  LayArgumentsForSession(arguments);
  EXPECT_EQ(Texts(arguments),
            (std::vector<std::string>{"shufflo", "-style", "Fusion", "-platform", "xcb;wayland"}));

  // Qt shortens the list it was given; the next start lays it out again.
  arguments.argc = 1;
  // Imitates Qt shortening the list by cutting it back to the program name and its terminating
  // null.
  arguments.argv[1] = nullptr;
  // With QT_QPA_PLATFORM set, the user's choice wins and no -platform is added. Unsetting it
  // brings the session's choice back.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  LayArgumentsForSession(arguments);
  EXPECT_EQ(Texts(arguments), (std::vector<std::string>{"shufflo", "-style", "Fusion"}));
  unsetenv("QT_QPA_PLATFORM");
  LayArgumentsForSession(arguments);
  EXPECT_EQ(Texts(arguments),
            (std::vector<std::string>{"shufflo", "-style", "Fusion", "-platform", "xcb;wayland"}));
  // The kept options are cleared so that later tests start without them.
  KeepQtOptions({});
}

}  // namespace
