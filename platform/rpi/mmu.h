// mmu: the identity map and the data cache maintenance that the devices need.
//
// One first-level table of 1 MiB sections (short descriptors) maps every address to itself:
//   0x00000000-0x3EFFFFFF  RAM: normal memory, write-back write-allocate cacheable
//   0x3F000000-0x40FFFFFF  SoC and ARM local peripherals: shareable device memory, never executed
//   everything else        unmapped (a fault)
// Buffers that the GPU reads or writes behind the caches are either remapped non-cacheable
// (the framebuffer) or cleaned and invalidated around each use (mailbox messages).
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" void MmuEnable();  // called once from the entry code, before any C++ runs

// Makes the sections covering [base, base + size) normal non-cacheable memory.
void MmuMapUncached(uint32_t base, uint32_t size);

void CacheClean(const void* start, size_t size);       // write dirty lines back to memory
void CacheInvalidate(const void* start, size_t size);  // drop lines; the next read goes to memory
