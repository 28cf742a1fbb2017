// PCG32 (permuted congruential generator, XSH RR variant): 64 bits of state and
// uniform 32-bit outputs in a few lines, the same on every platform and compiler.
#include "app/random_pick.h"

#include "platform/system.h"

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;  // odd, as PCG requires

bool seeded = false;
std::uint64_t state = 0;

void Step() { state = state * kMultiplier + kIncrement; }

std::uint32_t Next() {
  if (!seeded) {
    // PCG's own seeding: one step from zero, add the seed, one more step.
    state = 0;
    Step();
    state += platform::RandomSeed();
    Step();
    seeded = true;
  }
  std::uint64_t old = state;
  Step();
  std::uint32_t xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
  std::uint32_t rotation = static_cast<std::uint32_t>(old >> 59);
  return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

}  // namespace

std::int32_t Random(std::int32_t max) {
  if (max < 0) return 0;
  // floor(r * (max + 1) / 2^32) on 64 bits: exact for every 32-bit max.
  std::uint64_t range = static_cast<std::uint64_t>(max) + 1;
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(Next()) * range) >> 32);
}

void ForgetRandomSeed() { seeded = false; }
