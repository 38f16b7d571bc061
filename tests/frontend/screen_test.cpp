// Rendering: glyph bits, cell geometry and the shadow that limits redrawing to changed cells.
#include "tests/frontend/fixture.h"

namespace {

class ScreenTest : public TFrontendTest {
protected:
    void SetUp() override {
        TFrontendTest::SetUp();
        Grant();
    }

    // Pretends the first full pass is done with all cells at code 0, buffer as the fake left it.
    static void AfterFirstPass() { SCRDRAWN = true; }
};

TEST_F(ScreenTest, GlyphRowsAreDrawnBit7LeftmostInFgAndBg) {
    const uint8_t rows[8] = {0x80, 0x01, 0x00, 0xFF, 0xAA, 0x55, 0x0F, 0xF0};
    std::memcpy(&FONTROM[0x208], rows, 8);  // code 0x41

    DRAWCHARTOSURFACE(8, 16, 0x41);

    const fake::TBuffer buffer = fake::Snapshot().buffer;
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_EQ(buffer.PixelAt(8 + k, 16 + r), (rows[r] >> (7 - k)) & 1 ? 0xFFFFFFFFu : 0xFF0000FFu)
                << "row " << r << " column " << k;
    EXPECT_TRUE(CellShows(1, 2, 0x41));
    // Nothing beyond the cell.
    for (auto [x, y] : {std::pair{7u, 16u}, {16u, 16u}, {8u, 15u}, {15u, 24u}})
        EXPECT_EQ(buffer.PixelAt(x, y), 0xA5A5A5A5u) << x << "," << y;
}

TEST_F(ScreenTest, GlyphsTakeTheColoursSetLast) {
    // Colours set again between draws, one of them or both: every draw shows the ones set last.
    const uint8_t rows[8] = {0x80, 0x01, 0x00, 0xFF, 0xAA, 0x55, 0x0F, 0xF0};
    std::memcpy(&FONTROM[0x208], rows, 8);  // code 0x41
    const std::pair<uint32_t, uint32_t> colours[] = {{0xFFFFFFFF, 0xFF0000FF}, {0x11223344, 0xFF0000FF},
                                                     {0x11223344, 0x55667788}, {0, 0}, {0xFFFFFFFF, 0xFF0000FF}};
    for (const auto& [fg, bg] : colours) {
        SCOPED_TRACE(testing::Message() << std::hex << fg << " on " << bg);
        FG = fg;
        BG = bg;

        DRAWCHARTOSURFACE(8, 16, 0x41);

        const fake::TBuffer buffer = fake::Snapshot().buffer;
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t k = 0; k < 8; ++k)
                ASSERT_EQ(buffer.PixelAt(8 + k, 16 + r), (rows[r] >> (7 - k)) & 1 ? fg : bg) << r << "," << k;
    }
}

TEST_F(ScreenTest, EachCellCoversItsOwn8x8Block) {
    std::memset(&FONTROM[8], 0xFF, 8);  // code 1: solid FG
    struct Case {
        int32_t cell;
        uint32_t x, y;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{3, 24, 0}, Case{39, 312, 0}, Case{40, 0, 8}, Case{999, 312, 192}}) {
        SCOPED_TRACE(c.cell);
        std::memset(SCRCHAR, 0, sizeof SCRCHAR);
        std::memset(MEMORY + VRAM_BASE, 0, VRAM_CELLS);
        RefillBuffer();
        AfterFirstPass();
        SetVram(c.cell, 1);

        UPDATE_SCRN();

        const fake::TBuffer buffer = fake::Snapshot().buffer;
        int foreground = 0;
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 320; ++x)
                if (buffer.PixelAt(x, y) == 0xFFFFFFFFu) {
                    ++foreground;
                    EXPECT_TRUE(x >= c.x && x < c.x + 8 && y >= c.y && y < c.y + 8) << x << "," << y;
                }
        EXPECT_EQ(foreground, 64);
        EXPECT_EQ(SCRCHAR[c.cell], 1);
    }
}

TEST_F(ScreenTest, FirstPassDrawsEveryCellIncludingCodeZero) {
    // All-zero character ROM: every drawn cell is solid BG, whatever its code.
    for (int32_t i = 0; i < SCREEN_CELLS; ++i) SetVram(i, static_cast<uint8_t>(i % 3));  // a third are 0

    UPDATE_SCRN();

    const fake::TBuffer buffer = fake::Snapshot().buffer;
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x) ASSERT_EQ(buffer.PixelAt(x, y), 0xFF0000FFu) << x << "," << y;
    for (int32_t i = 0; i < SCREEN_CELLS; ++i) ASSERT_EQ(SCRCHAR[i], i % 3) << i;
}

TEST_F(ScreenTest, LaterPassesRedrawOnlyCellsWhoseCodeDiffers) {
    for (int c = 0; c < 256; ++c)
        for (int r = 0; r < 8; ++r) FONTROM[8 * c + r] = static_cast<uint8_t>(c ^ (r * 0x11));
    for (int32_t i = 0; i < SCREEN_CELLS; ++i) SetVram(i, static_cast<uint8_t>(i * 13));
    UPDATE_SCRN();

    // No change: not one pixel written.
    RefillBuffer();
    UPDATE_SCRN();
    EXPECT_TRUE(BufferUntouched());

    // A -> B -> A between two passes: not redrawn.
    SetVram(100, 0x42);
    SetVram(100, static_cast<uint8_t>(100 * 13));
    UPDATE_SCRN();
    EXPECT_TRUE(BufferUntouched());

    // Two cells of one word change, the one between them does not; 5 -> 0 is redrawn.
    SetVram(8, 0x41);
    SetVram(10, 0x43);
    SetVram(500, 5);
    UPDATE_SCRN();
    RefillBuffer();
    SetVram(500, 0);
    UPDATE_SCRN();
    EXPECT_TRUE(CellShows(20, 12, 0));
    EXPECT_EQ(SCRCHAR[500], 0);
    EXPECT_EQ(SCRCHAR[8], 0x41);
    EXPECT_EQ(SCRCHAR[10], 0x43);
    EXPECT_EQ(SCRCHAR[9], static_cast<uint8_t>(9 * 13));

    RefillBuffer();
    SetVram(8, 0x10);
    SetVram(10, 0x11);
    UPDATE_SCRN();
    EXPECT_TRUE(CellShows(8, 0, 0x10));
    EXPECT_TRUE(CellShows(10, 0, 0x11));
    const fake::TBuffer buffer = fake::Snapshot().buffer;
    EXPECT_EQ(buffer.PixelAt(9 * 8, 0), 0xA5A5A5A5u);  // cell 9 left alone
    EXPECT_EQ(buffer.PixelAt(20 * 8, 12 * 8), 0xA5A5A5A5u);
}

}  // namespace
