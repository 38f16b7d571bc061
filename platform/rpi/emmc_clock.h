// emmc_clock: the SD card clock's arithmetic for the Arasan controller, apart from the hardware
// so that the host can test it.
//
// The card clock is base / 2N with a 10-bit divider N (SDHCI 3.0). The controller can lose a
// register write that follows another within two card clocks while the clock is slow, so every
// write waits four card clocks, rounded up to whole microseconds, plus one, while the clock runs
// at or below 400 kHz (identification); at full speed no write waits.
#pragma once
#include <cstdint>

inline constexpr uint32_t SD_IDENTIFICATION_HZ = 400000;
inline constexpr uint32_t SD_TRANSFER_HZ = 25000000;
inline constexpr uint32_t SD_MAX_DIVIDER = 0x3FF;
inline constexpr uint32_t SD_SLOW_CLOCK_HZ = 400000;  // writes need spacing at or below this

// N for a card clock of at most hz (1 to 1023: never faster than asked unless even N = 1023 is).
constexpr uint32_t SdClockDivider(uint32_t baseHz, uint32_t hz) {
    if (hz == 0) return SD_MAX_DIVIDER;
    const uint64_t divider = (uint64_t{baseHz} + 2 * uint64_t{hz} - 1) / (2 * uint64_t{hz});
    if (divider == 0) return 1;
    return divider > SD_MAX_DIVIDER ? SD_MAX_DIVIDER : static_cast<uint32_t>(divider);
}

// The wait in microseconds after each register write at the clock base / 2N; 0 at full speed.
constexpr uint32_t SdWriteDelayMicroseconds(uint32_t baseHz, uint32_t divider) {
    if (baseHz == 0 || divider == 0) return 0;  // no clock: nothing to wait for
    const uint64_t twoN = 2 * uint64_t{divider};
    if (uint64_t{baseHz} > twoN * SD_SLOW_CLOCK_HZ) return 0;  // faster than 400 kHz
    // Four clocks last 4 * 2N / base seconds.
    const uint64_t fourClocks = (4 * twoN * 1000000 + baseHz - 1) / baseHz;
    return static_cast<uint32_t>(fourClocks + 1);
}
