// Names that Windows compares without regard to case (INI groups and keys, registry
// keys and values), compared the same way here.
#pragma once

#include <string_view>

namespace platform::emulation {

// True when a and b are equal after Unicode case folding of each character.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace platform::emulation
