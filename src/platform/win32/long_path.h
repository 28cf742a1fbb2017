// Paths of MAX_PATH (260) characters and more. The Win32 file functions refuse them
// unless the program declares longPathAware in its manifest and the system's long-path
// policy is on (Windows 10 1607 and later, off by default), or the path carries the
// \\?\ prefix. That prefix also turns off the system's own clean-up of the path, so the
// path must first be absolute, with backslashes only and no "." or ".." parts. See
// "Naming Files, Paths, and Namespaces", "Maximum Path Length Limitation", in the
// Windows documentation. Wine opens paths of any length, so its runs never show this.
#pragma once

#include <string>

namespace platform::win32_backend {

// The \\?\ form of an absolute path of MAX_PATH characters or more, '/' turned into
// '\': "\\?\C:\..." for a drive path, "\\?\UNC\server\share\..." for a UNC path. A
// shorter path, one with the \\?\ or \\.\ prefix already and one that is not absolute
// (nothing the prefix could go on) come back as they are.
std::u16string ExtendedLengthPath(const std::u16string& path);

// A path the file functions take however long it is: a path of MAX_PATH characters or
// more is made full by GetFullPathNameW (which resolves a relative path, "." and ".."
// and turns '/' into '\', as the system does for a short path) and then given the
// prefix; anything shorter comes back as it is.
std::u16string LongPathForm(const std::u16string& path);

// The path without the \\?\ prefix that ExtendedLengthPath puts on, for a caller that
// cannot take it (MCI). Other paths come back as they are.
std::u16string WithoutExtendedPrefix(const std::u16string& path);

}  // namespace platform::win32_backend
