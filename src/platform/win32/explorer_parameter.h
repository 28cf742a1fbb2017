// The parameter text that makes Explorer open a folder with one file selected.
#pragma once

#include <string>

namespace platform::win32_backend {

// "/select," followed by the path in double quotes. Unquoted, Explorer splits the
// text at a comma in the path and selects the wrong item or none.
std::u16string ExplorerSelectParameter(const std::u16string& path);

}  // namespace platform::win32_backend
