// The front end's state back to program load, around every test, with a fresh fake platform.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/main.h"
#include "machine/mem.h"
#include "machine/mz80hw.h"
#include "machine/pit8253.h"
#include "machine/z80.h"
#include "platform/fake/fake.h"

class TFrontendTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        ResetProgram();
    }

    void TearDown() override {
        TThread::Free(SCREENTHREAD);
        SCREENTHREAD = nullptr;
        delete OP;  // the program never frees it; tests start again
        OP = nullptr;
        fake::Reset();
    }

    static void ResetProgram() {
        std::memset(FONTROM, 0, sizeof FONTROM);
        std::memset(MONITORROM, 0, sizeof MONITORROM);
        std::memset(SCRCHAR, 0, sizeof SCRCHAR);
        SCRDRAWN = false;
        FBINFO = {};
        FBDEPTH = 0;
        FG = BG = 0;
        CONSOLE1 = 0;
        IFREQ = CPUSPEED = 0;
        std::memset(MEMORY, 0, sizeof MEMORY);
        std::memset(KEYSELECT, 0, sizeof KEYSELECT);
        std::memset(PIT, 0, sizeof PIT);
        Z80_IPERIOD = Z80_ICOUNT = 0;
    }

    // Bytes that differ from their neighbours and from zero, so a shifted copy shows.
    static std::vector<uint8_t> Pattern(size_t size, uint8_t salt) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 256 + salt) | 1);
        return bytes;
    }

    // The fake's default grant (320x200x32, the given pitch) and the colours INIT sets.
    static void Grant(uint32_t pitch = 1280) {
        fake::Framebuffer().pitch = pitch;
        INITFRAMEBUFFER320X200();
        FG = 0xFFFFFFFF;
        BG = 0xFF0000FF;
    }

    // Whether the granted buffer, guards and row tails included, holds only what the fake put there.
    static bool BufferUntouched() {
        const fake::TBuffer buffer = fake::Snapshot().buffer;
        for (size_t i = 0; i < buffer.regionSize; ++i)
            if (buffer.region[i] != fake::FILL) return false;
        return true;
    }

    static void RefillBuffer() {
        const fake::TBuffer buffer = fake::Snapshot().buffer;
        std::memset(buffer.region, fake::FILL, buffer.regionSize);
    }

    static void SetVram(int32_t cell, uint8_t code) {
        __atomic_store_n(&MEMORY[VRAM_BASE + cell], code, __ATOMIC_RELAXED);
    }

    // Whether cell (column, row) shows the glyph of code in FG/BG.
    static bool CellShows(uint32_t column, uint32_t row, uint8_t code) {
        const fake::TBuffer buffer = fake::Snapshot().buffer;
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t k = 0; k < 8; ++k) {
                const bool set = (FONTROM[8 * code + r] >> (7 - k)) & 1;
                if (buffer.PixelAt(8 * column + k, 8 * row + r) != (set ? 0xFFFFFFFFu : 0xFF0000FFu))
                    return false;
            }
        return true;
    }
};
