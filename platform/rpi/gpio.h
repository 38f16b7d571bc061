// gpio: the BCM2837's pin function select and pull-up/down control, for the pins the drivers
// route (the UART's GPIO14/15, the SD card slot's GPIO48-53, the Pi 3 Bluetooth's GPIO32/33
// and WiFi's GPIO34-39).
//
// A pin's function changes with one write of its select register, straight from the old
// function to the new one. The pull control is the chip's two-step sequence (GPPUD, then a
// clock pulse on the pins' GPPUDCLK bits), each step held for 5 us on the system timer, which
// runs from power-on (nothing needs to set it up first).
// Not used: levels, events, interrupts, drive strength.
#pragma once
#include <cstdint>

enum class TGpioFunction : uint32_t {
    Input = 0,
    Output = 1,
    Alt0 = 4,
    Alt1 = 5,
    Alt2 = 6,
    Alt3 = 7,
    Alt4 = 3,
    Alt5 = 2,
};

enum class TGpioPull : uint32_t { Off = 0, Down = 1, Up = 2 };

void GpioSelect(uint32_t pin, TGpioFunction function);
// The pull of pins first to last (0-53).
void GpioSetPull(uint32_t first, uint32_t last, TGpioPull pull);
