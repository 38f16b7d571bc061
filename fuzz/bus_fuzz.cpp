// Fuzzes the bus with random sequences of accesses through every entry point, at any 32-bit
// address, and checks after each one:
//   - a write leaves MEMORY[a & 0xFFFF] == v & 0xFF, and MEMORY otherwise as before except the
//     keyboard data byte that a strobe copies;
//   - a read returns at most 0xFF and changes nothing but the read channel's Toggle;
//   - the port routines change nothing and Z80_IN reads 0xFF;
//   - KEYSELECT never changes, and every field keeps to the values its writers can give it.
// The expected machine state, updated by those rules, is compared whole after every access.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "bus/Brisel.h"
#include "tests/bus/entry_points.h"
#include "tests/machine/machine_state.h"

namespace {

// An operation's low four bits pick a reader (0-7), a writer (8-11) or a port routine.
static_assert(std::size(BUS_READERS) == 8 && std::size(BUS_WRITERS) == 4);

class TInput {
public:
    TInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return uint16_t(Byte() | Byte() << 8); }
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Device addresses are rare at random, so most addresses aim at 0xE000-0xE00F, with any upper
// half (negative numbers included) to exercise the 16-bit wrap.
int32_t Address(TInput& in, uint8_t how) {
    switch (how & 3) {
    case 0: return int32_t(0xE000 + (in.Byte() & 0x0F));
    case 1: return int32_t(uint32_t(in.U16()) << 16 | (0xE000 + (in.Byte() & 0x0F)));
    case 2: return in.U16();
    default: return in.I32();
    }
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The device registers the bus may set as it likes, within the values their writers can give.
void CheckRanges() {
    Check(HW80.PortC3Flip <= 1 && HW80.PortC0Bit <= 1, "port C flags are 0 or 1");
    for (const TPitChannel& ch : PIT) {
        Check(ch.RL <= 3 && ch.Mode <= 5 && ch.Bcd <= 1, "control fields in range");
        Check(ch.Toggle <= 2 && ch.Counting <= 1, "Toggle and Counting in range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput in(data, size);
    ResetMachine();
    for (uint32_t n = 0; n < KEYSELECT_LINES; ++n) KEYSELECT[n] = uint8_t(0xF0 + n);
    HW80.PortC7In = in.Byte() & 1;
    // Kept from input to input: a fresh 64 KB state for each would cost more than the run.
    static TMachineState expected, found;
    CaptureMachine(expected);

    while (!in.empty()) {
        const uint8_t op = in.Byte();
        const unsigned kind = op & 0x0F;
        const char* what;
        // Device effects the rules above leave open are taken from the machine as found.
        bool deviceWrite = false;
        int readChannel = -1;
        if (kind < 8) {
            what = "a read changes only its channel's Toggle";
            const int32_t a = Address(in, op >> 4);
            const uint16_t got = BUS_READERS[kind].read(a);
            Check(got <= 0xFF, "read returns a byte");
            const uint32_t wrapped = uint32_t(a) & 0xFFFF;
            if (wrapped >= 0xE004 && wrapped < 0xE004 + PIT_CHANNELS)
                readChannel = int(wrapped - 0xE004);
        } else if (kind < 12) {
            what = "a write stores its byte and, off the devices, nothing else";
            const int32_t a = Address(in, op >> 4);
            const int32_t v = (op & 0x40) ? in.I32() : in.Byte();
            BUS_WRITERS[kind - 8].write(a, v);
            const uint32_t wrapped = uint32_t(a) & 0xFFFF;
            if (wrapped == 0xE000 && (v & 0x0F) < int32_t(KEYSELECT_LINES))
                expected.memory[0xE001] = expected.keys[v & 0x0F];
            expected.memory[wrapped] = uint8_t(v);
            deviceWrite = wrapped >= 0xE000 && wrapped <= 0xE007;
        } else if (kind == 12) {
            what = "Z80_IN changes nothing";
            Check(Z80_IN(in.U16()) == 0xFF, "Z80_IN reads 0xFF");
        } else {
            what = "Z80_OUT changes nothing";
            Z80_OUT(in.U16(), in.U16());
        }
        CheckRanges();
        if (deviceWrite) {
            expected.hw = HW80;
            for (uint32_t k = 0; k < PIT_CHANNELS; ++k) expected.pit[k] = PIT[k];
        } else if (readChannel >= 0) {
            expected.pit[readChannel].Toggle = PIT[readChannel].Toggle;
        }
        CaptureMachine(found);
        const std::string difference = MachineDifference(found, expected);
        if (!difference.empty()) {
            std::fprintf(stderr, "%s: %s\n", what, difference.c_str());
            std::abort();
        }
    }
    return 0;
}
