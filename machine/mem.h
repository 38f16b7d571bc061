// mem: the emulated MZ-80's 64 KB address space.
//
// One flat array of 65,536 bytes, indexed by the 16-bit address; no banking, paging, mirroring
// or write protection. Regions by convention of the MZ-80:
//   0x0000-0x0FFF  monitor ROM image (copied in at start-up; writable like the rest)
//   0xD000-0xD3E7  video RAM: 1,000 character codes, 40 columns x 25 rows, row-major
//   0xE000-0xE003  8255 ports A, B, C and control (each also a memory cell)
//   0xE004-0xE007  8253 counters 0-2 and control word (each also a memory cell)
//
// The name has C linkage: the bus library is compiled apart and binds it by name at link time,
// and a processor loop written in C includes this header as it is.
//
// A processor loop writes MEMORY through the bus while the screen thread reads video RAM, so
// accesses that can meet across threads go through MEMORY_LOAD and MEMORY_STORE: relaxed atomic
// byte accesses, which compile to plain byte loads and stores. Code that runs before the screen
// thread starts (ROM copy, the first fill of video RAM) may use MEMORY directly. C has no view
// of the two: a C loop writes video RAM through the bus while another thread may read it.
#pragma once

#ifdef __cplusplus
#include <atomic>
#include <cstdint>

inline constexpr uint32_t MEMORY_SIZE = 0x10000;
inline constexpr uint32_t VRAM_BASE = 0xD000;
inline constexpr uint32_t VRAM_COLUMNS = 40;
inline constexpr uint32_t VRAM_ROWS = 25;
inline constexpr uint32_t VRAM_CELLS = VRAM_COLUMNS * VRAM_ROWS;  // 1,000

// Aligned so that video RAM (0xD000) can be scanned a machine word at a time.
extern "C" alignas(64) uint8_t MEMORY[MEMORY_SIZE];

inline uint8_t MEMORY_LOAD(uint32_t address) {
    return std::atomic_ref<uint8_t>(MEMORY[address & (MEMORY_SIZE - 1)])
        .load(std::memory_order_relaxed);
}

inline void MEMORY_STORE(uint32_t address, uint8_t value) {
    std::atomic_ref<uint8_t>(MEMORY[address & (MEMORY_SIZE - 1)])
        .store(value, std::memory_order_relaxed);
}

#else  // C: the same names and values, as constants of an enumeration.
#include <stdint.h>

enum {
    MEMORY_SIZE = 0x10000,
    VRAM_BASE = 0xD000,
    VRAM_COLUMNS = 40,
    VRAM_ROWS = 25,
    VRAM_CELLS = 1000
};

extern uint8_t MEMORY[MEMORY_SIZE];
#endif
