/*
 * Supplies what newlib and the C++ run time call into: static constructors, a break-based heap for
 * malloc, do-nothing atexit, fatal exit, abort and pure-virtual handlers, and global new and
 * delete built on malloc. Every fatal path logs one line and halts the core. HeapSetLimit may move
 * the heap's ceiling at any time, and _sbrk checks each request against its current value.
 */
#include "platform/rpi/runtime.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/rpi/uart.h"

extern "C" {
extern uint8_t __heap_start[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
}

namespace {

uintptr_t heapEnd = 0;                   // current break; 0 until the first call
uintptr_t heapLimit = 0x08000000;        // 128 MiB

}  // namespace

void RunConstructors() {
    // Calls each entry once, in array order, from start up to but not including end.
    for (auto** constructor = __init_array_start; constructor != __init_array_end; ++constructor) {
        (*constructor)();
    }
}

void HeapSetLimit(uint32_t end) { heapLimit = end; }

void Halt() {
    for (;;) asm volatile("wfi");
}

extern "C" {

void* __dso_handle = nullptr;

int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

void __cxa_pure_virtual() {
    KernelLog("pure virtual function called");
    Halt();
}

void* _sbrk(ptrdiff_t increment) {
    if (heapEnd == 0) heapEnd = reinterpret_cast<uintptr_t>(__heap_start);
    const uintptr_t previous = heapEnd;
    // Shrinking fails when the break would go below __heap_start. Growing fails when the break is
    // already past a lowered limit or the room left is too small; comparing the room avoids
    // overflow in previous + increment. Example: limit 0x08000000, break 0x07FFF000 and increment
    // 0x2000 leave room 0x1000, so the result is ENOMEM and (void*)-1.
    if (increment < 0 ? previous - reinterpret_cast<uintptr_t>(__heap_start) <
                            static_cast<uintptr_t>(-increment)
                      : previous > heapLimit ||
                            heapLimit - previous < static_cast<uintptr_t>(increment)) {
        errno = ENOMEM;
        return reinterpret_cast<void*>(-1);
    }
    heapEnd = previous + increment;
    return reinterpret_cast<void*>(previous);
}

void _exit(int) {
    KernelLog("exit called");
    Halt();
}

void abort() {
    KernelLog("abort called");
    Halt();
}

}  // extern "C"

// The kernel has no exceptions: running out of memory in a plain new is fatal and says so.
void* operator new(size_t size) {
    // A zero-byte request still gets its own non-null block.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        KernelLog("out of memory");
        Halt();
    }
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
// Unlike the plain form, these return nullptr on failure instead of halting.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
