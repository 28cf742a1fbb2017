// The uniform random source of the track pick.
#pragma once

#include <cstdint>

// An integer in 0..max inclusive, every value equally likely: a 32-bit value r is
// scaled to floor(r * (max + 1) / 2^32). Seeded at first use from platform::RandomSeed.
// A negative max gives 0.
std::int32_t Random(std::int32_t max);

// The next Random call seeds the generator afresh from platform::RandomSeed.
void ForgetRandomSeed();
