// Plays one track and is the program's event loop meanwhile.
#pragma once

#include <string>

// Returns when the track has ended, is skipped, or cannot be opened; Quit and a
// close request end the process from inside.
void PlayLoop(const std::u16string& path);
