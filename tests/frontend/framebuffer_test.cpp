// Framebuffer set-up, the judgement of the grant, and PUTPIXEL's addressing.
#include "tests/frontend/fixture.h"

namespace {

// Inherits the fixture, which resets the fake platform and the program's globals before and after
// each test.
class FramebufferTest : public TFrontendTest {};

TEST_F(FramebufferTest, RequestsExactly320x200x32AndKeepsTheGrant) {
    // A pitch of 1,280 is exactly 320 words; 1,536 is wider, so FBINFO.Pitch must come from the
    // grant and not from the width.
    for (uint32_t pitch : {1280u, 1536u}) {
        SCOPED_TRACE(pitch);
        // The fixture resets only once per test, so each pass of the loop starts again by hand.
        fake::Reset();
        ResetProgram();
        fake::Framebuffer().pitch = pitch;

        INITFRAMEBUFFER320X200();

        const fake::TRecord record = fake::Snapshot();
        ASSERT_EQ(record.setRequests.size(), 1u);
        uint32_t fields[22];
        // The request is compared as 22 raw words, so any field set other than depth and the four
        // sizes makes the test fail.
        std::memcpy(fields, &record.setRequests[0], sizeof fields);
        uint32_t expected[22] = {};
        expected[4] = 32;                    // Depth
        expected[8] = expected[10] = 320;    // PhysicalWidth, VirtualWidth
        expected[9] = expected[11] = 200;    // PhysicalHeight, VirtualHeight
        for (int i = 0; i < 22; ++i) EXPECT_EQ(fields[i], expected[i]) << "field " << i;

        EXPECT_EQ(FBINFO.Width, 320u);
        EXPECT_EQ(FBINFO.Height, 200u);
        EXPECT_EQ(FBINFO.Pitch, pitch);
        EXPECT_EQ(FBINFO.Address, record.buffer.Address());
        EXPECT_NE(FBINFO.Address, 0u);
        EXPECT_TRUE(FRAMEBUFFERGRANTED());
        EXPECT_EQ(record.lineCount, 0u);
    }
}

TEST_F(FramebufferTest, FailedReplyLeavesFbinfoZero) {
    // Covers both a device whose GetProperties fails and no device at all; FBINFO stays zero
    // either way.
    for (bool device : {true, false}) {
        SCOPED_TRACE(device ? "get fails" : "no device");
        fake::Reset();
        ResetProgram();
        fake::Framebuffer().device = device;
        fake::Framebuffer().getResult = ERROR_OPERATION_FAILED;

        INITFRAMEBUFFER320X200();

        EXPECT_EQ(FBINFO.Width + FBINFO.Height + FBINFO.Pitch + FBINFO.Address, 0u);
        EXPECT_FALSE(FRAMEBUFFERGRANTED());
        EXPECT_EQ(fake::Snapshot().lineCount, 0u);
    }
}

TEST_F(FramebufferTest, NothingIsDrawnUnlessAWhole32BitBufferWasGranted) {
    struct Case {
        const char* name;
        void (*script)(fake::TFramebufferScript&);
    };
    // Each case breaks one condition of the grant: the reply, the depth, the address, the width,
    // the height, a pitch below 1,280, and a pitch that is not a multiple of 4.
    const Case cases[] = {
        {"get fails", [](fake::TFramebufferScript& s) { s.getResult = ERROR_OPERATION_FAILED; }},
        {"16 bits", [](fake::TFramebufferScript& s) { s.depth = 16; }},
        {"zero address", [](fake::TFramebufferScript& s) { s.zeroAddress = true; }},
        {"narrower", [](fake::TFramebufferScript& s) { s.width = 256; }},
        {"lower", [](fake::TFramebufferScript& s) { s.height = 192; }},
        {"short pitch", [](fake::TFramebufferScript& s) { s.pitch = 1024; }},
        {"unaligned pitch", [](fake::TFramebufferScript& s) { s.pitch = 1282; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        ResetProgram();
        c.script(fake::Framebuffer());
        INITFRAMEBUFFER320X200();
        FG = 0xFFFFFFFF;
        BG = 0xFF0000FF;
        // Distinct codes in every cell, so any drawing at all would change the buffer.
        for (int32_t i = 0; i < SCREEN_CELLS; ++i) SetVram(i, static_cast<uint8_t>(i));

        EXPECT_FALSE(FRAMEBUFFERGRANTED());
        UPDATE_SCRN();

        EXPECT_TRUE(BufferUntouched());
    }
}

TEST_F(FramebufferTest, PutPixelAddressesRowsByPitchInLittleEndianWords) {
    // With pitch 1,536, pixel (319, 199) lies at 199 * 1536 + 319 * 4 = 306,940 bytes past pixel
    // (0, 0).
    Grant(1536);
    uint8_t* base = fake::Snapshot().buffer.region + fake::GUARD;
    struct Case {
        int32_t x, y;
        uint32_t offset;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 4}, Case{319, 0, 1276}, Case{0, 1, 1536},
                          Case{319, 199, 199 * 1536 + 1276}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        RefillBuffer();
        PUTPIXEL(c.x, c.y, 0xFF0000FF);
        EXPECT_EQ(base[c.offset + 0], 0xFF);
        EXPECT_EQ(base[c.offset + 1], 0x00);
        EXPECT_EQ(base[c.offset + 2], 0x00);
        EXPECT_EQ(base[c.offset + 3], 0xFF);
        PUTPIXEL(c.x, c.y, 0xFFFFFFFF);
        EXPECT_EQ(base[c.offset] & base[c.offset + 1] & base[c.offset + 2] & base[c.offset + 3], 0xFF);
        // The four bytes go back to FILL, so BufferUntouched then proves that the two calls wrote
        // nothing else.
        std::memset(base + c.offset, fake::FILL, 4);
        EXPECT_TRUE(BufferUntouched());
    }
}

TEST_F(FramebufferTest, FullRedrawStaysInsideTheRowsOfAWidePitch) {
    Grant(1536);
    // Every glyph row is 0xF0, so each cell's left four pixels are FG and its right four are BG.
    // Pixel (0, 0) is therefore FG and pixel (319, 199) is BG.
    std::memset(FONTROM, 0xF0, sizeof FONTROM);

    UPDATE_SCRN();

    const fake::TBuffer buffer = fake::Snapshot().buffer;
    const uint8_t* region = buffer.region;
    // The leading guard, then bytes 1,280 to 1,535 of each row, then the trailing guard after row
    // 199 must all still hold FILL.
    for (size_t i = 0; i < fake::GUARD; ++i) ASSERT_EQ(region[i], fake::FILL);
    const uint8_t* pixels = region + fake::GUARD;
    for (size_t y = 0; y < 200; ++y)
        for (size_t b = 1280; b < 1536; ++b) ASSERT_EQ(pixels[y * 1536 + b], fake::FILL) << y << "," << b;
    for (size_t i = 0; i < fake::GUARD; ++i) ASSERT_EQ(pixels[200 * 1536 + i], fake::FILL);
    EXPECT_EQ(buffer.PixelAt(319, 199), 0xFF0000FFu);
    EXPECT_EQ(buffer.PixelAt(0, 0), 0xFFFFFFFFu);
}

}  // namespace
