#include "platform/random.h"

#include "platform/platform.h"

namespace {

uint32_t state[4] = {1, 2, 3, 4};

uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint32_t Next() {
    const uint32_t result = Rotl(state[1] * 5, 7) * 9;
    const uint32_t t = state[1] << 9;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = Rotl(state[3], 11);
    return result;
}

// splitmix64 spreads one seed over the whole state (which must not be all zero).
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void RandomSeed(uint64_t seed) {
    const uint64_t a = SplitMix(seed);
    const uint64_t b = SplitMix(seed);
    state[0] = static_cast<uint32_t>(a);
    state[1] = static_cast<uint32_t>(a >> 32);
    state[2] = static_cast<uint32_t>(b);
    state[3] = static_cast<uint32_t>(b >> 32);
    if ((state[0] | state[1] | state[2] | state[3]) == 0) state[0] = 1;
}

void Randomize() { RandomSeed(ClockEntropy()); }

uint32_t Random(uint32_t range) {
    if (range == 0) return 0;
    // Reject the top sliver of draws that would make some results likelier than others.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % range;
    uint32_t x;
    do x = Next();
    while (x >= limit);
    return x % range;
}
