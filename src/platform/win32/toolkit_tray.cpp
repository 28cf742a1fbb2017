// toolkit.h: the notification-area icon, through Shell_NotifyIconW. The icon image is
// taken out of the program's own file once and kept until shutdown, so hiding the
// window again and again leaks nothing. The shell's TaskbarCreated broadcast adds the
// icons again (Qt does that by itself in the Linux backend); there is no menu.
#include <windows.h>
#include <shellapi.h>

#include <map>
#include <string>

#include "platform/shell.h"
#include "toolkit_state.h"
#include "tray_message.h"
#include "wide_text.h"

namespace platform::win32_backend {
namespace {

// At most this many UTF-16 units of a tooltip are copied into szTip; the rest of the zeroed array
// keeps the text terminated.
constexpr std::size_t kTooltipLength = 63;

std::map<int, TrayIcon>& Icons() { return State().trayIcons; }

// The first call takes icon 0 out of the program's own file and caches it in the shared state;
// every later call, including the re-adds after TaskbarCreated, returns that same handle.
HICON ProgramIcon() {
  Toolkit& toolkit = State();
  if (toolkit.programIcon) return toolkit.programIcon;
  const std::u16string file = platform::ProgramFileName();
  HICON icon = ::ExtractIconW(State().instance, Wide(file), 0);
  // ExtractIconW answers 1 for a file that is no program and null for one without icons.
  if (icon && icon != reinterpret_cast<HICON>(1)) {
    toolkit.programIcon = icon;
    toolkit.ownsProgramIcon = true;
  } else {
    // The stock icon is not owned, so ShutdownTray leaves it undestroyed.
    toolkit.programIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    toolkit.ownsProgramIcon = false;
  }
  return toolkit.programIcon;
}

// The shell tells icons apart by owner window plus uID, so each add, modify and delete is built
// here from the icon's number and its recorded owner.
NOTIFYICONDATAW Describe(int number, const TrayIcon& icon) {
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof data;
  data.hWnd = icon.owner;
  data.uID = static_cast<UINT>(number);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = ProgramIcon();
  // copy appends no terminator; the zero-initialised data supplies it.
  icon.tooltip.copy(reinterpret_cast<char16_t*>(data.szTip), kTooltipLength);
  return data;
}

}  // namespace

// wParam carries the uID set by Describe, that is, the icon number. Clicks on an unknown icon, or
// on one now owned by another window, are dropped.
void HandleTrayMessage(HWND owner, WPARAM wParam, LPARAM lParam) {
  const int number = static_cast<int>(wParam);
  auto found = Icons().find(number);
  if (found == Icons().end() || found->second.owner != owner) return;
  switch (LOWORD(lParam)) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      // A left double click arrives as up, double-click, up; the queue drops an event equal to the
      // last one still pending, so one unpolled double click gives one TrayEvent.
      QueueEvent(platform::TrayEvent, number);
      break;
    default:
      break;
  }
}

// The re-created tray has forgotten every icon, so each icon of this owner is added again with
// NIM_ADD.
void ShowTrayIconsAgain(HWND owner) {
  for (const auto& entry : Icons()) {
    if (entry.second.owner != owner) continue;
    NOTIFYICONDATAW data = Describe(entry.first, entry.second);
    ::Shell_NotifyIconW(NIM_ADD, &data);
  }
}

void RemoveTrayIconsOf(HWND owner) {
  for (auto entry = Icons().begin(); entry != Icons().end();) {
    if (entry->second.owner == owner) {
      NOTIFYICONDATAW data = Describe(entry->first, entry->second);
      ::Shell_NotifyIconW(NIM_DELETE, &data);
      // erase returns the following entry, which keeps the loop valid while removing.
      entry = Icons().erase(entry);
    } else {
      ++entry;
    }
  }
}

void ShutdownTray() {
  for (const auto& entry : Icons()) {
    NOTIFYICONDATAW data = Describe(entry.first, entry.second);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
  }
  Icons().clear();
  Toolkit& toolkit = State();
  if (toolkit.programIcon && toolkit.ownsProgramIcon) ::DestroyIcon(toolkit.programIcon);
  toolkit.programIcon = nullptr;
  toolkit.ownsProgramIcon = false;
}

}  // namespace platform::win32_backend

namespace platform {

bool HasNotificationArea() { return true; }

// A window number with no window is ignored. An icon held by another window is first deleted under
// its old owner, then added fresh. An icon already held by this window is modified, keeping its
// tooltip.
void AddTrayIcon(int icon, int ownerWindow) {
  const win32_backend::Window* owner = win32_backend::FindNumberedWindow(ownerWindow);
  if (!owner) return;
  auto& icons = win32_backend::Icons();
  auto found = icons.find(icon);
  if (found != icons.end() && found->second.owner != owner->handle) {
    RemoveTrayIcon(icon);
    found = icons.end();
  }
  const bool modify = found != icons.end();
  // A new entry starts with an empty tooltip.
  win32_backend::TrayIcon& entry = icons[icon];
  entry.owner = owner->handle;
  NOTIFYICONDATAW data = win32_backend::Describe(icon, entry);
  ::Shell_NotifyIconW(modify ? NIM_MODIFY : NIM_ADD, &data);
}

void SetTrayTooltip(int icon, const std::u16string& text) {
  auto found = win32_backend::Icons().find(icon);
  if (found == win32_backend::Icons().end()) return;
  found->second.tooltip = text.substr(0, win32_backend::kTooltipLength);
  NOTIFYICONDATAW data = win32_backend::Describe(icon, found->second);
  // Only the tip is sent, so the icon and callback message stay as they were.
  data.uFlags = NIF_TIP;
  ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void RemoveTrayIcon(int icon) {
  auto found = win32_backend::Icons().find(icon);
  if (found == win32_backend::Icons().end()) return;
  NOTIFYICONDATAW data = win32_backend::Describe(icon, found->second);
  ::Shell_NotifyIconW(NIM_DELETE, &data);
  win32_backend::Icons().erase(found);
}

}  // namespace platform
