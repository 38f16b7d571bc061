// Start-up: console window, the wait for the card, both ROM loaders, the stop on an unopenable
// ROM, and the random fill of video RAM.
#include <set>
#include <string>

#include "tests/frontend/fixture.h"

namespace {

using Lines = std::vector<std::string>;

class StartupTest : public TFrontendTest {
protected:
    // A loader that overlooked a drive would wait for ever: C:\ comes late to end the wait and
    // let the test fail instead of hang.
    static void CAppearsAfter50Sleeps() {
        // The callback gets the running count of sleep calls. A second argument of 0 to SetDrive
        // makes the drive answer present from its next test.
        fake::OnSleep([](uint32_t, int call) {
            if (call == 50) fake::SetDrive("C:\\", 0);
        });
    }
};

TEST_F(StartupTest, CardPresentGivesTheEightLinesAndRunsEveryStep) {
    fake::SetDrive("C:\\", 0);
    const auto font = Pattern(2048, 3);
    const auto monitor = Pattern(4096, 9);
    fake::AddFile("C:\\cg_rom", font);
    fake::AddFile("C:\\mon_rom", monitor);

    ASSERT_TRUE(INIT());

    const fake::TRecord record = fake::Snapshot();
    // Lines are kept per output handle. Everything goes to handle 1, the window INIT opened, as
    // CONSOLE1 confirms below.
    EXPECT_EQ(record.lines.at(1), (Lines{"Waiting for C:\\ drive...", "C:\\ is ready.", "Loading font file...",
                                         "Font loaded successfully!", "Waiting for drive...", "Drive is ready.",
                                         "Loading monitor ROM file...", "Monitor ROM loaded successfully!"}));
    // Eight in total across all handles, so nothing was written anywhere else.
    EXPECT_EQ(record.lineCount, 8u);
    // A drive that is ready at its first test needs no 100 ms round.
    EXPECT_TRUE(record.sleeps.empty());
    ASSERT_EQ(record.windowRequests.size(), 1u);
    EXPECT_EQ(record.windowRequests[0].device, fake::DefaultConsole());
    EXPECT_EQ(record.windowRequests[0].position, 0u);
    EXPECT_TRUE(record.windowRequests[0].makeDefault);
    EXPECT_EQ(CONSOLE1, 1);
    EXPECT_EQ(FG, 0xFFFFFFFFu);
    EXPECT_EQ(BG, 0xFF0000FFu);
    EXPECT_EQ(std::vector<uint8_t>(FONTROM, FONTROM + 2048), font);
    EXPECT_EQ(std::vector<uint8_t>(MEMORY, MEMORY + 4096), monitor);
    // One read per file, each asking for exactly the file's size.
    EXPECT_EQ(record.readCounts, (std::vector<int32_t>{2048, 4096}));
    // Both streams were closed after their read.
    EXPECT_EQ(record.openStreams, 0);
    EXPECT_EQ(IFREQ, 60);                        // machine initialised
    EXPECT_EQ(record.setRequests.size(), 1u);    // framebuffer set up
    EXPECT_EQ(FBINFO.Address, record.buffer.Address());
    EXPECT_TRUE(record.stackSizes.empty());      // no screen thread yet
}

// The console is unavailable in two ways: there is no default device, or the window request is
// refused. In both cases INIT carries on and writes its lines to handle -1.
TEST_F(StartupTest, WithoutAConsoleWindowStartUpGoesOnSilently) {
    for (bool noDevice : {true, false}) {
        SCOPED_TRACE(noDevice ? "no default console" : "window refused");
        fake::Reset();
        ResetProgram();
        fake::SetDrive("C:\\", 0);
        if (noDevice)
            fake::SetDefaultConsole(false);
        else
            fake::SetWindowResult(-1);

        ASSERT_TRUE(INIT());

        const fake::TRecord record = fake::Snapshot();
        // With no device, the request is still made, with a null device.
        EXPECT_EQ(record.windowRequests[0].device, noDevice ? nullptr : fake::DefaultConsole());
        EXPECT_EQ(CONSOLE1, -1);
        // No ROM files are added, so the six lines are the two waits, their two "ready" lines and
        // the two not-found reports.
        EXPECT_EQ(record.lines.at(-1).size(), 6u);  // written to the "no window" handle
        EXPECT_EQ(IFREQ, 60);
        EXPECT_EQ(record.setRequests.size(), 1u);
        // INIT sets OP, as the early-stop test below shows by finding it null. It is freed here so
        // that the next round's INIT starts without one.
        delete OP;
        OP = nullptr;
    }
}

TEST_F(StartupTest, FontLoaderWaitsForTheDriveWithoutExtraLines) {
    fake::SetDrive("C:\\", 3);
    ASSERT_TRUE(LOADFONTROM());
    const fake::TRecord record = fake::Snapshot();
    EXPECT_EQ(record.sleeps, (std::vector<uint32_t>{100, 100, 100}));
    EXPECT_EQ(record.driveTests.at("C:\\"), 4);
    EXPECT_EQ(record.lines.at(0), (Lines{"Waiting for C:\\ drive...", "C:\\ is ready.", "Font file not found."}));
}

// Absent ROMs must be reported and cleared to zero. This holds whether the path is missing or a
// directory sits at it.
TEST_F(StartupTest, MissingRomOrDirectoryInItsPlaceIsReportedAndLeavesZeros) {
    for (bool directories : {false, true}) {
        SCOPED_TRACE(directories ? "directories" : "missing");
        fake::Reset();
        ResetProgram();
        fake::SetDrive("C:\\", 0);
        if (directories) {
            fake::AddDirectory("C:\\cg_rom");
            fake::AddDirectory("C:\\mon_rom");
        }
        // The 0x77 fill makes the zeros below prove that the loaders clear their areas.
        std::memset(MEMORY, 0x77, sizeof MEMORY);

        ASSERT_TRUE(LOADFONTROM());
        ASSERT_TRUE(LOADMONITORROM());

        const fake::TRecord record = fake::Snapshot();
        EXPECT_EQ(record.lines.at(0), (Lines{"Waiting for C:\\ drive...", "C:\\ is ready.", "Font file not found.",
                                             "Waiting for drive...", "Drive is ready.",
                                             "Monitor ROM file not found at C:\\mon_rom"}));
        // A directory at the ROM path counts as missing and is never opened.
        EXPECT_TRUE(record.openedPaths.empty());
        EXPECT_EQ(std::vector<uint8_t>(FONTROM, FONTROM + 2048), std::vector<uint8_t>(2048, 0));
        EXPECT_EQ(std::vector<uint8_t>(MEMORY, MEMORY + 4096), std::vector<uint8_t>(4096, 0));
        // The byte just above the 4 KB monitor area keeps its fill.
        EXPECT_EQ(MEMORY[0x1000], 0x77);
    }
}

// The font area takes the first min(size, 2048) bytes and is zero past them. For example, a
// 1000-byte file leaves bytes 1000 to 2047 zero, and a 4096-byte file fills only the first 2048.
// An empty file still counts as loaded.
TEST_F(StartupTest, FontFileOfAnySizeFillsAsMuchAsItHolds) {
    for (size_t size : {0u, 1000u, 2048u, 4096u}) {
        SCOPED_TRACE(size);
        fake::Reset();
        ResetProgram();
        fake::SetDrive("C:\\", 0);
        const auto file = Pattern(size, 5);
        fake::AddFile("C:\\cg_rom", file);

        ASSERT_TRUE(LOADFONTROM());

        const fake::TRecord record = fake::Snapshot();
        EXPECT_EQ(record.lines.at(0).back(), "Font loaded successfully!");
        for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(FONTROM[i], i < size ? file[i] : 0) << i;
        EXPECT_EQ(record.openStreams, 0);
    }
}

// A 5000-byte file gets only its first 4096 bytes copied. The 0x5A fill above 0x1000 shows that
// the loader stops there.
TEST_F(StartupTest, MonitorRomGoesToTheBottom4KAndNothingAbove) {
    fake::SetDrive("C:\\", 0);
    const auto file = Pattern(5000, 1);
    fake::AddFile("C:\\mon_rom", file);
    std::memset(MEMORY + 0x1000, 0x5A, sizeof MEMORY - 0x1000);

    ASSERT_TRUE(LOADMONITORROM());

    const fake::TRecord record = fake::Snapshot();
    EXPECT_EQ(std::vector<uint8_t>(MEMORY, MEMORY + 4096), std::vector<uint8_t>(file.begin(), file.begin() + 4096));
    for (uint32_t a = 0x1000; a < MEMORY_SIZE; ++a) ASSERT_EQ(MEMORY[a], 0x5A) << a;
    EXPECT_EQ(record.lines.at(0).back(), "Monitor ROM loaded successfully!");
    EXPECT_EQ(record.openStreams, 0);
}

TEST_F(StartupTest, MonitorPathIsFatWhenCIsGoneAtTheChoice) {
    struct Case {
        const char* name;
        std::vector<bool> c;  // answers for "C:\" during the monitor loader
        bool fatPresent;
        bool fatFile;
    };
    for (const Case& k : {Case{"C:\\ gone after the wait", {true, false}, false, false},
                          Case{"only fat:\\", {false, false}, true, true}}) {
        SCOPED_TRACE(k.name);
        fake::Reset();
        ResetProgram();
        fake::ScriptDrive("C:\\", k.c, false);
        fake::SetDrive("fat:\\", 0, k.fatPresent);
        // This bounds the wait in case the loader never sees the drive it should.
        CAppearsAfter50Sleeps();
        const auto file = Pattern(4096, 2);
        if (k.fatFile) fake::AddFile("fat:\\mon_rom", file);
        fake::AddFile("C:\\mon_rom", Pattern(4096, 8));
        std::memset(MEMORY, 0x77, 4096);

        ASSERT_TRUE(LOADMONITORROM());

        const fake::TRecord record = fake::Snapshot();
        const Lines lines = record.lines.at(0);
        EXPECT_EQ(lines[1], "Drive is ready.");
        if (k.fatFile) {
            EXPECT_EQ(record.openedPaths, (Lines{"fat:\\mon_rom"}));
            EXPECT_EQ(std::vector<uint8_t>(MEMORY, MEMORY + 4096), file);
        } else {
            EXPECT_EQ(lines.back(), "Monitor ROM file not found at fat:\\mon_rom");
            EXPECT_EQ(std::vector<uint8_t>(MEMORY, MEMORY + 4096), std::vector<uint8_t>(4096, 0));
        }
        EXPECT_TRUE(record.sleeps.empty());
    }
}

TEST_F(StartupTest, MonitorLoaderTestsCThenFatAndSleeps100MsPerRound) {
    struct Case {
        const char* name;
        int rounds;       // rounds with both drives absent
        bool fatAppears;  // which drive then appears
    };
    for (const Case& k : {Case{"C:\\ after 3 rounds", 3, false}, Case{"fat:\\ after 2 rounds", 2, true},
                          Case{"only fat:\\", 0, true}}) {
        SCOPED_TRACE(k.name);
        fake::Reset();
        ResetProgram();
        fake::SetDrive("C:\\", k.fatAppears ? 0 : k.rounds, !k.fatAppears);
        fake::SetDrive("fat:\\", k.fatAppears ? k.rounds : 0, k.fatAppears);
        CAppearsAfter50Sleeps();

        ASSERT_TRUE(LOADMONITORROM());

        const fake::TRecord record = fake::Snapshot();
        Lines tests;
        for (int n = 0; n < k.rounds; ++n) tests.insert(tests.end(), {"C:\\", "fat:\\"});
        tests.push_back("C:\\");
        if (k.fatAppears) tests.push_back("fat:\\");
        tests.push_back("C:\\");  // the path choice
        EXPECT_EQ(record.directoryTests, tests);
        EXPECT_EQ(record.sleeps, std::vector<uint32_t>(static_cast<size_t>(k.rounds), 100));
        // No ROM file is added, so the report names whichever path the choice took.
        EXPECT_EQ(record.lines.at(0).back(),
                  std::string("Monitor ROM file not found at ") + (k.fatAppears ? "fat:\\mon_rom" : "C:\\mon_rom"));
    }
}

// The whole program stops with a non-zero result after the font loader fails to open its file. The
// last line carries the reason the fake gives for the failure.
TEST_F(StartupTest, UnopenableFontStopsStartUpWithOneLine) {
    fake::SetDrive("C:\\", 0);
    fake::AddUnopenableFile("C:\\cg_rom", "Permission denied");
    fake::AddFile("C:\\mon_rom", Pattern(4096, 4));
    std::memset(MEMORY, 0x77, 4096);

    EXPECT_NE(Corvane(), 0);

    const fake::TRecord record = fake::Snapshot();
    EXPECT_EQ(record.lines.at(1), (Lines{"Waiting for C:\\ drive...", "C:\\ is ready.", "Loading font file...",
                                         "Cannot open C:\\cg_rom: Permission denied"}));
    EXPECT_EQ(record.lineCount, 4u);
    EXPECT_EQ(record.openedPaths, (Lines{"C:\\cg_rom"}));
    // The open failed, so no read was made.
    EXPECT_TRUE(record.readCounts.empty());
    EXPECT_EQ(MEMORY[0], 0x77);                 // monitor loader never ran
    EXPECT_EQ(IFREQ, 0);                        // nor INITZ80
    EXPECT_EQ(OP, nullptr);
    EXPECT_TRUE(record.setRequests.empty());    // nor the framebuffer set-up
    EXPECT_TRUE(record.stackSizes.empty());     // nor the main loop
    EXPECT_EQ(MEMORY[VRAM_BASE], 0);
}

// INIT returns false once the monitor ROM fails to open. The font load and its lines come first.
TEST_F(StartupTest, UnopenableMonitorRomStopsBeforeTheCopy) {
    fake::SetDrive("C:\\", 0);
    fake::AddFile("C:\\cg_rom", Pattern(2048, 4));
    fake::AddUnopenableFile("C:\\mon_rom", "Input/output error");
    std::memset(MEMORY, 0x77, 4096);

    EXPECT_FALSE(INIT());

    const fake::TRecord record = fake::Snapshot();
    const Lines lines = record.lines.at(1);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "Loading monitor ROM file...");
    EXPECT_EQ(lines[7], "Cannot open C:\\mon_rom: Input/output error");
    // Unlike a missing file, an unopenable one leaves the monitor area as it was instead of
    // zeroing it.
    EXPECT_EQ(std::vector<uint8_t>(MEMORY, MEMORY + 4096), std::vector<uint8_t>(4096, 0x77));
    EXPECT_EQ(IFREQ, 0);
    EXPECT_TRUE(record.setRequests.empty());
    EXPECT_EQ(record.openStreams, 0);
}

// The random fill must touch video RAM only, reach nearly every code, and repeat itself under the
// fixed clock.
TEST_F(StartupTest, RandomFillWritesOnlyVideoRam) {
    std::memset(MEMORY, 0x77, sizeof MEMORY);
    FILLVRAMWITHRANDOMCHARS();
    const std::vector<uint8_t> first(MEMORY + VRAM_BASE, MEMORY + VRAM_BASE + VRAM_CELLS);

    // Every byte outside the video RAM range must keep the 0x77 fill.
    for (uint32_t a = 0; a < MEMORY_SIZE; ++a) {
        if (a >= VRAM_BASE && a < VRAM_BASE + VRAM_CELLS) continue;
        ASSERT_EQ(MEMORY[a], 0x77) << a;
    }
    // 1,000 draws over 256 codes miss only a handful of them.
    const std::set<uint8_t> codes(first.begin(), first.end());
    EXPECT_GT(codes.size(), 200u);
    EXPECT_TRUE(codes.count(0) && codes.count(255));  // both ends of the range, with the fake's seed

    FILLVRAMWITHRANDOMCHARS();  // seeded from the (fixed) clock: the same pattern again
    EXPECT_EQ(std::vector<uint8_t>(MEMORY + VRAM_BASE, MEMORY + VRAM_BASE + VRAM_CELLS), first);
}

}  // namespace
