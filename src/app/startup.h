// The program's start: settings, folder, window, scan, then the endless pick.
#pragma once

#include <string>

// Start-up: reads the settings, asks for a folder when none is stored, builds the
// main window, scans, then plays random tracks for as long as the program runs.
[[noreturn]] void StartProgram();

// The path of a shell special folder with a trailing separator, or "".
std::u16string SpecialFolderPath(int folder);

// Whether the folder can be listed now: false when it is missing, not mounted yet or
// refused, true for a folder that exists, empty or not.
bool FolderCanBeListed(const std::u16string& folder);
