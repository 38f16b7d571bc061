// runtime: what the C and C++ run time need from a kernel without an operating system.
//
// The heap grows from the end of the kernel's memory (after .bss, the boot stacks and the page
// table) up to a limit: at first 128 MiB, then the ARM memory size that the firmware reports
// (smaller with a large GPU share: the heap must not reach into the GPU's memory). Static destructors never run (the kernel never
// ends), so __cxa_atexit records nothing. newlib's system calls are the few that malloc needs.
#pragma once
#include <cstdint>

void RunConstructors();
void HeapSetLimit(uint32_t end);
[[noreturn]] void Halt();
