// The main window: its number, its gadgets and RepaintWindow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int MainWindow = 0;

// Gadget numbers of the main window. Numbers are global to the program.
constexpr int ConfigButton = 0;
constexpr int TrackText = 1;
constexpr int SkipButton = 2;
constexpr int QuitButton = 3;
constexpr int PauseButton = 4;
constexpr int SiteLink = 5;
constexpr int VersionText = 6;
constexpr int SeekBar = 7;
constexpr int ElapsedText = 8;
constexpr int LengthText = 9;

// The gear wheel of ConfigButton: a complete 20 x 20, 24-bit BMP file image,
// computed at compile time into the program's constant data.
extern const std::array<std::uint8_t, 1254> ConfigImage;

// The maker's web page that SiteLink shows and opens.
extern const char16_t SiteAddress[];

// Opens the main window and creates its gadgets. False only when the window
// itself cannot be opened.
bool BuildMainWindow();

// Invalidates the whole window and repaints it with its gadgets at once. Returns 0.
int RepaintWindow(int window);
