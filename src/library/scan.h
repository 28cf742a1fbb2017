// The one recursive walk of the music folder that fills TrackList.
#pragma once

#include <string>

// Walks folder and every subfolder depth-first, appending each accepted file's full
// path to TrackList. `listing` is the listing number of this level (10 at the top).
// Returns 0.
int ScanFolder(const std::u16string& folder, int listing);
