#include "platform/rpi/timer.h"

#include "platform/platform.h"
#include "platform/rpi/soc.h"

TSystemTimer SystemTimer;

namespace {

constexpr uint32_t CLO = PERIPHERAL_BASE + 0x3004;
constexpr uint32_t CHI = PERIPHERAL_BASE + 0x3008;

// ARM local peripherals (BCM2836/7): per-core routing of the generic timer interrupts.
constexpr uint32_t CORE0_TIMER_IRQCNTL = 0x40000040;
constexpr uint32_t CNTV_IRQ = 1u << 3;

uint32_t ReadCntfrq() {
    uint32_t hz;
    asm volatile("mrc p15, 0, %0, c14, c0, 0" : "=r"(hz));
    return hz;
}

uint64_t ReadVirtualCount() {
    uint32_t low, high;
    asm volatile("mrrc p15, 1, %0, %1, c14" : "=r"(low), "=r"(high));
    return (static_cast<uint64_t>(high) << 32) | low;
}

void SetVirtualTimer(uint32_t ticks, uint32_t control) {
    asm volatile("mcr p15, 0, %0, c14, c3, 0" ::"r"(ticks));  // CNTV_TVAL
    asm volatile("mcr p15, 0, %0, c14, c3, 1" ::"r"(control));  // CNTV_CTL
    asm volatile("isb");
}

}  // namespace

void TSystemTimer::Initialise() {
    // The virtual timer's interrupt goes to core 0 as an IRQ. IRQs stay masked in the CPSR, so it
    // is never taken: a pending one only ends WFI.
    counterHz_ = ReadCntfrq();
    SetVirtualTimer(0, 0);
    MmioWrite(CORE0_TIMER_IRQCNTL, MmioRead(CORE0_TIMER_IRQCNTL) | CNTV_IRQ);
    wakeTimer_ = counterHz_ >= 1000000;
}

uint64_t TSystemTimer::Microseconds() const {
    uint32_t high = MmioRead(CHI);
    uint32_t low = MmioRead(CLO);
    const uint32_t again = MmioRead(CHI);
    if (again != high) {  // CLO wrapped between the reads
        high = again;
        low = MmioRead(CLO);
    }
    return (static_cast<uint64_t>(high) << 32) | low;
}

void TSystemTimer::Delay(uint32_t microseconds) const {
    const uint64_t end = Microseconds() + microseconds;
    while (Microseconds() < end) {
    }
}

void TSystemTimer::WaitUntil(uint64_t deadline) const {
    for (;;) {
        const uint64_t now = Microseconds();
        if (now >= deadline) return;
        if (!wakeTimer_) continue;
        // Sleep at most a second at a time; any wake-up is followed by a fresh look at the clock.
        uint64_t wait = deadline - now;
        if (wait > 1000000) wait = 1000000;
        const uint64_t ticks = wait * counterHz_ / 1000000 + 1;
        SetVirtualTimer(static_cast<uint32_t>(ticks), 1);  // enabled, interrupt not masked
        asm volatile("dsb\n\twfi" ::: "memory");
        SetVirtualTimer(0, 2);  // disabled and masked: no interrupt stays pending
    }
}

void DelayMicroseconds(uint32_t microseconds) { SystemTimer.Delay(microseconds); }

uint64_t ClockEntropy() {
    // The 1 MHz system timer and the faster generic counter, which drift against each other.
    const uint64_t micros = SystemTimer.Microseconds();
    return (micros * 0x9E3779B97F4A7C15ull) ^ ReadVirtualCount();
}
