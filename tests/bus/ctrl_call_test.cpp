// The bus hands 0xE007 writes to SETCTRLWORD: once per write, with the byte, before the store.
// This program supplies its own SETCTRLWORD, which the linker then takes instead of the
// machine library's.
#include "tests/bus/bus_test.h"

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

struct Writer {
    const char* name;
    void (*write)(int32_t, int32_t);
};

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
    const Writer writers[] = {{"Z80_WRMEM", Z80_WRMEM}, {"Z80_WRSTACK", Z80_WRSTACK},
                              {"M_WRMEM", M_WRMEM},     {"M_WRSTACK", M_WRSTACK}};
    for (const Writer& w : writers) {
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
    for (const auto read : {Z80_RDMEM, Z80_RDOP, Z80_RDOP_ARG, Z80_RDSTACK, M_RDMEM, M_RDOP,
                            M_RDOP_ARG, M_RDSTACK}) {
        read(0xE007);
    }
    EXPECT_EQ(calls, 0);
    Z80_WRMEM(0x1E007, 0x34);
    EXPECT_EQ(calls, 1);
}

}  // namespace
