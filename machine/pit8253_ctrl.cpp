// pit8253: the control-word decode. Kept apart from PIT so that only a program linking the bus
// carries it. See pit8253.h for what each read/load code does and why.
#include "machine/pit8253.h"

extern "C" void SETCTRLWORD(uint8_t control) {
    const unsigned counter = control >> 6;
    if (counter >= PIT_CHANNELS) return;  // SC = 3 is illegal on the 8253
    TPitChannel& ch = PIT[counter];

    const unsigned rw = (control >> 4) & 3;
    if (rw == 0) {
        // Counter latch: freeze the counting element for a two-byte read-back.
        ch.OL = ch.CE;
        ch.Toggle = 2;
        return;
    }

    unsigned mode = (control >> 1) & 7;
    if (mode >= 6) mode -= 4;  // modes 6 and 7 are 2 and 3 on the chip
    ch.RL = static_cast<uint8_t>(rw);
    ch.Mode = static_cast<uint8_t>(mode);
    ch.Bcd = control & 1;
    // Only the two-byte form is sequenced by the bus; single-byte forms leave nothing armed.
    ch.Toggle = rw == 3 ? 2 : 0;
}
