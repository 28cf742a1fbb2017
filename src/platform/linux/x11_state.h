// What the X server says where Qt keeps no current answer of its own: whether a
// notification area owns the screen's tray now. Answers false when the program does
// not run on X11.
#pragma once

namespace platform::linux_backend {

// Whether an XEmbed tray manager owns the tray selection of the display's default screen.
bool XEmbedTrayPresent();

}  // namespace platform::linux_backend
