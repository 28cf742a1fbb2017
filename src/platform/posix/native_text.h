// File names and texts between the core's UTF-16 and Linux's bytes.
//
// Linux file names are byte strings that need not be valid UTF-8. A byte that is
// not part of a valid UTF-8 sequence becomes the lone surrogate U+DC00 + byte on the
// way in and turns back into that byte on the way out, so every name the listing
// hands out leads back to the same file.
#pragma once

#include <string>
#include <string_view>

namespace platform::native {

std::u16string FromNative(std::string_view bytes);
std::string ToNative(std::u16string_view text);

}  // namespace platform::native
