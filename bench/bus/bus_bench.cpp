// The bus against plain MEMORY accesses over the same addresses. Goals: ordinary addresses
// within 1.15x of the plain access, device addresses within 3x.
//
// Every access goes through the same precomputed address array, and each result passes through
// DoNotOptimize (each store is followed by ClobberMemory), so neither side is vectorised, hoisted
// or dropped. The bus is a separately compiled module and is always reached by a call; the
// PlainCall variants pay that same call around a bare MEMORY[a] access, which isolates what the
// bus's decode costs, while the PlainLoop variants show the bare access with no call at all.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bus/Brisel.h"
#include "machine/mem.h"
#include "machine/pit8253.h"

namespace {

constexpr size_t COUNT = 4096;

std::vector<int32_t> OrdinaryAddresses() {
    std::mt19937 random(12345);
    std::vector<int32_t> out;
    while (out.size() < COUNT) {
        const int32_t a = int32_t(random() & 0xFFFF);
        if ((a & 0xFFF0) != 0xE000) out.push_back(a);
    }
    return out;
}

std::vector<int32_t> DeviceAddresses(uint32_t last) {
    std::mt19937 random(54321);
    std::vector<int32_t> out;
    while (out.size() < COUNT) out.push_back(int32_t(0xE000 + random() % (last - 0xE000 + 1)));
    return out;
}

std::vector<int32_t> Values() {
    std::mt19937 random(777);
    std::vector<int32_t> out;
    while (out.size() < COUNT) out.push_back(int32_t(random() & 0xFF));
    return out;
}

void ArmCounters() {
    for (TPitChannel& ch : PIT) {
        ch.RL = 3;
        ch.Toggle = 2;
        ch.OL = 0x1234;
    }
}

[[gnu::noinline]] uint16_t PlainRead(int32_t a) { return MEMORY[a]; }
[[gnu::noinline]] void PlainWrite(int32_t a, int32_t v) { MEMORY[a] = uint8_t(v); }

template <class Access>
void Run(benchmark::State& state, const std::vector<int32_t>& addresses, Access access) {
    for (auto _ : state) {
        for (int32_t a : addresses) access(a);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(addresses.size()));
}

template <class Access>
void RunWrite(benchmark::State& state, const std::vector<int32_t>& addresses, Access access) {
    const std::vector<int32_t> v = Values();
    for (auto _ : state) {
        for (size_t i = 0; i < addresses.size(); ++i) {
            access(addresses[i], v[i]);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(addresses.size()));
}

void Read_PlainLoop_Ordinary(benchmark::State& state) {
    Run(state, OrdinaryAddresses(), [](int32_t a) {
        // Through a local: DoNotOptimize(MEMORY[a]) may take the memory operand and load nothing.
        uint16_t value = MEMORY[a];
        benchmark::DoNotOptimize(value);
    });
}
void Read_PlainCall_Ordinary(benchmark::State& state) {
    Run(state, OrdinaryAddresses(), [](int32_t a) { benchmark::DoNotOptimize(PlainRead(a)); });
}
void Read_Bus_Ordinary(benchmark::State& state) {
    Run(state, OrdinaryAddresses(), [](int32_t a) { benchmark::DoNotOptimize(Z80_RDMEM(a)); });
}
void Read_PlainCall_Device(benchmark::State& state) {
    Run(state, DeviceAddresses(0xE00F),
        [](int32_t a) { benchmark::DoNotOptimize(PlainRead(a)); });
}
void Read_Bus_Device(benchmark::State& state) {
    ArmCounters();
    Run(state, DeviceAddresses(0xE00F),
        [](int32_t a) { benchmark::DoNotOptimize(Z80_RDMEM(a)); });
}

void Write_PlainLoop_Ordinary(benchmark::State& state) {
    RunWrite(state, OrdinaryAddresses(), [](int32_t a, int32_t v) { MEMORY[a] = uint8_t(v); });
}
void Write_PlainCall_Ordinary(benchmark::State& state) {
    RunWrite(state, OrdinaryAddresses(), [](int32_t a, int32_t v) { PlainWrite(a, v); });
}
void Write_Bus_Ordinary(benchmark::State& state) {
    RunWrite(state, OrdinaryAddresses(), [](int32_t a, int32_t v) { Z80_WRMEM(a, v); });
}
void Write_PlainCall_Device(benchmark::State& state) {
    RunWrite(state, DeviceAddresses(0xE007), [](int32_t a, int32_t v) { PlainWrite(a, v); });
}
void Write_Bus_Device(benchmark::State& state) {
    ArmCounters();
    RunWrite(state, DeviceAddresses(0xE007), [](int32_t a, int32_t v) { Z80_WRMEM(a, v); });
}

BENCHMARK(Read_PlainLoop_Ordinary);
BENCHMARK(Read_PlainCall_Ordinary);
BENCHMARK(Read_Bus_Ordinary);
BENCHMARK(Read_PlainCall_Device);
BENCHMARK(Read_Bus_Device);
BENCHMARK(Write_PlainLoop_Ordinary);
BENCHMARK(Write_PlainCall_Ordinary);
BENCHMARK(Write_Bus_Ordinary);
BENCHMARK(Write_PlainCall_Device);
BENCHMARK(Write_Bus_Device);

}  // namespace

BENCHMARK_MAIN();
