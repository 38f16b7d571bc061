// Drawing video RAM: 40x25 cells of 8x8 pixels, each cell redrawn only when its code changed.
#include <bit>

#include "frontend/main.h"
#include "machine/mem.h"

alignas(64) uint8_t SCRCHAR[SCREEN_CELLS];
bool SCRDRAWN;

namespace {

// Video RAM and the shadow are compared a machine word at a time; a frame without changes is
// the common case and costs one load and one compare per word.
using Word = uintptr_t;
typedef uintptr_t __attribute__((may_alias)) AliasedWord;
constexpr int32_t WORD_CELLS = sizeof(Word);
static_assert(SCREEN_CELLS % WORD_CELLS == 0);
static_assert(VRAM_BASE % alignof(Word) == 0);

constexpr int32_t COLUMNS = 40;

// The code of the k-th cell of a word, as it lies in memory.
inline uint8_t CELLCODE(Word codes, int32_t k) {
    const int32_t shift = std::endian::native == std::endian::little ? 8 * k : 8 * (WORD_CELLS - 1 - k);
    return static_cast<uint8_t>(codes >> shift);
}

}  // namespace

void DRAWCHARTOSURFACE(int32_t x, int32_t y, uint8_t code) {
    const uint8_t* glyph = &FONTROM[8u * code];
    for (int32_t r = 0; r < 8; ++r) {
        const uint8_t bits = glyph[r];
        for (int32_t k = 0; k < 8; ++k) PUTPIXEL(x + k, y + r, (bits & (0x80u >> k)) != 0 ? FG : BG);
    }
}

void UPDATE_SCRN() {
    // Without a whole 320x200 32-bit buffer there is nowhere to draw.
    if (!FRAMEBUFFERGRANTED()) return;
    const bool everyCell = !SCRDRAWN;
    const auto* vram = reinterpret_cast<const AliasedWord*>(&MEMORY[VRAM_BASE]);
    const auto* shadow = reinterpret_cast<const AliasedWord*>(SCRCHAR);
    for (int32_t w = 0; w < SCREEN_CELLS / WORD_CELLS; ++w) {
        // Each cell's code is read once, here; that value is drawn and kept, so a writer on
        // another thread can never leave the shadow disagreeing with the pixels.
        const Word codes = __atomic_load_n(&vram[w], __ATOMIC_RELAXED);
        if (codes == shadow[w] && !everyCell) continue;
        for (int32_t k = 0; k < WORD_CELLS; ++k) {
            const int32_t i = w * WORD_CELLS + k;
            const uint8_t code = CELLCODE(codes, k);
            if (code == SCRCHAR[i] && !everyCell) continue;
            DRAWCHARTOSURFACE(8 * (i % COLUMNS), 8 * (i / COLUMNS), code);
            SCRCHAR[i] = code;
        }
    }
    SCRDRAWN = true;
}
