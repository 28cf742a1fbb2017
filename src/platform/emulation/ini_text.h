// The INI format as the Windows profile functions read and write it, on the bytes of
// a UTF-8 file: the one copy of these rules, followed by the Linux backend's profile
// functions on real files and by the scripted test platform's in-memory files. Kept
// apart from any file handling so the rules can be tested alone.
//
// A group line is "[name]" (blanks around the line and the name ignored); a key line
// is "key=value" inside a group, or a bare "key" with an empty value. Names match
// without regard to case; the first group and key of a name win.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::emulation {

// The value of key in group, blanks around it dropped and one pair of enclosing
// quotes (double or single) removed; nothing when the group or key is missing.
std::optional<std::u16string> FindIniValue(std::string_view content, std::u16string_view group,
                                           std::u16string_view key);

// True when key=value in group can be written so that reading it back finds this
// key in this group: no line break or NUL anywhere, no "]" in the group and no "="
// in the key, names that are not empty and have no blanks around them (the reader
// drops those), and a key that cannot be taken for a group line.
bool IniCanHold(std::u16string_view group, std::u16string_view key, std::u16string_view value);

// What GetPrivateProfileStringW leaves in a buffer of `size` characters for key in
// group of a file with this content (none: there is no file): the value as
// FindIniValue gives it, or else the fallback less its trailing blanks; cut to
// size - 1 characters and ended by a NUL. Returns the count before the NUL.
int ReadIniValue(std::optional<std::string_view> content, std::u16string_view group,
                 std::u16string_view key, std::u16string_view fallback, char16_t* buffer, int size);

// The content with key=value in group: an existing key keeps its line up to the "="
// and gets the new value there; a new key goes after the last non-blank line of its
// group; a missing group is added at the end. Every other byte stays as it was. New
// lines end like the file's first line, or with firstLineBreak when the file has no
// finished line yet (Windows writes "\r\n", a Linux file wants "\n").
std::string WithIniValue(std::string_view content, std::u16string_view group,
                         std::u16string_view key, std::u16string_view value,
                         std::string_view firstLineBreak);

}  // namespace platform::emulation
