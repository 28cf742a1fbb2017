// Reading a small file whole and replacing it so that no reader ever sees half of it.
#pragma once

#include <optional>
#include <string>

namespace platform::linux_backend {

// The file's bytes, or nothing when it cannot be read (missing, no access, or no
// regular file: a folder, a pipe, a device).
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes bytes to a temporary file in the target's folder, flushes it to the disk and
// renames it over the target, so a crash or a full disk leaves either the old or the
// new content and never a mix. A symbolic link is followed and its target replaced;
// an existing file keeps its permissions, a new one gets 0666 less the umask. An
// existing file that may not be written (read-only, immutable) is left alone. False,
// with the target untouched and no temporary file left, when any step fails.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace platform::linux_backend
