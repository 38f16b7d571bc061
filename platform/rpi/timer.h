// timer: the BCM283x system timer, a free-running 64-bit counter at 1 MHz (CLO/CHI), and the
// ARM generic timer's virtual timer, whose interrupt wakes an idle core from WFI.
// Not used: the system timer's compare channels and interrupts.
#pragma once
#include <cstdint>

class TSystemTimer {
public:
    void Initialise();
    uint64_t Microseconds() const;  // since the firmware started the counter
    void Delay(uint32_t microseconds) const;
    // Waits, with the core asleep where possible, until Microseconds() reaches deadline.
    void WaitUntil(uint64_t deadline) const;
    uint32_t CounterHz() const { return counterHz_; }  // the generic timer's, as the firmware set it

private:
    bool wakeTimer_ = false;  // the generic timer can wake WFI
    uint32_t counterHz_ = 0;
};

extern TSystemTimer SystemTimer;

// Busy-waits on the 1 MHz system timer (SystemTimer.Delay, for the drivers).
void DelayMicroseconds(uint32_t microseconds);
