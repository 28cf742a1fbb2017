// The folder-choosing dialog shared by start-up and the configuration window.
#pragma once

#include <string>

// Returns the chosen folder's full path ending in a separator, or "" on cancel.
std::u16string FolderRequester(const std::u16string& prompt, const std::u16string& initialFolder);
