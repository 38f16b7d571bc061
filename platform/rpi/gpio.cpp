#include "platform/rpi/gpio.h"

#include "platform/rpi/soc.h"
#include "platform/rpi/timer.h"

namespace {

constexpr uint32_t GPIO = PERIPHERAL_BASE + 0x200000;
constexpr uint32_t GPFSEL0 = GPIO + 0x00;  // ten pins per register, three bits each
constexpr uint32_t GPPUD = GPIO + 0x94;
constexpr uint32_t GPPUDCLK0 = GPIO + 0x98;  // pins 0-31; GPPUDCLK1 for 32-53 follows
constexpr uint32_t PINS = 54;

// The set-up and hold times of the pull control: 150 cycles each of the peripherals' clock,
// under a microsecond. Timed on the system timer, not by a loop whose length depends on the
// core's clock.
void Hold() { DelayMicroseconds(5); }

}  // namespace

void GpioSelect(uint32_t pin, TGpioFunction function) {
    if (pin >= PINS) return;
    const uint32_t reg = GPFSEL0 + 4 * (pin / 10);
    const uint32_t shift = 3 * (pin % 10);
    const uint32_t value = MmioRead(reg);
    MmioWrite(reg, (value & ~(7u << shift)) | static_cast<uint32_t>(function) << shift);
}

void GpioSetPull(uint32_t first, uint32_t last, TGpioPull pull) {
    uint32_t clocks[2] = {0, 0};
    for (uint32_t pin = first; pin <= last && pin < PINS; ++pin) clocks[pin / 32] |= 1u << (pin % 32);
    MmioWrite(GPPUD, static_cast<uint32_t>(pull));
    Hold();
    for (uint32_t bank = 0; bank < 2; ++bank)
        if (clocks[bank] != 0) MmioWrite(GPPUDCLK0 + 4 * bank, clocks[bank]);
    Hold();
    MmioWrite(GPPUD, 0);
    for (uint32_t bank = 0; bank < 2; ++bank)
        if (clocks[bank] != 0) MmioWrite(GPPUDCLK0 + 4 * bank, 0);
}
