// Where the Linux backend keeps its files: the XDG base directories.
#pragma once

#include <string>

namespace platform::linux_backend {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (the XDG rule:
// a relative value is ignored). Native bytes, without a trailing '/'.
std::string ConfigHome();

// Creates the folder and every missing folder above it. True when it exists afterwards.
bool MakeFolders(const std::string& folder);

}  // namespace platform::linux_backend
