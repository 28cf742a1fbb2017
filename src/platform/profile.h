// INI profile files, one call per access; nothing is cached between calls.
#pragma once

#include <string>

namespace platform {

// Copies the value of `key` in `group` of `file` into buffer (size characters,
// NUL-terminated, truncated to size - 1) or `fallback` when the file, group or key
// is missing. Group and key names match without regard to case; blanks around the
// value are dropped and one pair of enclosing quotes removed. Returns the number of
// characters copied, not counting the NUL.
int ReadProfileText(const std::u16string& group, const std::u16string& key,
                    const std::u16string& fallback, char16_t* buffer, int size,
                    const std::u16string& file);

// Writes key=value into group of file: an existing key is replaced where it stands,
// a new key is appended at the end of its group, group and file are created when
// missing, every other line is kept. An empty value writes the key with nothing after
// the "=". Returns true when the value was stored.
bool WriteProfileText(const std::u16string& group, const std::u16string& key,
                      const std::u16string& value, const std::u16string& file);

// The full path of the file that reads and writes of `file` reach now, as a user would
// look for it (a bare name is placed in the system's folder for settings files).
std::u16string ProfileFilePath(const std::u16string& file);

}  // namespace platform
