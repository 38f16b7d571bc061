// Uses the machine core the way Corvane does (state, processor core, name tables) and nothing
// of the bus: the symbol check verifies that linking it leaves HW80, SETCTRLWORD and the bus
// entry points out.
#include <cstdio>
#include <cstring>

#include "machine/mem.h"
#include "machine/mz80hw.h"
#include "machine/pit8253.h"
#include "machine/z80.h"
#include "machine/z80Opcode.h"

int main() {
    OP = new TOpc(DUMMY);
    INITTABLES();
    Z80_IPERIOD = 33333;
    Z80_ICOUNT = Z80_IPERIOD;
    Z80_RESET();
    std::memset(KEYSELECT, 0xFF, sizeof KEYSELECT);
    for (TPitChannel& ch : PIT) ch.Counting = 0;
    MEMORY_STORE(VRAM_BASE, 1);
    std::printf("%s %u %u\n", OPCODE_MAIN[MEMORY_LOAD(VRAM_BASE)], unsigned(ZSPTABLE[0]),
                unsigned(R.SP));
    return 0;
}
