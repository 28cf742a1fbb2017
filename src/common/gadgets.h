// The main window's number and its gadgets' numbers, which every event loop tells
// events apart by, and the page the site link opens. Numbers are global to the program.
#pragma once

constexpr int MainWindow = 0;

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

// The maker's web page that SiteLink shows and opens.
extern const char16_t SiteAddress[];
