#include "platform/shared/low_memory.h"

#include <sys/mman.h>

#include <cstdint>

void* HostMapBelow4GiB(size_t bytes) {
#if defined(__x86_64__)
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT,
                   -1, 0);
#else
    // Without MAP_32BIT, ask for a low address and keep the mapping only if it is granted there.
    void* p = mmap(reinterpret_cast<void*>(uintptr_t{0x40000000}), bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#endif
    if (p == MAP_FAILED) return nullptr;
    if (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) + bytes > (uint64_t{1} << 32)) {
        munmap(p, bytes);
        return nullptr;
    }
    return p;
}

void HostUnmapBelow4GiB(void* memory, size_t bytes) {
    if (memory != nullptr) munmap(memory, bytes);
}
