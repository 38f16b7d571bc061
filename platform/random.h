// The pseudo-random generator: a small generator (xoshiro128**) seeded from the platform's clock.
// Not thread-safe: Corvane draws from one thread.
#pragma once
#include <cstdint>

void Randomize();                 // seeds from ClockEntropy()
void RandomSeed(uint64_t seed);   // a fixed seed, for repeatable runs
uint32_t Random(uint32_t range);  // 0 to range - 1, each equally likely; 0 when range is 0
