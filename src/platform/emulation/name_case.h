// Names that Windows compares without regard to case (INI groups and keys, registry
// keys and values), compared the same way here.
#pragma once

#include <string>
#include <string_view>

namespace platform::emulation {

// True when a and b are equal after Unicode case folding of each character.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

// The text with each character case-folded: equal for exactly the names
// SameTextIgnoringCase takes for the same, so it can key a map.
std::u16string FoldedCase(std::u16string_view text);

}  // namespace platform::emulation
