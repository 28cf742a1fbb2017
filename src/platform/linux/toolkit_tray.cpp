// toolkit.h: the notification-area icon, through QSystemTrayIcon (the StatusNotifier
// protocol or an XEmbed tray, whichever the desktop has). Qt docks the icon again by
// itself when the desktop's tray is restarted, so nothing here listens for that as the
// Windows backend does; the icons belong to the application, so the owner window is
// not used, and HasNotificationArea can answer false.
//
// Qt settles which of the two kinds its icons are the first time it is asked, and keeps
// that for the life of the process. A panel can start after the program (autostart at
// logon often runs first), so Qt is not asked before a tray of either kind is there:
// until then HasNotificationArea looks on the session bus and the X server itself.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QSystemTrayIcon>

#include <map>

#include "platform/linux/qt_text.h"
#include "platform/linux/toolkit_state.h"
#include "platform/linux/x11_state.h"
#include "platform/toolkit.h"

namespace platform {

namespace {

using linux_backend::State;

// The Windows notification area shows at most 63 characters of a tooltip (and a
// terminator in its 64-character field).
constexpr int kTooltipLength = 63;

// Whether a panel shows StatusNotifierItems: a watcher on the session bus with a host
// registered, asked as Qt asks it.
bool StatusNotifierHostRegistered() {
  const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr ||
      !bus.interface()->isServiceRegistered(watcher).value())
    return false;
  QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
  return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
}

}  // namespace

namespace linux_backend {

void RemoveAllTrayIcons() {
  for (auto& [number, icon] : State().trayIcons) delete icon;
  State().trayIcons.clear();
}

}  // namespace linux_backend

bool HasNotificationArea() {
  if (QCoreApplication::instance() == nullptr) return false;
  if (!State().trayKindSettled) {
    if (!StatusNotifierHostRegistered() && !linux_backend::XEmbedTrayPresent()) return false;
    State().trayKindSettled = true;
  }
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void AddTrayIcon(int icon, int ownerWindow) {
  (void)ownerWindow;  // Qt's tray icons belong to the application, not to a window
  if (QCoreApplication::instance() == nullptr || State().trayIcons.count(icon) != 0) return;
  auto* tray = new QSystemTrayIcon(linux_backend::ProgramIcon());
  // Any button, single or double: there is no menu, every action brings the window back.
  QObject::connect(tray, &QSystemTrayIcon::activated, [icon](QSystemTrayIcon::ActivationReason) {
    linux_backend::QueueEvent(TrayEvent, icon);
  });
  State().trayIcons[icon] = tray;
  tray->show();
}

void SetTrayTooltip(int icon, const std::u16string& text) {
  const auto found = State().trayIcons.find(icon);
  if (found != State().trayIcons.end())
    found->second->setToolTip(linux_backend::ToQt(text).left(kTooltipLength));
}

void RemoveTrayIcon(int icon) {
  const auto found = State().trayIcons.find(icon);
  if (found == State().trayIcons.end()) return;
  found->second->hide();
  delete found->second;
  State().trayIcons.erase(found);
}

}  // namespace platform
