// The toolkit as a Wayland client, run by wayland_test.py inside a headless Weston with
// no X server and no notification area. A window hidden there could never be brought
// back: however a minimize comes, the window must stay shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include "app/main_window.h"
#include "platform/toolkit.h"
#include "playback/tray_icon.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libwayland-client.so\n";
}

namespace {

QWidget* MainWidget() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QStringLiteral("window-0")) return top;
  }
  return nullptr;
}

// Events until the deadline, each handled as the play loop handles it.
int PlayLoopEvents(int milliseconds) {
  int minimizes = 0;
  QElapsedTimer clock;
  clock.start();
  while (!clock.hasExpired(milliseconds)) {
    const int event = platform::PollEvent();
    if (event == platform::MinimizeEvent) {
      ++minimizes;
      HideToTray();
    } else if (event == platform::TrayEvent) {
      RestoreFromTray();
    }
  }
  return minimizes;
}

TEST(WaylandClient, MinimizingLeavesTheWindowShown) {
  ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run by wayland_test.py in Weston";
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  ASSERT_TRUE(platform::InitToolkit());
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
  EXPECT_FALSE(platform::HasNotificationArea()) << "Weston has no notification area";

  ASSERT_TRUE(platform::OpenWindow(MainWindow, u"Tunemixer by Korvath", 385, 90,
                                   platform::WindowFrame::Main));
  QWidget* window = MainWidget();
  ASSERT_NE(window, nullptr);
  QElapsedTimer clock;
  clock.start();
  while (!window->windowHandle()->isExposed() && !clock.hasExpired(10000)) platform::PollEvent();
  ASSERT_TRUE(window->windowHandle()->isExposed()) << "Weston never showed the window (10 s)";
  PlayLoopEvents(200);

  // The minimize button of Qt's own title bar asks the compositor through the QWindow;
  // Wayland does not say whether it took place, and the window must stay reachable.
  window->windowHandle()->setWindowStates(Qt::WindowMinimized);
  PlayLoopEvents(500);
  EXPECT_TRUE(window->isVisible()) << "the title bar's minimize hid the window";
  EXPECT_TRUE(window->windowHandle()->isVisible());

  // A minimize the toolkit does report reaches the play loop, which has no
  // notification area to hide the window to and so leaves it as it is.
  window->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(PlayLoopEvents(500), 1) << "a reported minimize is one event";
  EXPECT_TRUE(window->isVisible()) << "hidden with no notification area to come back from";
  EXPECT_TRUE(window->windowHandle()->isVisible());
  platform::ShutdownToolkit();
}

}  // namespace
