// The program-wide state: created by start-up, alive until the process ends.
#pragma once

#include <cstdint>
#include <string>

#include "common/path_list.h"

// The music folder; a folder from the folder prompt ends in a separator.
extern std::u16string BaseDir;
// Start the program at the user's logon: 0 or 1.
extern std::int8_t AutoStart;
// The accepted extensions, searched as one text: "M4A:MP3:OGG:WMA".
extern std::u16string ExtensionList;
// The running program's own file path.
extern std::u16string ProgramPath;
// Every accepted file found by the scan, full paths in discovery order.
extern PathList TrackList;
extern std::int32_t TrackCount;
// The track handed to the play loop.
extern std::u16string CurrentTrack;
