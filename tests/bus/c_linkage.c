/* Brisel from C: its header and the machine-state headers as they are, in C99. Every entry point
 * is called, and each machine-state name is written here and seen by the bus (compiled as C++)
 * or written by the bus and read here, so C's view of the layouts must be the bus's. */
#include <string.h>

#include "bus/Brisel.h"
#include "machine/mem.h"
#include "machine/mz80hw.h"
#include "machine/pit8253.h"

/* Sizes in C's view; a negative array size stops the compile. */
typedef char TMemorySizeCheck[sizeof MEMORY == 0x10000 && MEMORY_SIZE == 0x10000 ? 1 : -1];
typedef char TVideoRamCheck[VRAM_BASE == 0xD000 && VRAM_CELLS == VRAM_COLUMNS * VRAM_ROWS ? 1 : -1];
typedef char TKeyselectCheck[sizeof KEYSELECT == 10 && KEYSELECT_LINES == 10 ? 1 : -1];
typedef char THw80Check[sizeof HW80 == 3 ? 1 : -1];
typedef char TPitCheck[sizeof(TPitChannel) == 12 && sizeof PIT == 3 * 12 && PIT_CHANNELS == 3 ? 1 : -1];

static int failures;

static void Expect(int ok) { failures += !ok; }

static void EntryPoints(void) {
    Z80_WRMEM(0x1000, 0x11);
    Z80_WRSTACK(0x1001, 0x22);
    M_WRMEM(0x1002, 0x33);
    M_WRSTACK(0x1003, 0x44);
    Expect(Z80_RDMEM(0x1000) == 0x11);
    Expect(Z80_RDOP(0x1001) == 0x22);
    Expect(Z80_RDOP_ARG(0x1002) == 0x33);
    Expect(Z80_RDSTACK(0x1003) == 0x44);
    Expect(M_RDMEM(0x1000) == 0x11);
    Expect(M_RDOP(0x1001) == 0x22);
    Expect(M_RDOP_ARG(0x1002) == 0x33);
    Expect(M_RDSTACK(0x1003) == 0x44);
    Z80_OUT(0x00FE, 0x1234);
    Expect(Z80_IN(0x00FE) == 0xFF);
}

static void Memory(void) {
    MEMORY[VRAM_BASE + VRAM_CELLS - 1] = 0x5A;
    Expect(Z80_RDMEM(0xD3E7) == 0x5A);
    Z80_WRMEM(0xFFFF, 0xC3);
    Expect(MEMORY[MEMORY_SIZE - 1] == 0xC3);
}

static void Keyboard(void) {
    unsigned line;
    memset(KEYSELECT, 0xFF, KEYSELECT_LINES); /* as INITZ80 leaves them */
    KEYSELECT[KEYSELECT_LINES - 1] = 0x7E;
    for (line = 0; line < KEYSELECT_LINES; ++line) {
        Z80_WRMEM(0xE000, (int32_t)line);
        Expect(MEMORY[0xE001] == (line == KEYSELECT_LINES - 1 ? 0x7E : 0xFF));
    }
}

static void PortC(void) {
    memset(&HW80, 0, sizeof HW80);
    HW80.PortC7In = 1;
    Expect(Z80_RDMEM(0xE002) == 0x9F);
    Z80_WRMEM(0xE002, 0x08);
    Z80_WRMEM(0xE003, 0x01);
    Expect(HW80.PortC3Flip == 1 && HW80.PortC7In == 1 && HW80.PortC0Bit == 1);
    HW80.PortC7In = 0;
    Z80_WRMEM(0xE003, 0x00);
    Expect(Z80_RDMEM(0xE002) == 0x1F && HW80.PortC3Flip == 1 && HW80.PortC0Bit == 0);
}

static void Counters(void) {
    TPitChannel *ch = &PIT[PIT_CHANNELS - 1];
    memset(PIT, 0, sizeof PIT);
    SETCTRLWORD(0xB5); /* counter 2, low byte then high byte, mode 2, BCD */
    Expect(ch->RL == 3 && ch->Mode == 2 && ch->Bcd == 1 && ch->Toggle == 2);
    Z80_WRMEM(0xE006, 0x34);
    Z80_WRMEM(0xE006, 0x12);
    Expect(ch->CE == 0x1234 && ch->CR == 0x1234 && ch->Counting == 1 && ch->Toggle == 2);
    ch->OL = 0xBEEF;
    Expect(Z80_RDMEM(0xE006) == 0xEF && ch->Toggle == 1);
    Expect(Z80_RDMEM(0xE006) == 0xBE && ch->Toggle == 2);
    ch->RL = 0; /* a write latches CR */
    ch->CR = 0x4321;
    Z80_WRMEM(0xE006, 0x00);
    Expect(ch->OL == 0x4321 && ch->Counting == 0);
    Z80_WRMEM(0xE007, 0x80); /* latch counter 2 through the bus: OL takes CE */
    Expect(ch->OL == 0x1234 && MEMORY[0xE007] == 0x80);
    Expect(PIT[0].RL == 0 && PIT[0].Toggle == 0 && PIT[1].CE == 0);
}

int main(void) {
    EntryPoints();
    Memory();
    Keyboard();
    PortC();
    Counters();
    return failures;
}
