// The DPI scaling of dpi_scale.h, as MulDiv does it.
#include "dpi_scale.h"

#include <windows.h>

namespace platform::win32_backend {

int ScaleByDpi(int value, int dpi) { return ::MulDiv(value, dpi, kBaseDpi); }

}  // namespace platform::win32_backend
