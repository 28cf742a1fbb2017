// The gadget font: the system's message font, or the default GUI font without it.
#include <windows.h>

#include "toolkit_state.h"

namespace platform::win32_backend {

void CreateFonts() {
  Toolkit& toolkit = State();
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    LOGFONTW face = metrics.lfMessageFont;
    // A DPI-aware process is handed the metrics for the display's DPI already; an
    // unaware one gets them for 96 DPI and has to scale them itself.
    if (!::IsProcessDPIAware()) face.lfHeight = ::MulDiv(face.lfHeight, toolkit.dpiY, 96);
    toolkit.font = ::CreateFontIndirectW(&face);
  }
  toolkit.ownsFont = toolkit.font != nullptr;
  if (!toolkit.font) toolkit.font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void DeleteFonts() {
  Toolkit& toolkit = State();
  if (toolkit.font && toolkit.ownsFont) ::DeleteObject(toolkit.font);
  toolkit.font = nullptr;
  toolkit.ownsFont = false;
}

}  // namespace platform::win32_backend
