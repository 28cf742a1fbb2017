// A file:// URI for a native path, as the desktop's file managers and media players
// take it.
#pragma once

#include <QString>

#include <string>

namespace platform::linux_backend {

// "file://" and the absolute path, each byte outside the unreserved characters and
// "/" percent-encoded, so that a name that is not UTF-8 still names its file. A
// relative path is taken from the current folder.
QString FileUri(const std::string& nativePath);

}  // namespace platform::linux_backend
