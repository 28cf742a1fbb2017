/*
 * Program-wide globals: the scan fills TrackList before start-up sets TrackCount from its size.
 */
#include "common/program_state.h"

std::u16string BaseDir;
std::int8_t AutoStart = 0;
std::u16string ExtensionList;
std::u16string ProgramPath;
PathList TrackList;
std::int32_t TrackCount = 0;
std::u16string CurrentTrack;
