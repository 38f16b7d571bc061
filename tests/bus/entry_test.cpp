// The fourteen entry points: every name of one kind acts exactly once, the ports answer
// nothing, and addresses wrap to 16 bits.
#include <cstdint>

#include "tests/bus/bus_test.h"
#include "tests/bus/entry_points.h"

namespace {

TEST_F(BusTest, EveryReadEntryReadsBackOnce) {
    for (const TBusReader& r : BUS_READERS) {
        ResetMachine();
        PIT[0].OL = 0x1234;
        PIT[0].Toggle = 2;
        MEMORY[0x4000] = 0xC3;
        EXPECT_EQ(r.read(0xE004), 0x34) << r.name;
        EXPECT_EQ(PIT[0].Toggle, 1) << r.name;
        const TMachineState before = CaptureMachine();
        EXPECT_EQ(r.read(0x4000), 0xC3) << r.name;
        EXPECT_EQ(MachineDifference(CaptureMachine(), before), "") << r.name;
    }
}

TEST_F(BusTest, EveryWriteEntryActsOnce) {
    for (const TBusWriter& w : BUS_WRITERS) {
        ResetMachine();
        PIT[0].RL = 3;
        PIT[0].Toggle = 2;
        w.write(0xE004, 0x34);  // twice would complete the load
        EXPECT_EQ(PIT[0].Toggle, 1) << w.name;
        EXPECT_EQ(PIT[0].CR, 0x34) << w.name;
        w.write(0xE002, 0x08);  // twice would flip back
        EXPECT_EQ(HW80.PortC3Flip, 1) << w.name;
        w.write(0x8000, 0x1C);
        EXPECT_EQ(MEMORY[0x8000], 0x1C) << w.name;
    }
}

TEST_F(BusTest, PortsAnswerNothing) {
    HW80 = {1, 1, 1};
    PIT[0] = {3, 2, 0, 2, 1, 2, 3, 1};
    MEMORY[0x00FE] = 0x12;
    const TMachineState before = CaptureMachine();
    for (uint32_t port : {0x0000u, 0x00E0u, 0x00FEu, 0xE004u, 0xE007u, 0xFFFFu}) {
        EXPECT_EQ(Z80_IN(uint16_t(port)), 0xFF) << port;
        Z80_OUT(uint16_t(port), 0x0034);
        Z80_OUT(uint16_t(port), 0xFFFF);
    }
    EXPECT_EQ(MachineDifference(CaptureMachine(), before), "");
}

struct WrapCase {
    int32_t address;
    int32_t wrapped;
};
// Each case names its test (ctest lists one test per case) by what it sets up.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << "address " << c.address; }

using AddressWrap = TBusTestWithParam<WrapCase>;

// What an access does at an address outside 0-0xFFFF is what it does at the address modulo
// 0x10000: the same result and the same machine state afterwards.
TEST_P(AddressWrap, ActsLikeTheSixteenBitAddress) {
    const WrapCase& c = GetParam();
    auto prepare = [] {
        ResetMachine();
        for (uint32_t a = 0; a < MEMORY_SIZE; ++a) MEMORY[a] = uint8_t(a * 7 + 3);
        HW80.PortC7In = 1;
        PIT[0] = {3, 2, 0, 2, 0x0102, 0x0304, 0x0506, 0};
        PIT[1] = {0, 2, 0, 1, 0x0708, 0x090A, 0x0B0C, 1};
        PIT[2] = {3, 2, 0, 1, 0x0D0E, 0x0F10, 0x1112, 0};
    };
    for (int32_t value : {0x3E, 0x05, 0x08, 0x01, 0xB4}) {
        prepare();
        const uint16_t readOutside = Z80_RDMEM(c.address);
        Z80_WRMEM(c.address, value);
        const TMachineState outside = CaptureMachine();

        prepare();
        const uint16_t readInside = Z80_RDMEM(c.wrapped);
        Z80_WRMEM(c.wrapped, value);
        EXPECT_EQ(readOutside, readInside) << value;
        EXPECT_EQ(MachineDifference(outside, CaptureMachine()), "") << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Outside, AddressWrap, testing::Values(
    WrapCase{0x10000, 0x0000}, WrapCase{0x1E004, 0xE004}, WrapCase{0x1E005, 0xE005},
    WrapCase{0x7FFFE007, 0xE007}, WrapCase{0x3E000, 0xE000}, WrapCase{0x5E002, 0xE002},
    WrapCase{0x1E003, 0xE003}, WrapCase{INT32_MAX, 0xFFFF}, WrapCase{-1, 0xFFFF},
    WrapCase{-0x2000, 0xE000}, WrapCase{-0x1FFA, 0xE006}, WrapCase{-0x10000, 0x0000},
    WrapCase{INT32_MIN, 0x0000}, WrapCase{INT32_MIN + 0xD123, 0xD123}));

}  // namespace
