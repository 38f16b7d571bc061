// The bus hands 0xE007 writes to SETCTRLWORD: once per write, with the byte, before the store.
// This program supplies its own SETCTRLWORD, which the linker then takes instead of the
// machine library's.
#include "tests/bus/bus_test.h"
#include "tests/bus/entry_points.h"

namespace {
int calls;
uint8_t lastControl;
uint8_t memoryDuringCall;
}  // namespace

extern "C" void SETCTRLWORD(uint8_t control) {
    ++calls;
    lastControl = control;
    memoryDuringCall = MEMORY[0xE007];
}

namespace {

class ControlWord : public BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        calls = 0;
        lastControl = 0;
        memoryDuringCall = 0;
    }
};

TEST_F(ControlWord, EveryWriteEntryCallsOnceBeforeTheStore) {
    for (const TBusWriter& w : BUS_WRITERS) {
        calls = 0;
        MEMORY[0xE007] = 0x11;
        w.write(0xE007, 0x1B6);
        EXPECT_EQ(calls, 1) << w.name;
        EXPECT_EQ(lastControl, 0xB6) << w.name;
        EXPECT_EQ(memoryDuringCall, 0x11) << w.name;
        EXPECT_EQ(MEMORY[0xE007], 0xB6) << w.name;
    }
}

TEST_F(ControlWord, OnlyTheControlAddressCalls) {
    for (int32_t a = 0xE000; a <= 0xE00F; ++a) {
        if (a != 0xE007) Z80_WRMEM(a, 0x34);
    }
    Z80_WRMEM(0xD007, 0x34);
    Z80_WRMEM(0xF007, 0x34);
    Z80_OUT(0xE007, 0x34);
    Z80_OUT(0x0007, 0x34);
    for (const TBusReader& r : BUS_READERS) r.read(0xE007);
    EXPECT_EQ(calls, 0);
    Z80_WRMEM(0x1E007, 0x34);
    EXPECT_EQ(calls, 1);
}

}  // namespace
