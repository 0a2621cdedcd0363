// The process-wide random generator scripts see: a 32-bit linear congruential generator whose
// seed RND_SEED reads and sets, so a seeded script repeats its numbers exactly.
#pragma once

#include <cstdint>

std::int32_t RandSeed();
void SetRandSeed(std::int32_t seed);
// Seeds the generator from the clock.
void Randomize();
// A number from 0 to range - 1 (0 when range is 0 or less); advances the seed.
std::int32_t RandomInt(std::int32_t range);
