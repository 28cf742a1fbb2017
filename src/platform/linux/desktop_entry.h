// XDG desktop entries for the programs that the current user's Run key starts at logon.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

// One argument of an Exec key, as the Desktop Entry Specification wants it written:
// in double quotes with ", `, $ and \ escaped, "%" doubled (it starts field codes),
// then the string escapes of the entry format (\\, \n, \t, \r) applied on top.
std::string ExecArgument(std::string_view argument);

// The words of a Run value's command as Windows reads them: a first word in double
// quotes runs to its closing quote, blanks included, and the words after it are split
// at blanks, double quotes grouping. A command that does not start with a quote is one
// word, blanks and all: older versions stored the program's path that way.
std::vector<std::string> CommandWords(std::string_view command);

// The text of an autostart entry named `name` that runs `command` (a Run value's
// command, read by CommandWords). Native bytes.
std::string AutostartEntryText(std::string_view name, std::string_view command);

}  // namespace platform::linux_backend
