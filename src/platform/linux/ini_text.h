// The INI format as the Windows profile functions read and write it, on the bytes of
// a UTF-8 file. Kept apart from the file handling so the rules can be tested alone.
//
// A group line is "[name]" (blanks around the line and the name ignored); a key line
// is "key=value" inside a group, or a bare "key" with an empty value. Names match
// without regard to case; the first group and key of a name win.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::linux_backend {

// The value of key in group, blanks around it dropped and one pair of enclosing
// quotes (double or single) removed; nothing when the group or key is missing.
std::optional<std::u16string> FindIniValue(std::string_view content, std::u16string_view group,
                                           std::u16string_view key);

// True when key=value in group can be written so that reading it back finds this
// key in this group: no line break or NUL anywhere, no "]" in the group and no "="
// in the key, names that are not empty and have no blanks around them (the reader
// drops those), and a key that cannot be taken for a group line.
bool IniCanHold(std::u16string_view group, std::u16string_view key, std::u16string_view value);

// The content with key=value in group: an existing key keeps its line up to the "="
// and gets the new value there; a new key goes after the last non-blank line of its
// group; a missing group is added at the end. Every other byte stays as it was. New
// lines end like the file's first line ("\n" for a file without one).
std::string WithIniValue(std::string_view content, std::u16string_view group,
                         std::u16string_view key, std::u16string_view value);

}  // namespace platform::linux_backend
