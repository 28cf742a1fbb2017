// Sizes in 1/96 inch turned into pixels of the display.
#pragma once

namespace platform::win32_backend {

constexpr int kBaseDpi = 96;

// value * dpi / 96, rounded as MulDiv rounds: to the nearest, halves away from zero.
int ScaleByDpi(int value, int dpi);

}  // namespace platform::win32_backend
