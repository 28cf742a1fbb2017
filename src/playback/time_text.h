#pragma once

#include <cstdint>
#include <string>

// Milliseconds as hours:minutes:seconds, two digits a field at least.
std::u16string TimeText(std::int32_t milliseconds);
