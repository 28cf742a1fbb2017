// The main window: its gadgets, created once at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/gadgets.h"

// The gear wheel of ConfigButton: a complete 20 x 20, 24-bit BMP file image,
// computed at compile time into the program's constant data.
extern const std::array<std::uint8_t, 1254> ConfigImage;

// Opens the main window and creates its gadgets. False only when the window
// itself cannot be opened.
bool BuildMainWindow();
