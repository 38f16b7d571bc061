// The screen thread on real threads: frame pacing against the fake clock, termination, thread
// replacement, and drawing while another thread writes video RAM (directly or through the bus).
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "bus/Brisel.h"
#include "tests/frontend/fixture.h"

namespace {

class ScreenThreadTest : public TFrontendTest {
protected:
    // Runs a screen thread that is told to terminate from inside its own tick read number
    // stopAtTick (0 = the first frame's start), then frees it.
    static void RunUntilTick(int stopAtTick) {
        TDrawScreenThread* thread = TThread::Create<TDrawScreenThread>(true, SCREENTHREAD_STACK);
        ASSERT_NE(thread, nullptr);
        fake::OnTick([thread, stopAtTick](int call) {
            if (call == stopAtTick) thread->Terminate();
        });
        ASSERT_TRUE(thread->Start());
        fake::WaitUntilEnded(1);
        TThread::Free(thread);
    }
};

TEST_F(ScreenThreadTest, FramePacingFollowsTheDrawingTime) {
    struct Case {
        uint64_t drawing;
        std::vector<uint32_t> sleeps;
        uint64_t frame;  // ms from one frame's start to the next
    };
    for (const Case& c : {Case{0, {17, 1}, 18}, Case{16, {1, 1}, 18}, Case{17, {1}, 18}, Case{40, {1}, 41}}) {
        SCOPED_TRACE(c.drawing);
        fake::Reset();
        ResetProgram();
        Grant();
        fake::SetTickAdvances({0, c.drawing, 0, c.drawing});
        const uint64_t start = fake::Snapshot().now;

        RunUntilTick(2);  // two frames; the stop lands at the start of the second

        std::vector<uint32_t> twice = c.sleeps;
        twice.insert(twice.end(), c.sleeps.begin(), c.sleeps.end());
        const fake::TRecord record = fake::Snapshot();
        EXPECT_EQ(record.sleeps, twice);
        EXPECT_EQ(record.tickCalls, 4);
        EXPECT_EQ(record.now - start, 2 * c.frame);
        EXPECT_EQ(record.buffer.PixelAt(0, 0), 0xFF0000FFu);  // the first frame drew
    }
}

TEST_F(ScreenThreadTest, TerminationBeforeTheFirstFrameDrawsNothing) {
    Grant();
    TDrawScreenThread* thread = TThread::Create<TDrawScreenThread>(true, SCREENTHREAD_STACK);
    ASSERT_NE(thread, nullptr);
    thread->Terminate();
    ASSERT_TRUE(thread->Start());
    TThread::Free(thread);

    const fake::TRecord record = fake::Snapshot();
    EXPECT_EQ(record.tickCalls, 0);
    EXPECT_TRUE(record.sleeps.empty());
    EXPECT_TRUE(BufferUntouched());
}

// The body itself, run here without a thread of its own.
class ScreenThreadBody : public TDrawScreenThread {
public:
    using TDrawScreenThread::Execute;
};

TEST_F(ScreenThreadTest, BodyTestsTheFlagBeforeItsFirstFrame) {
    Grant();
    ScreenThreadBody body;
    body.Terminate();

    body.Execute();

    const fake::TRecord record = fake::Snapshot();
    EXPECT_EQ(record.tickCalls, 0);
    EXPECT_TRUE(record.sleeps.empty());
    EXPECT_TRUE(BufferUntouched());
}

TEST_F(ScreenThreadTest, TerminationDuringAFrameLetsItFinish) {
    Grant();
    RunUntilTick(0);  // requested right after the frame read its start time

    const fake::TRecord record = fake::Snapshot();
    EXPECT_EQ(record.tickCalls, 2);  // one UPDATE_SCRN, none after
    EXPECT_EQ(record.sleeps, (std::vector<uint32_t>{17, 1}));
    EXPECT_EQ(record.buffer.PixelAt(319, 199), 0xFF0000FFu);
}

TEST_F(ScreenThreadTest, ReplacementEndsTheOldThreadBeforeStartingTheNew) {
    // The first thread is well into its frames when it is replaced.
    std::atomic<bool> drawing{false};
    fake::OnSleep([&drawing](uint32_t, int) { drawing = true; });
    DRAWSCREENTHREAD();
    ASSERT_NE(SCREENTHREAD, nullptr);
    while (!drawing) std::this_thread::yield();
    bool noneWhileJoining = false;
    fake::OnJoin([&noneWhileJoining] { noneWhileJoining = SCREENTHREAD == nullptr; });

    DRAWSCREENTHREAD();

    EXPECT_NE(SCREENTHREAD, nullptr);
    EXPECT_TRUE(noneWhileJoining);
    fake::OnJoin(nullptr);
    TThread::Free(SCREENTHREAD);
    SCREENTHREAD = nullptr;
    fake::OnSleep(nullptr);
    const fake::TRecord record = fake::Snapshot();
    EXPECT_EQ(record.stackSizes, (std::vector<uint32_t>{4194304, 4194304}));
    const auto& events = record.threadEvents;
    auto at = [&events](const char* event) { return std::find(events.begin(), events.end(), event) - events.begin(); };
    EXPECT_LT(at("end 1"), at("joined 1"));
    EXPECT_LT(at("joined 1"), at("begin 2"));
    EXPECT_LT(at("begin 2"), at("end 2"));
    EXPECT_LT(at("end 2"), static_cast<long>(events.size()));
}

// The shadow outlives the thread: a new thread draws only what changed since the old one's pass.
TEST_F(ScreenThreadTest, ReplacementRedrawsOnlyCellsChangedSinceTheLastPass) {
    for (int c = 0; c < 256; ++c)
        for (int r = 0; r < 8; ++r) FONTROM[8 * c + r] = static_cast<uint8_t>(c * 3 + r);
    for (int32_t i = 0; i < SCREEN_CELLS; ++i) SetVram(i, static_cast<uint8_t>(i % 255 + 1));
    Grant();
    constexpr int32_t CHANGED = 77;
    std::atomic<bool> firstPass{false}, changed{false}, secondPass{false};
    // On the new thread, before its first frame (the old one has ended): a marker over the whole
    // buffer and one cell changed.
    fake::OnTick([&changed](int) {
        if (changed) return;
        const auto events = fake::Snapshot().threadEvents;
        if (std::find(events.begin(), events.end(), "begin 2") == events.end()) return;
        RefillBuffer();
        SetVram(CHANGED, 0xEE);
        changed = true;
    });
    fake::OnSleep([&](uint32_t, int) { (changed ? secondPass : firstPass) = true; });

    DRAWSCREENTHREAD();
    ASSERT_NE(SCREENTHREAD, nullptr);
    while (!firstPass) std::this_thread::yield();
    DRAWSCREENTHREAD();
    ASSERT_NE(SCREENTHREAD, nullptr);
    while (!secondPass) std::this_thread::yield();
    TThread::Free(SCREENTHREAD);
    SCREENTHREAD = nullptr;

    EXPECT_TRUE(CellShows(CHANGED % 40, CHANGED / 40, 0xEE));
    const fake::TBuffer buffer = fake::Snapshot().buffer;
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x) {
            if (y / 8 * 40 + x / 8 == CHANGED) continue;
            ASSERT_EQ(buffer.PixelAt(x, y), 0xA5A5A5A5u) << x << "," << y;
        }
}

TEST_F(ScreenThreadTest, RefusedThreadLeavesNoScreenThread) {
    fake::FailThreadStart(true);
    DRAWSCREENTHREAD();
    EXPECT_EQ(SCREENTHREAD, nullptr);
}

TEST_F(ScreenThreadTest, CellsWrittenWhileDrawingEndUpShownAndShadowed) {
    // A processor loop's stores, byte by byte: as the front end makes them, and through the bus.
    const std::pair<const char*, std::function<void(uint32_t, uint8_t)>> writers[] = {
        {"atomic byte store",
         [](uint32_t cell, uint8_t code) { __atomic_store_n(&MEMORY[VRAM_BASE + cell], code, __ATOMIC_RELAXED); }},
        {"Z80_WRMEM", [](uint32_t cell, uint8_t code) { Z80_WRMEM(static_cast<int32_t>(VRAM_BASE + cell), code); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        fake::Reset();
        ResetProgram();
        for (int c = 0; c < 256; ++c)
            for (int r = 0; r < 8; ++r) FONTROM[8 * c + r] = static_cast<uint8_t>(c * 3 + r);
        Grant();
        std::atomic<int> frames{0};  // frames finished, counted at their closing 1 ms sleep
        fake::OnSleep([&frames](uint32_t ms, int) {
            if (ms == 1) ++frames;
        });
        DRAWSCREENTHREAD();
        ASSERT_NE(SCREENTHREAD, nullptr);

        // Writes go on until a few whole frames have been drawn beside them.
        std::thread writer([&frames, &write = write] {
            const int start = frames;
            uint32_t x = 12345;
            for (uint64_t n = 0; n < 200000 || frames < start + 4; ++n) {
                x = x * 1103515245u + 12345u;
                write((x >> 8) % VRAM_CELLS, static_cast<uint8_t>(x >> 20));
            }
        });
        writer.join();
        TThread::Free(SCREENTHREAD);
        SCREENTHREAD = nullptr;
        fake::OnSleep(nullptr);

        UPDATE_SCRN();  // the last changes, as the next frame would draw them
        for (int32_t i = 0; i < SCREEN_CELLS; ++i) {
            ASSERT_EQ(SCRCHAR[i], MEMORY[VRAM_BASE + i]) << i;
            ASSERT_TRUE(CellShows(i % 40, i / 40, SCRCHAR[i])) << i;
        }
    }
}

}  // namespace
