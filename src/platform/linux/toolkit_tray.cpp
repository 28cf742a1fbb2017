// toolkit.h: the notification-area icon, through QSystemTrayIcon (the StatusNotifier
// protocol or an XEmbed tray, whichever the desktop has). Qt docks the icon again by
// itself when the desktop's tray is restarted.
#include <QCoreApplication>
#include <QSystemTrayIcon>

#include <map>

#include "platform/linux/qt_text.h"
#include "platform/linux/toolkit_state.h"
#include "platform/toolkit.h"

namespace platform {

namespace {

// The Windows notification area shows at most 63 characters of a tooltip (and a
// terminator in its 64-character field).
constexpr int kTooltipLength = 63;

std::map<int, QSystemTrayIcon*>& TrayIcons() {
  static std::map<int, QSystemTrayIcon*> icons;
  return icons;
}

}  // namespace

namespace linux_backend {

void RemoveAllTrayIcons() {
  for (auto& [number, icon] : TrayIcons()) delete icon;
  TrayIcons().clear();
}

}  // namespace linux_backend

bool HasNotificationArea() {
  return QCoreApplication::instance() != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
}

void AddTrayIcon(int icon, int ownerWindow) {
  (void)ownerWindow;  // Qt's tray icons belong to the application, not to a window
  if (QCoreApplication::instance() == nullptr || TrayIcons().count(icon) != 0) return;
  auto* tray = new QSystemTrayIcon(linux_backend::ProgramIcon());
  // Any button, single or double: there is no menu, every action brings the window back.
  QObject::connect(tray, &QSystemTrayIcon::activated, [icon](QSystemTrayIcon::ActivationReason) {
    linux_backend::QueueEvent(TrayEvent, icon);
  });
  TrayIcons()[icon] = tray;
  tray->show();
}

void SetTrayTooltip(int icon, const std::u16string& text) {
  const auto found = TrayIcons().find(icon);
  if (found != TrayIcons().end())
    found->second->setToolTip(linux_backend::ToQt(text).left(kTooltipLength));
}

void RemoveTrayIcon(int icon) {
  const auto found = TrayIcons().find(icon);
  if (found == TrayIcons().end()) return;
  found->second->hide();
  delete found->second;
  TrayIcons().erase(found);
}

}  // namespace platform
