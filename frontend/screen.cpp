// Drawing video RAM: 40x25 cells of 8x8 pixels, each cell redrawn only when its code changed.
#include <bit>

#include "frontend/main.h"
#include "machine/mem.h"

alignas(64) uint8_t SCRCHAR[SCREEN_CELLS];
bool SCRDRAWN;

namespace {

constexpr int32_t COLUMNS = VRAM_COLUMNS;

// Video RAM and the shadow are compared a machine word at a time, a text row (5 or 10 words)
// at once: a frame without changes is the common case. The word loads are atomic and aligned,
// as the bus's byte stores are; the language's memory model does not speak of atomics of mixed
// sizes, but GCC and Clang on x86 and ARM give what the hardware gives (each byte of a word is
// seen before or after its store), and ThreadSanitizer treats them as atomics.
using TWord = uintptr_t;
typedef uintptr_t __attribute__((may_alias)) TAliasedWord;
constexpr int32_t WORD_CELLS = sizeof(TWord);
constexpr int32_t ROW_WORDS = COLUMNS / WORD_CELLS;
static_assert(COLUMNS % WORD_CELLS == 0);
static_assert(VRAM_BASE % alignof(TWord) == 0);

// The code of the k-th cell of a word, as it lies in memory.
inline uint8_t CellCode(TWord codes, int32_t k) {
    const int32_t shift = std::endian::native == std::endian::little ? 8 * k : 8 * (WORD_CELLS - 1 - k);
    return static_cast<uint8_t>(codes >> shift);
}

// The cells of one word of video RAM, from cell first on, whose code differs from the shadow
// (or all of them).
void DrawWord(int32_t first, TWord codes, bool everyCell) {
    for (int32_t k = 0; k < WORD_CELLS; ++k) {
        const int32_t i = first + k;
        const uint8_t code = CellCode(codes, k);
        if (code == SCRCHAR[i] && !everyCell) continue;
        DRAWCHARTOSURFACE(8 * (i % COLUMNS), 8 * (i / COLUMNS), code);
        SCRCHAR[i] = code;
    }
}

// The 8 pixel words of every glyph row byte: word k of entry b is the foreground colour when
// bit 7 - k of b is set, else the background. Looking a row up costs one load per pixel where
// picking each colour from its bit costs five operations; a full redraw took about twice its bare
// pixel stores that way.
using TRowWords = uint32_t[256][8];
alignas(64) TRowWords rowWords;
// The colours rowWords holds. All zero, as FG and BG are at program load, so the zeroed table
// already agrees with them.
uint32_t rowFg;
uint32_t rowBg;

// rowWords in colours fg and bg, made anew when they are not the ones it holds. FG and BG are
// fixed before the screen thread starts, so in the program this happens on the first frame
// only; the check keeps the table right whenever they are set again before drawing.
const TRowWords& RowWordsFor(uint32_t fg, uint32_t bg) {
    if (fg != rowFg || bg != rowBg) [[unlikely]] {
        for (uint32_t b = 0; b < 256; ++b)
            for (uint32_t k = 0; k < 8; ++k) rowWords[b][k] = (b >> (7 - k)) & 1u ? fg : bg;
        rowFg = fg;
        rowBg = bg;
    }
    return rowWords;
}

}  // namespace

void DRAWCHARTOSURFACE(int32_t x, int32_t y, uint8_t code) {
    // FBINFO is fixed before the screen thread starts. Read once per cell it stays in registers;
    // read per pixel it would be loaded again after every pixel store (which might alias it).
    const TFBInfo fb = FBINFO;
    const TRowWords& rows = RowWordsFor(FG, BG);
    const uint8_t* glyph = &FONTROM[8u * code];
    for (int32_t r = 0; r < 8; ++r) {
        const uint32_t* words = rows[glyph[r]];
#pragma GCC unroll 8
        for (int32_t k = 0; k < 8; ++k) PUTPIXEL(fb, x + k, y + r, words[k]);
    }
}

void UPDATE_SCRN() {
    // Without a whole 320x200 32-bit buffer there is nowhere to draw.
    if (!FRAMEBUFFERGRANTED()) return;
    const bool everyCell = !SCRDRAWN;
    const auto* vram = reinterpret_cast<const TAliasedWord*>(&MEMORY[VRAM_BASE]);
    const auto* shadow = reinterpret_cast<const TAliasedWord*>(SCRCHAR);
    for (int32_t w = 0; w < SCREEN_CELLS / WORD_CELLS; w += ROW_WORDS) {
        // Each cell's code is read once, here; that value is drawn and kept, so a writer on
        // another thread can never leave the shadow disagreeing with the pixels.
        TWord codes[ROW_WORDS];
        TWord differ = 0;
#pragma GCC unroll 10
        for (int32_t j = 0; j < ROW_WORDS; ++j) {
            codes[j] = __atomic_load_n(&vram[w + j], __ATOMIC_RELAXED);
            differ |= codes[j] ^ shadow[w + j];
        }
        if (differ == 0 && !everyCell) continue;
        for (int32_t j = 0; j < ROW_WORDS; ++j)
            if (codes[j] != shadow[w + j] || everyCell) DrawWord((w + j) * WORD_CELLS, codes[j], everyCell);
    }
    SCRDRAWN = true;
}
