#include "platform/rpi/mmu.h"

extern "C" uint32_t __page_table[4096];
extern "C" uint8_t __heap_start[];  // the kernel's image, stacks and page table end here

namespace {

constexpr uint32_t SECTION = 0x2;
constexpr uint32_t B = 1u << 2;
constexpr uint32_t C = 1u << 3;
constexpr uint32_t XN = 1u << 4;
constexpr uint32_t AP_FULL = 3u << 10;  // read/write at every level
constexpr uint32_t TEX1 = 1u << 12;

constexpr uint32_t NORMAL_CACHED = SECTION | AP_FULL | TEX1 | C | B;  // write-back, write-allocate
// Never executed either: nothing runs from memory the GPU shares, and without XN the core
// may fetch from it speculatively.
constexpr uint32_t NORMAL_UNCACHED = SECTION | AP_FULL | TEX1 | XN;
constexpr uint32_t DEVICE = SECTION | AP_FULL | B | XN;  // shareable device

constexpr uint32_t RAM_END = 0x3F000000;
constexpr uint32_t PERIPHERALS_END = 0x41000000;

// Sections up to the end of the kernel's own memory: cacheable from the start.
uint32_t KernelSections() { return (reinterpret_cast<uint32_t>(__heap_start) + 0xFFFFF) >> 20; }

inline void Dsb() { asm volatile("dsb" ::: "memory"); }
inline void Isb() { asm volatile("isb" ::: "memory"); }

uint32_t LineSize() {
    uint32_t ctr;
    asm volatile("mrc p15, 0, %0, c0, c0, 1" : "=r"(ctr));
    return 4u << ((ctr >> 16) & 0xF);  // DminLine: log2 of words
}

// Invalidates the data and unified caches by set and way, level by level.
void InvalidateDataCaches() {
    uint32_t clidr;
    asm volatile("mrc p15, 1, %0, c0, c0, 1" : "=r"(clidr));
    const uint32_t levels = (clidr >> 24) & 7;
    for (uint32_t level = 0; level < levels; ++level) {
        if (((clidr >> (3 * level)) & 7) < 2) continue;  // no data cache at this level
        asm volatile("mcr p15, 2, %0, c0, c0, 0" ::"r"(level << 1));
        Isb();
        uint32_t ccsidr;
        asm volatile("mrc p15, 1, %0, c0, c0, 0" : "=r"(ccsidr));
        const uint32_t lineShift = (ccsidr & 7) + 4;
        const uint32_t maxWay = (ccsidr >> 3) & 0x3FF;
        const uint32_t maxSet = (ccsidr >> 13) & 0x7FFF;
        const uint32_t wayShift = maxWay == 0 ? 0 : static_cast<uint32_t>(__builtin_clz(maxWay));
        for (uint32_t way = 0; way <= maxWay; ++way) {
            for (uint32_t set = 0; set <= maxSet; ++set) {
                const uint32_t operand = (way << wayShift) | (set << lineShift) | (level << 1);
                asm volatile("mcr p15, 0, %0, c7, c6, 2" ::"r"(operand));
            }
        }
    }
    Dsb();
}

void InvalidateTlb() {
    asm volatile("mcr p15, 0, %0, c8, c7, 0" ::"r"(0));  // TLBIALL
    asm volatile("mcr p15, 0, %0, c7, c5, 6" ::"r"(0));  // BPIALL
    Dsb();
    Isb();
}

}  // namespace

extern "C" void MmuEnable() {
    // Where the ARM's share of RAM ends is known only once the mailbox answers: until
    // MmuMapArmMemory, only the kernel's own sections are cacheable.
    const uint32_t kernelSections = KernelSections();
    for (uint32_t i = 0; i < 4096; ++i) {
        const uint32_t base = i << 20;
        uint32_t entry = 0;
        if (i < kernelSections) entry = base | NORMAL_CACHED;
        else if (base < RAM_END) entry = base | NORMAL_UNCACHED;
        else if (base < PERIPHERALS_END) entry = base | DEVICE;
        __page_table[i] = entry;
    }
    Dsb();

    asm volatile("mcr p15, 0, %0, c7, c5, 0" ::"r"(0));  // ICIALLU
    InvalidateDataCaches();
    InvalidateTlb();

    // Table walks are non-cacheable (TTBR0 attributes 0): changes to the table are cleaned to
    // memory before the TLB is told.
    asm volatile("mcr p15, 0, %0, c2, c0, 2" ::"r"(0));  // TTBCR: TTBR0 only, short descriptors
    asm volatile("mcr p15, 0, %0, c2, c0, 0" ::"r"(reinterpret_cast<uint32_t>(__page_table)));
    asm volatile("mcr p15, 0, %0, c3, c0, 0" ::"r"(0x55555555));  // every domain: client
    Isb();

    // The caches go on with the core's SMP bit as the Pi firmware's boot stub left it: set
    // (ACTLR.SMP on the Cortex-A7, CPUECTLR.SMPEN on the A53), as it must be before the data
    // cache is enabled. It is not written here: from the Non-secure modes the firmware enters
    // in, the write is not ours to make. (QEMU does not model it.)
    uint32_t sctlr;
    asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(sctlr));
    sctlr &= ~((1u << 1) | (1u << 13) | (1u << 28) | (1u << 29));  // no alignment check, low
                                                                    // vectors, no TEX remap/AF
    sctlr |= (1u << 0) | (1u << 2) | (1u << 11) | (1u << 12);      // MMU, D, branch pred., I
    asm volatile("mcr p15, 0, %0, c1, c0, 0" ::"r"(sctlr) : "memory");
    Isb();
}

void MmuMapArmMemory(uint32_t size) {
    const uint32_t end = (size < RAM_END ? size : RAM_END) >> 20;  // whole sections only
    const uint32_t first = KernelSections();
    if (end <= first) return;
    // Never cacheable until now, so no cache line can hold any of it: no maintenance needed.
    for (uint32_t i = first; i < end; ++i) __page_table[i] = (i << 20) | NORMAL_CACHED;
    CacheClean(&__page_table[first], (end - first) * 4);
    InvalidateTlb();
}

void MmuMapUncached(uint32_t base, uint32_t size) {
    if (size == 0 || base >= RAM_END) return;
    const uint32_t first = base >> 20;
    const uint64_t end = (uint64_t{base} + size - 1) >> 20;  // a size from the firmware may wrap
    const uint32_t last = end < RAM_END >> 20 ? static_cast<uint32_t>(end) : (RAM_END >> 20) - 1;
    uint32_t changedFirst = 4096, changedLast = 0;
    for (uint32_t i = first; i <= last; ++i) {
        const uint32_t entry = (i << 20) | NORMAL_UNCACHED;
        if (__page_table[i] == entry) continue;
        __page_table[i] = entry;
        if (changedFirst == 4096) changedFirst = i;
        changedLast = i;
    }
    if (changedFirst == 4096) return;  // uncached already (the buffer is in the GPU's memory)
    CacheClean(&__page_table[changedFirst], (changedLast - changedFirst + 1) * 4);
    InvalidateTlb();
    // Only now, with no new lines allocated through the old mapping, write back and drop what
    // the caches hold of the sections.
    CacheInvalidate(reinterpret_cast<const void*>(changedFirst << 20),
                    (changedLast - changedFirst + 1) << 20);
}

void CacheClean(const void* start, size_t size) {
    const uint32_t line = LineSize();
    uint32_t address = reinterpret_cast<uint32_t>(start) & ~(line - 1);
    const uint32_t end = reinterpret_cast<uint32_t>(start) + size;
    Dsb();
    for (; address < end; address += line) {
        asm volatile("mcr p15, 0, %0, c7, c10, 1" ::"r"(address) : "memory");  // DCCMVAC
    }
    Dsb();
}

void CacheInvalidate(const void* start, size_t size) {
    const uint32_t line = LineSize();
    uint32_t address = reinterpret_cast<uint32_t>(start) & ~(line - 1);
    const uint32_t end = reinterpret_cast<uint32_t>(start) + size;
    // Clean+invalidate: a partial line at either end may share its line with live data.
    for (; address < end; address += line) {
        asm volatile("mcr p15, 0, %0, c7, c14, 1" ::"r"(address) : "memory");  // DCCIMVAC
    }
    Dsb();
}
