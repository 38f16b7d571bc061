// main: Corvane's front end. Start-up on the platform's main thread (console window, the wait
// for the SD card, the two ROMs, machine initialisation, the 320x200 framebuffer), the idle main
// loop, and the screen thread that draws video RAM through the character ROM.
//
// Threads: the main thread writes everything here before it starts the screen thread; the
// screen thread then reads video RAM, FONTROM, FG, BG and FBINFO and is the only one to write
// SCRCHAR, SCRDRAWN, the renderer's table of row colours and the framebuffer's pixels. Video
// RAM may be written meanwhile by a processor loop on another thread (relaxed atomic byte
// stores); it is read here with relaxed atomic loads.
#pragma once
#include <cstdint>

#include "machine/mem.h"
#include "platform/thread.h"

// Glyphs and the monitor ROM image, as the files hold them.
inline constexpr uint32_t FONTROM_SIZE = 2048;     // 256 glyphs x 8 rows, bit 7 leftmost
inline constexpr uint32_t MONITORROM_SIZE = 4096;  // emulated 0x0000-0x0FFF
extern uint8_t FONTROM[FONTROM_SIZE];
extern uint8_t MONITORROM[MONITORROM_SIZE];

// Console window of the start-up messages; -1 when the platform refused one.
extern int32_t CONSOLE1;

// Glyph colours: set bits in FG, clear bits in BG (0xAARRGGBB words, stored unchanged).
extern uint32_t FG;
extern uint32_t BG;

// ---------------------------------------------------------------------------------------------
// Machine initialisation.
inline constexpr int32_t CPU_SPEED = 2000000;  // Hz of the emulated Z80
extern int32_t IFREQ;                          // interrupts per second (60 after INITZ80)
extern int32_t CPUSPEED;                       // percent of CPU_SPEED (100 after INITZ80)

// Cycles per interrupt period, truncated. Both products are 32-bit: cpuSpeed may go up to
// 1,073 at 2 MHz; beyond that the product no longer fits (and is no constant expression).
constexpr int32_t CYCLEBUDGET(int32_t cpuSpeed, int32_t iFreq) {
    return (CPU_SPEED * cpuSpeed) / (iFreq * 100);
}

void INITZ80();

// ---------------------------------------------------------------------------------------------
// Framebuffer: the granted buffer as the platform reported it.
struct TFBInfo {
    uint32_t Width;
    uint32_t Height;
    uint32_t Pitch;    // bytes per pixel row
    uint32_t Address;  // pixel (0, 0); every platform grants buffers below 4 GiB
};
extern TFBInfo FBINFO;
// Bits per pixel of the same reply (FBINFO has no room for it); 0 until a reply came.
extern uint32_t FBDEPTH;

void INITFRAMEBUFFER320X200();
// True when FBINFO and FBDEPTH describe a buffer that takes all 320x200 32-bit pixels: only
// then is anything drawn.
bool FRAMEBUFFERGRANTED();

// One pixel, x 0-319, y 0-199, of the buffer that fb describes, no checks (the caller makes sure
// a buffer is granted). The store is a relaxed atomic word: a platform may copy the buffer to the
// display on another thread. The address is 32-bit arithmetic, as the platform describes the
// buffer.
inline void PUTPIXEL(const TFBInfo& fb, int32_t x, int32_t y, uint32_t colour) {
    const uint32_t address = fb.Address + static_cast<uint32_t>(y) * fb.Pitch + 4u * static_cast<uint32_t>(x);
    auto* pixel = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address));
    __atomic_store_n(pixel, colour, __ATOMIC_RELAXED);
}
// The same on FBINFO, read anew.
inline void PUTPIXEL(int32_t x, int32_t y, uint32_t colour) { PUTPIXEL(FBINFO, x, y, colour); }

// ---------------------------------------------------------------------------------------------
// Screen: 40x25 cells of 8x8 pixels from video RAM (MEMORY 0xD000-0xD3E7).
inline constexpr int32_t SCREEN_CELLS = VRAM_CELLS;  // 1,000
// Code last drawn per cell. Word-aligned so that it is compared a machine word at a time.
extern uint8_t SCRCHAR[SCREEN_CELLS];
// False until a pass has drawn every cell. The shadow starts all zero while the buffer holds
// whatever the platform's console left there, so the first pass draws code 0 as well.
extern bool SCRDRAWN;

void UPDATE_SCRN();  // redraws the cells whose code differs from SCRCHAR
void DRAWCHARTOSURFACE(int32_t x, int32_t y, uint8_t code);

// ---------------------------------------------------------------------------------------------
// Screen thread: one frame every SYNCTIME ms plus a 1 ms pause.
inline constexpr int64_t SYNCTIME = 17;
inline constexpr uint32_t SCREENTHREAD_STACK = THREAD_STACK_MAX;  // 4 MiB, the largest a platform grants

class TDrawScreenThread : public TThread {
public:
    TDrawScreenThread() = default;

protected:
    void Execute() override;
};

extern TDrawScreenThread* SCREENTHREAD;  // the running screen thread, or none
// Ends and frees a running screen thread, then starts a new one.
void DRAWSCREENTHREAD();

// ---------------------------------------------------------------------------------------------
// Start-up and main loop. The loaders and INIT return false when start-up must stop: a ROM file
// exists but cannot be opened (reported on CONSOLE1).
bool LOADFONTROM();
bool LOADMONITORROM();
bool INIT();
void FILLVRAMWITHRANDOMCHARS();
[[noreturn]] void MAINLOOP();
