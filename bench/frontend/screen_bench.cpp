// UPDATE_SCRN against the memory operations it should stay close to: a frame without changes
// against a memcmp of the 1,000 video bytes (goal: within 5x), a redraw of all 1,000 cells
// against a memset of the 256,000-byte buffer (goal: within 3x), and against the bare 64,000
// relaxed 32-bit pixel stores that any such redraw has to make (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frontend/main.h"
#include "machine/mem.h"
#include "platform/fake/fake.h"

namespace {

void Setup() {
    fake::Reset();
    INITFRAMEBUFFER320X200();
    FG = 0xFFFFFFFF;
    BG = 0xFF0000FF;
    for (uint32_t i = 0; i < FONTROM_SIZE; ++i) FONTROM[i] = static_cast<uint8_t>(i * 37);
    for (uint32_t i = 0; i < VRAM_CELLS; ++i) MEMORY[VRAM_BASE + i] = static_cast<uint8_t>(i * 13);
    UPDATE_SCRN();
}

void UpdateNoChange(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        UPDATE_SCRN();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(UpdateNoChange);

void Memcmp1000(benchmark::State& state) {
    std::vector<uint8_t> a(1000, 7), b(1000, 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size()));
    }
}
BENCHMARK(Memcmp1000);

void UpdateAllCells(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < VRAM_CELLS; ++i) MEMORY[VRAM_BASE + i] ^= 1;  // every cell changes
        state.ResumeTiming();
        UPDATE_SCRN();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(UpdateAllCells);

void Memset256000(benchmark::State& state) {
    std::vector<uint8_t> buffer(256000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer.data());
        std::memset(buffer.data(), 0x5A, buffer.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Memset256000);

// The floor under any redraw that stores pixels one 32-bit word at a time: the same 64,000
// relaxed stores in the same cell order, with nothing else.
void PixelStoresOnly(benchmark::State& state) {
    Setup();
    uint32_t colour = 0;
    for (auto _ : state) {
        for (uint32_t cell = 0; cell < VRAM_CELLS; ++cell) {
            uint32_t row = FBINFO.Address + (cell / 40) * 8 * FBINFO.Pitch + (cell % 40) * 32;
            for (int r = 0; r < 8; ++r, row += FBINFO.Pitch)
                for (int k = 0; k < 8; ++k)
                    __atomic_store_n(reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(row)) + k, colour,
                                     __ATOMIC_RELAXED);
        }
        ++colour;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PixelStoresOnly);

}  // namespace

BENCHMARK_MAIN();
