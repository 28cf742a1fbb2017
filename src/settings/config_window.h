// The configuration window: music folder and autostart flag.
#pragma once

constexpr int ConfigWindowNumber = 20;

constexpr int PathLabel = 21;
constexpr int PathField = 22;
constexpr int BrowseButton = 23;
constexpr int AutostartBox = 24;
constexpr int AutostartLabel = 25;
constexpr int OkButton = 26;
constexpr int CancelButton = 27;

// Opens the window and runs its own event loop until Ok or Cancel. Returns 0.
int ConfigWindow();
