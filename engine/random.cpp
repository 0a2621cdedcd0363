/*
 * Shares one 32-bit seed: Randomize takes it from the steady clock, and each RandomInt call
 * advances it before scaling.
 */
#include "engine/random.h"

#include <chrono>

namespace {
std::uint32_t g_seed = 0;
}

std::int32_t RandSeed() {
    return static_cast<std::int32_t>(g_seed);
}

void SetRandSeed(std::int32_t seed) {
    g_seed = static_cast<std::uint32_t>(seed);
}

void Randomize() {
    // The high-resolution counter: runs started in the same millisecond get different seeds.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    g_seed = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::int32_t RandomInt(std::int32_t range) {
    // The seed advances even when range is 0 or less.
    g_seed = g_seed * 0x08088405u + 1u;
    if (range <= 0) return 0;
    // Takes the high 32 bits of seed times range: seed 0x80000000 with range 10 gives 5.
    return static_cast<std::int32_t>((std::uint64_t(g_seed) * std::uint32_t(range)) >> 32);
}
