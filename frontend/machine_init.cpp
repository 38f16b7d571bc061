// The emulated machine's start state.
#include "frontend/main.h"
#include "machine/mz80hw.h"
#include "machine/pit8253.h"
#include "machine/z80.h"

int32_t IFREQ;
int32_t CPUSPEED;

void INITZ80() {
    OP = new TOpc(DUMMY);
    INITTABLES();
    IFREQ = 60;
    CPUSPEED = 100;
    Z80_IPERIOD = CYCLEBUDGET(CPUSPEED, IFREQ);
    Z80_ICOUNT = Z80_IPERIOD;
    Z80_RESET();  // loads Z80_ICOUNT from Z80_IPERIOD again
    for (uint32_t line = 0; line < KEYSELECT_LINES; ++line) KEYSELECT[line] = 0xFF;  // no key down
    for (uint32_t channel = 0; channel < PIT_CHANNELS; ++channel) PIT[channel].Counting = 0;
}
