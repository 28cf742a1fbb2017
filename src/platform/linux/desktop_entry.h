// XDG desktop entries for the programs that the current user's Run key starts at logon.
#pragma once

#include <string>
#include <string_view>

namespace platform::linux_backend {

// One argument of an Exec key, as the Desktop Entry Specification wants it written:
// in double quotes with ", `, $ and \ escaped, "%" doubled (it starts field codes),
// then the string escapes of the entry format (\\, \n, \t, \r) applied on top.
std::string ExecArgument(std::string_view argument);

// The text of an autostart entry named `name` that starts `program` (a path, run as
// it is, spaces and all). Native bytes.
std::string AutostartEntryText(std::string_view name, std::string_view program);

}  // namespace platform::linux_backend
