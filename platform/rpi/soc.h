// BCM2836/2837 peripherals as the Raspberry Pi 2/3 maps them (ARM physical base 0x3F000000),
// and how the drivers reach their registers.
#pragma once
#include <cstdint>

inline constexpr uint32_t PERIPHERAL_BASE = 0x3F000000;

// The peripherals' bus does not keep accesses to different peripherals in order: a read can
// return after a later one to another peripheral. A barrier after every read and before every
// write keeps each driver's accesses in program order whichever peripheral came last.
inline uint32_t MmioRead(uint32_t address) {
    const uint32_t value = *reinterpret_cast<volatile uint32_t*>(address);
    asm volatile("dmb" ::: "memory");
    return value;
}
inline void MmioWrite(uint32_t address, uint32_t value) {
    asm volatile("dmb" ::: "memory");
    *reinterpret_cast<volatile uint32_t*>(address) = value;
}
