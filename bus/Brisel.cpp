// Brisel: memory reads and writes with the MZ-80's devices at 0xE000-0xE007 (map and limits in
// Brisel.h). No state of its own: everything lives in the machine library.
//
// Every entry point of one kind runs the same inlined body, so each access reads back a counter
// or applies a device effect exactly once, however it is named. An ordinary address costs the
// 16-bit wrap, one masked comparison and the byte access; the device decode is out of line.
#include "bus/Brisel.h"

#include "machine/mem.h"
#include "machine/mz80hw.h"
#include "machine/pit8253.h"

namespace {

constexpr uint32_t ADDRESS_MASK = MEMORY_SIZE - 1;
constexpr uint32_t DEVICE_BLOCK = 0xE000;  // 0xE000-0xE00F go through the decode
constexpr uint32_t PORT_A = 0xE000;
constexpr uint32_t PORT_B = 0xE001;
constexpr uint32_t PORT_C = 0xE002;
constexpr uint32_t PPI_CONTROL = 0xE003;
constexpr uint32_t COUNTER_0 = 0xE004;
constexpr uint32_t COUNTER_2 = 0xE006;
constexpr uint32_t PIT_CONTROL = 0xE007;

[[gnu::cold, gnu::noinline]] uint16_t ReadDevice(uint32_t a) {
    switch (a) {
    case PORT_A:
        return 0xFF;
    case PORT_C:
        return HW80.PortC7In != 0 ? 0x9F : 0x1F;
    default:
        break;
    }
    if (a >= COUNTER_0 && a <= COUNTER_2) {
        TPitChannel& ch = PIT[a - COUNTER_0];
        if (ch.Toggle == 2) {
            ch.Toggle = 1;
            return ch.OL & 0xFF;
        }
        if (ch.Toggle == 1) {
            ch.Toggle = 2;
            return ch.OL >> 8;
        }
    }
    return MEMORY_LOAD(a);
}

void WriteCounter(TPitChannel& ch, int32_t value) {
    if (ch.RL == 0) {  // latch
        ch.Counting = 0;
        ch.OL = ch.CR;
    } else if (ch.RL == 3) {
        if (ch.Toggle == 2) {  // low byte; a value beyond a byte keeps its low 16 bits
            ch.Counting = 0;
            ch.CR = static_cast<uint16_t>(static_cast<uint32_t>(value));
            ch.Toggle = 1;
        } else if (ch.Toggle == 1) {  // high byte completes the load
            ch.CR = static_cast<uint16_t>(ch.CR + ((static_cast<uint32_t>(value) & 0xFF) << 8));
            ch.CE = ch.CR;
            ch.Toggle = 2;
            ch.Counting = 1;
        }
    }
}

// A write to 0xE000-0xE00F: the device effect, then the store like any other address. The store
// is here too so that the ordinary path needs no frame around the call.
[[gnu::cold, gnu::noinline]] void WriteDevice(uint32_t a, int32_t value) {
    const uint8_t byte = static_cast<uint8_t>(value);
    switch (a) {
    case PORT_A: {
        const unsigned line = byte & 0x0F;
        if (line < KEYSELECT_LINES) MEMORY_STORE(PORT_B, KEYSELECT[line]);
        break;
    }
    case PORT_C:
        if (byte & 0x08) HW80.PortC3Flip = HW80.PortC3Flip == 0 ? 1 : 0;
        break;
    case PPI_CONTROL:
        // Bit 7 clear: bit set/reset, bit number in bits 3-1, value in bit 0. Only bit 0 is wired.
        if ((byte & 0x80) == 0) {
            if ((byte & 0x0F) == 0x00) HW80.PortC0Bit = 0;
            else if ((byte & 0x0F) == 0x01) HW80.PortC0Bit = 1;
        }
        break;
    case PIT_CONTROL:
        SETCTRLWORD(byte);
        break;
    default:
        if (a >= COUNTER_0 && a <= COUNTER_2) WriteCounter(PIT[a - COUNTER_0], value);
        break;
    }
    MEMORY_STORE(a, byte);
}

[[gnu::always_inline]] inline uint16_t BusRead(int32_t address) {
    const uint32_t a = static_cast<uint32_t>(address) & ADDRESS_MASK;
    if ((a & 0xFFF0) == DEVICE_BLOCK) [[unlikely]]
        return ReadDevice(a);
    return MEMORY_LOAD(a);
}

[[gnu::always_inline]] inline void BusWrite(int32_t address, int32_t value) {
    const uint32_t a = static_cast<uint32_t>(address) & ADDRESS_MASK;
    if ((a & 0xFFF0) == DEVICE_BLOCK) [[unlikely]]
        return WriteDevice(a, value);
    MEMORY_STORE(a, static_cast<uint8_t>(value));
}

}  // namespace

extern "C" {

uint16_t Z80_RDMEM(int32_t address) { return BusRead(address); }
void Z80_WRMEM(int32_t address, int32_t value) { BusWrite(address, value); }
uint16_t Z80_RDOP(int32_t address) { return BusRead(address); }
uint16_t Z80_RDOP_ARG(int32_t address) { return BusRead(address); }
uint16_t Z80_RDSTACK(int32_t address) { return BusRead(address); }
void Z80_WRSTACK(int32_t address, int32_t value) { BusWrite(address, value); }
uint16_t M_RDMEM(int32_t address) { return BusRead(address); }
void M_WRMEM(int32_t address, int32_t value) { BusWrite(address, value); }
uint16_t M_RDOP(int32_t address) { return BusRead(address); }
uint16_t M_RDOP_ARG(int32_t address) { return BusRead(address); }
uint16_t M_RDSTACK(int32_t address) { return BusRead(address); }
void M_WRSTACK(int32_t address, int32_t value) { BusWrite(address, value); }

uint8_t Z80_IN(uint16_t /*port*/) { return 0xFF; }
void Z80_OUT(uint16_t /*port*/, uint16_t /*value*/) {}

}  // extern "C"
