// The SD card clock of the Pi's controller: the divider chosen, and the wait after each register
// write while the clock is slow (four card clocks, rounded up, plus a microsecond).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rpi/emmc_clock.h"

namespace {

struct TClockCase {
    uint32_t baseHz, hz;
    uint32_t divider, delayUs;
};

// Base clocks as firmwares give them (QEMU 50 MHz, real Pis 200 and 250 MHz) and odd ones.
constexpr TClockCase CASES[] = {
    {50000000, SD_IDENTIFICATION_HZ, 63, 12},    // 396.8 kHz: 4 clocks 10.08 us
    {200000000, SD_IDENTIFICATION_HZ, 250, 11},  // exactly 400 kHz: 4 clocks 10 us
    {250000000, SD_IDENTIFICATION_HZ, 313, 12},  // 399.4 kHz: 4 clocks 10.02 us
    {41666667, SD_IDENTIFICATION_HZ, 53, 12},    // 393.1 kHz: 4 clocks 10.18 us
    {300000, SD_IDENTIFICATION_HZ, 1, 28},       // 150 kHz: 4 clocks 26.7 us
    {1000000000, SD_IDENTIFICATION_HZ, 1023, 0}, // the divider's limit: 488.8 kHz, not slow
    {50000000, SD_TRANSFER_HZ, 1, 0},            // full speed: no wait
    {250000000, SD_TRANSFER_HZ, 5, 0},
    {50000000, 0, 1023, 165},                    // no rate asked: the slowest, 24.4 kHz
};

TEST(EmmcClock, DividerAndWriteDelayForKnownBaseClocks) {
    for (const TClockCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.baseHz << " Hz base, " << c.hz << " Hz asked");
        EXPECT_EQ(SdClockDivider(c.baseHz, c.hz), c.divider);
        EXPECT_EQ(SdWriteDelayMicroseconds(c.baseHz, c.divider), c.delayUs);
    }
}

// Over a sweep of base clocks: never faster than asked unless the divider is at its limit, never
// slower than needed; the wait covers four clocks and exceeds them by at most two microseconds,
// and there is one exactly when the clock is at or below 400 kHz.
TEST(EmmcClock, SweepOfBaseClocks) {
    for (uint64_t base = 100000; base <= 1000000000; base = base * 21 / 20 + 1) {
        for (uint32_t hz : {SD_IDENTIFICATION_HZ, SD_TRANSFER_HZ}) {
            const uint32_t baseHz = static_cast<uint32_t>(base);
            SCOPED_TRACE(testing::Message() << baseHz << " Hz base, " << hz << " Hz asked");
            const uint32_t n = SdClockDivider(baseHz, hz);
            ASSERT_GE(n, 1u);
            ASSERT_LE(n, SD_MAX_DIVIDER);
            const double clock = double(baseHz) / (2.0 * n);
            if (n < SD_MAX_DIVIDER) {
                EXPECT_LE(clock, double(hz));
            }
            if (n > 1) {
                EXPECT_GT(double(baseHz) / (2.0 * (n - 1)), double(hz));
            }

            const uint32_t delay = SdWriteDelayMicroseconds(baseHz, n);
            if (clock > SD_SLOW_CLOCK_HZ) {
                EXPECT_EQ(delay, 0u);
            } else {
                const double fourClocksUs = 4e6 / clock;
                EXPECT_GE(delay, fourClocksUs + 1.0);
                EXPECT_LT(delay, fourClocksUs + 2.0);
            }
        }
    }
}

}  // namespace
