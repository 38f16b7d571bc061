#include "platform/rpi/mmu.h"

extern "C" uint32_t __page_table[4096];

namespace {

constexpr uint32_t SECTION = 0x2;
constexpr uint32_t B = 1u << 2;
constexpr uint32_t C = 1u << 3;
constexpr uint32_t XN = 1u << 4;
constexpr uint32_t AP_FULL = 3u << 10;  // read/write at every level
constexpr uint32_t TEX1 = 1u << 12;

constexpr uint32_t NORMAL_CACHED = SECTION | AP_FULL | TEX1 | C | B;  // write-back, write-allocate
constexpr uint32_t NORMAL_UNCACHED = SECTION | AP_FULL | TEX1;
constexpr uint32_t DEVICE = SECTION | AP_FULL | B | XN;  // shareable device

constexpr uint32_t RAM_END = 0x3F000000;
constexpr uint32_t PERIPHERALS_END = 0x41000000;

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
    for (uint32_t i = 0; i < 4096; ++i) {
        const uint32_t base = i << 20;
        uint32_t entry = 0;
        if (base < RAM_END) entry = base | NORMAL_CACHED;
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

    uint32_t sctlr;
    asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(sctlr));
    sctlr &= ~((1u << 1) | (1u << 13) | (1u << 28) | (1u << 29));  // no alignment check, low
                                                                    // vectors, no TEX remap/AF
    sctlr |= (1u << 0) | (1u << 2) | (1u << 11) | (1u << 12);      // MMU, D, branch pred., I
    asm volatile("mcr p15, 0, %0, c1, c0, 0" ::"r"(sctlr) : "memory");
    Isb();
}

void MmuMapUncached(uint32_t base, uint32_t size) {
    if (size == 0) return;
    const uint32_t first = base >> 20;
    const uint32_t last = (base + size - 1) >> 20;
    // Whatever the caches hold of the region goes back to memory before it turns uncached.
    CacheClean(reinterpret_cast<const void*>(first << 20), (last - first + 1) << 20);
    CacheInvalidate(reinterpret_cast<const void*>(first << 20), (last - first + 1) << 20);
    for (uint32_t i = first; i <= last && i < RAM_END >> 20; ++i) {
        __page_table[i] = (i << 20) | NORMAL_UNCACHED;
    }
    CacheClean(&__page_table[first], (last - first + 1) * 4);
    InvalidateTlb();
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
