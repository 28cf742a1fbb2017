// Shell services: special folders, the program's own file, showing files and addresses.
#pragma once

#include <string>

namespace platform {

// The file-system path of a shell special folder (13: the user's music folder),
// with or without a trailing separator, or "" when it cannot be found.
std::u16string SpecialFolderLocation(int folder);

// The full path of the running program file, however long.
std::u16string ProgramFileName();

// Shows the file selected in the system's file manager, started without waiting for
// it, with workingFolder as its working folder (none when empty). False when nothing
// could be started.
bool ShowFileInFolder(const std::u16string& path, const std::u16string& workingFolder);

// Opens a web address with the user's default handler, without waiting for it.
bool OpenAddress(const std::u16string& address);

}  // namespace platform
