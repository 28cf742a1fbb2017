#include "dpi_scale.h"

#include <windows.h>

namespace win32 {

int ScaleByDpi(int value, int dpi) { return ::MulDiv(value, dpi, kBaseDpi); }

}  // namespace win32
