// Upper-casing for texts whose meaning is plain ASCII: the extension list and the
// registry's root names. Everything outside a to z stays as it is.
#pragma once

#include <string>

std::u16string UpperAscii(std::u16string text);
