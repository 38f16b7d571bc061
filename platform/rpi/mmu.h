// mmu: the identity map and the data cache maintenance that the devices need.
//
// One first-level table of 1 MiB sections (short descriptors) maps every address to itself:
//   0 to the ARM memory size   RAM: normal memory, write-back write-allocate cacheable
//   up to 0x3EFFFFFF           the VideoCore's RAM: normal non-cacheable, never executed
//   0x3F000000-0x40FFFFFF      SoC and ARM local peripherals: shareable device memory, never
//                              executed
//   everything else            unmapped (a fault)
// The ARM memory size comes from the mailbox; until then only the kernel's own sections are
// cacheable. The GPU's buffers (the framebuffer) lie in its non-cacheable share; messages in
// cached RAM (the mailbox's) are cleaned and invalidated around each use.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" void MmuEnable();  // called once from the entry code, before any C++ runs

// Makes the sections in [0, size) cacheable; called once, with the ARM memory size.
void MmuMapArmMemory(uint32_t size);
// Makes the sections covering [base, base + size) normal non-cacheable memory (for a GPU buffer
// found in ARM memory; a no-op for one in the GPU's own).
void MmuMapUncached(uint32_t base, uint32_t size);

void CacheClean(const void* start, size_t size);       // write dirty lines back to memory
void CacheInvalidate(const void* start, size_t size);  // drop lines; the next read goes to memory
