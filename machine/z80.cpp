// z80: the processor core's register record, cycle budget, reset and flag tables.
#include "machine/z80.h"

TZ80Registers R;
int32_t Z80_IPERIOD;
int32_t Z80_ICOUNT;

void Z80_RESET() {
    R.SP = 0xF000;
    R.Refresh = 0;
    R.PC = 0;
    Z80_ICOUNT = Z80_IPERIOD;
}

TOpc::TOpc(const void* /*owner*/) {}
TOpc::~TOpc() = default;

TOpc* OP;
const void* DUMMY;

uint8_t PTABLE[512];
uint8_t ZSTABLE[512];
uint8_t ZSPTABLE[512];

int32_t INITTABLE_FIRSTTIME = 1;

void INITTABLES() {
    if (INITTABLE_FIRSTTIME != 1) return;
    INITTABLE_FIRSTTIME = 0;

    for (unsigned v = 0; v < 256; ++v) {
        uint8_t zs = 0;
        if (v == 0) zs |= Z_FLAG;
        if (v & 0x80) zs |= S_FLAG;
        unsigned bits = 0;
        for (unsigned b = v; b != 0; b >>= 1) bits += b & 1;
        const uint8_t p = (bits % 2 == 0) ? V_FLAG : 0;
        PTABLE[v] = p;
        ZSTABLE[v] = zs;
        ZSPTABLE[v] = zs | PTABLE[v];
    }
    // The upper half repeats the lower with the carry set.
    for (unsigned v = 0; v < 256; ++v) {
        ZSTABLE[256 + v] = ZSTABLE[v] | C_FLAG;
        ZSPTABLE[256 + v] = ZSPTABLE[v] | C_FLAG;
        PTABLE[256 + v] = PTABLE[v] | C_FLAG;
    }
}
