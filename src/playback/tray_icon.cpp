// The main window and the tray icon trade places: hidden with an icon, or shown
// without one. Without a notification area the minimized window simply stays on
// the taskbar, since hiding it there would leave no way back.
#include "playback/tray_icon.h"

#include "common/gadgets.h"
#include "common/repaint_window.h"
#include "platform/toolkit.h"

namespace {
constexpr int kTrayIcon = 0;
}

void HideToTray() {
  if (!platform::HasNotificationArea()) return;
  platform::HideNumberedWindow(MainWindow);
  platform::AddTrayIcon(kTrayIcon, MainWindow);
  platform::SetTrayTooltip(kTrayIcon, u"Restore Tunemixer");
}

void RestoreFromTray() {
  platform::ShowNumberedWindow(MainWindow);
  platform::RestoreNumberedWindow(MainWindow);
  RepaintWindow(MainWindow);
  platform::RemoveTrayIcon(kTrayIcon);
}
