// Integers as plain decimal text: no leading zeros, no separators, "-" when negative.
#pragma once

#include <cstdint>
#include <string>

std::u16string DecimalText(std::int64_t value);
