// Start-up order and the idle main loop.
#include "frontend/main.h"
#include "machine/mem.h"
#include "platform/platform.h"
#include "platform/random.h"

uint32_t FG;
uint32_t BG;
int32_t CONSOLE1;

bool INIT() {
    FG = 0xFFFFFFFF;
    BG = 0xFF0000FF;
    // The platform copes with a missing console (-1 handle): messages are simply not shown.
    CONSOLE1 = ConsoleWindowCreate(ConsoleDeviceGetDefault(), CONSOLE_POSITION_FULL, true);
    if (!LOADFONTROM()) return false;
    if (!LOADMONITORROM()) return false;
    INITZ80();
    // From here on the console window is gone (the mode change replaces the console).
    INITFRAMEBUFFER320X200();
    return true;
}

void FILLVRAMWITHRANDOMCHARS() {
    Randomize();
    for (uint32_t i = 0; i < VRAM_CELLS; ++i)
        MEMORY_STORE(VRAM_BASE + i, static_cast<uint8_t>(Random(256)));
}

void MAINLOOP() {
    FILLVRAMWITHRANDOMCHARS();
    DRAWSCREENTHREAD();
    for (;;) Sleep(1000);
}
