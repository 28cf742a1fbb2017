// The message through which the notification area reports mouse actions on the tray
// icon to its owner window (WM_APP + 1). A test driver posts it to stand in for a click.
#pragma once

namespace platform::win32_backend {

constexpr unsigned kTrayCallbackMessage = 0x8000 + 1;

}  // namespace platform::win32_backend
