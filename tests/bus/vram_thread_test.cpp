// A processor loop writes video RAM through the bus while a screen thread reads it: the two
// meet on the same bytes without a data race (checked under ThreadSanitizer).
#include <atomic>
#include <thread>

#include "tests/bus/bus_test.h"

namespace {

TEST_F(BusTest, ScreenReadsWhileTheBusWritesVideoRam) {
    std::atomic<bool> done{false};
    unsigned long seen = 0;
    std::thread screen([&] {
        while (!done.load(std::memory_order_acquire)) {
            for (uint32_t i = 0; i < VRAM_CELLS; ++i) seen += MEMORY_LOAD(VRAM_BASE + i);
        }
    });
    for (int pass = 1; pass <= 200; ++pass) {
        for (uint32_t i = 0; i < VRAM_CELLS; ++i) Z80_WRMEM(int32_t(VRAM_BASE + i), pass);
    }
    done.store(true, std::memory_order_release);
    screen.join();
    for (uint32_t i = 0; i < VRAM_CELLS; ++i) ASSERT_EQ(MEMORY_LOAD(VRAM_BASE + i), 200);
    (void)seen;
}

}  // namespace
