// The folder listing of files.h under a name of its own, so that the scripted platform
// of the core tests can stand in front of platform::ListFolder and still list real
// folders.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace platform::native {

// platform::ListFolder's whole work, with its contract.
bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>& entries);

}  // namespace platform::native
