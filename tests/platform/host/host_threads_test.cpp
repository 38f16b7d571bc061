// The desktop platform's threads, sleep and clocks, and its framebuffer and console shared
// between threads.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

struct Probe {
    std::atomic<size_t> stack{0};
    std::atomic<bool> ran{false};
};

void Measure(void* argument) {
    auto* probe = static_cast<Probe*>(argument);
    Sleep(20);  // the join must wait for this
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    probe->stack = size;
    probe->ran = true;
}

TEST(Threads, GetExactlyTheRequestedStackAndJoinWaitsForTheBody) {
    // Smallest first: the C library may hand a finished thread's larger stack to a later one.
    Probe smallest;  // below what the host's threads need: still runs, on a larger stack
    TThreadHandle* thread = ThreadStart(&Measure, &smallest, 4096);
    ASSERT_NE(thread, nullptr);
    ThreadJoin(thread);
    EXPECT_TRUE(smallest.ran);
    EXPECT_GE(smallest.stack, 4096u);
    for (uint32_t size : {65536u, 1048576u, 4194304u}) {
        Probe probe;
        thread = ThreadStart(&Measure, &probe, size);
        ASSERT_NE(thread, nullptr) << size;
        ThreadJoin(thread);
        EXPECT_TRUE(probe.ran) << size;
        // Sanitizers raise small stacks; the screen thread's 4 MiB arrives exactly.
        EXPECT_GE(probe.stack, size);
        if (size == 4194304u) {
            EXPECT_EQ(probe.stack, size);
        }
    }
}

TEST(Threads, RefusesStacksOutsideTheRangeAndMissingBodies) {
    Probe probe;
    for (uint32_t size : {0u, 4095u, 4194305u}) EXPECT_EQ(ThreadStart(&Measure, &probe, size), nullptr) << size;
    EXPECT_EQ(ThreadStart(nullptr, &probe, 65536), nullptr);
    ThreadJoin(nullptr);
    EXPECT_FALSE(probe.ran);
}

TEST(Clocks, SleepLastsAtLeastItsTimeOnTheMonotonicTick) {
    for (uint32_t ms : {0u, 1u, 25u}) {
        const uint64_t before = GetTickCount64();
        Sleep(ms);
        const uint64_t after = GetTickCount64();
        EXPECT_GE(after, before + ms) << ms;
    }
}

TEST(Clocks, EntropyMovesOn) {
    // A coarse clock may give the same value twice in a row; it must move on within a while.
    const uint64_t first = ClockEntropy();
    bool moved = false;
    for (int i = 0; i < 100 && !moved; ++i) {
        Sleep(10);
        moved = ClockEntropy() != first;
    }
    EXPECT_TRUE(moved);
}

// The front end's screen thread stores pixels (relaxed 32-bit atomics, as PUTPIXEL does) and
// another thread writes console lines while the window thread takes snapshots.
constexpr uint32_t WIDTH = 320;
constexpr uint32_t HEIGHT = 200;
constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t MAX_PASSES = 255;
constexpr int LINES = 100;

// Pass p paints pixel i with p and the low bits of i: a pixel out of place or torn shows.
uint32_t Paint(uint32_t pass, uint32_t i) { return BLACK | pass << 16 | (i & 0xFFFF); }

struct TShared {
    uint32_t* pixels = nullptr;
    uint32_t stride = 0;
    int32_t window = INVALID_HANDLE_VALUE;
    std::atomic<uint32_t> snapshots{0};
    std::atomic<uint32_t> lastPass{0};
    std::atomic<bool> painted{false};
};

void PaintPasses(void* argument) {
    auto* shared = static_cast<TShared*>(argument);
    uint32_t pass = 1;
    for (;; ++pass) {
        for (uint32_t y = 0; y < HEIGHT; ++y) {
            for (uint32_t x = 0; x < WIDTH; ++x) {
                uint32_t* pixel = shared->pixels + y * shared->stride + x;
                __atomic_store_n(pixel, Paint(pass, y * WIDTH + x), __ATOMIC_RELAXED);
            }
        }
        // Enough passes to overlap several snapshots, without depending on timing.
        if (pass == MAX_PASSES || (pass >= 20 && shared->snapshots.load() >= 10)) break;
    }
    shared->lastPass = pass;
    shared->painted = true;
}

void WriteLines(void* argument) {
    auto* shared = static_cast<TShared*>(argument);
    for (int i = 0; i < LINES; ++i) {
        ConsoleWindowWriteLn(shared->window, ("line " + std::to_string(i)).c_str());
    }
}

TEST(SharedScreen, SnapshotsSeeWholePixelsInOrderWhileOthersPaintAndWrite) {
    ASSERT_TRUE(HostFramebufferInit(WIDTH, HEIGHT));
    TFramebufferProperties p{};
    ASSERT_EQ(FramebufferDeviceGetProperties(FramebufferDeviceGetDefault(), &p), ERROR_SUCCESS);
    TShared shared;
    shared.pixels = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(p.Address));
    shared.stride = p.Pitch / 4;
    shared.window = ConsoleWindowCreate(ConsoleDeviceGetDefault(), CONSOLE_POSITION_FULL, true);
    ASSERT_NE(shared.window, INVALID_HANDLE_VALUE);

    ::testing::internal::CaptureStdout();
    TThreadHandle* writer = ThreadStart(&WriteLines, &shared, 1048576);
    TThreadHandle* painter = ThreadStart(&PaintPasses, &shared, 1048576);
    if (painter == nullptr) shared.painted = true;

    // Each pixel is black or some pass's colour for its place, and never goes back to an
    // earlier pass from one snapshot to the next. No early return while the threads run.
    std::vector<uint32_t> seen(WIDTH * HEIGHT, 0);
    THostPicture picture;
    uint32_t bad = 0;
    while (!shared.painted.load()) {
        if (!HostFramebufferSnapshot(picture) || picture.pixels.size() != seen.size()) {
            ++bad;
            continue;
        }
        for (uint32_t i = 0; i < seen.size(); ++i) {
            const uint32_t v = picture.pixels[i];
            const uint32_t pass = (v >> 16) & 0xFF;
            const bool whole = v == BLACK || (pass >= 1 && v == Paint(pass, i));
            const uint32_t now = v == BLACK ? 0 : pass;
            if (!whole || now < seen[i]) ++bad;
            seen[i] = now;
        }
        ++shared.snapshots;
    }
    ThreadJoin(painter);
    ThreadJoin(writer);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(painter, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(bad, 0u);

    // Once the painter is done the picture is its last pass exactly.
    bool changed = false;
    ASSERT_TRUE(HostFramebufferSnapshot(picture, &changed));
    std::vector<uint32_t> last(WIDTH * HEIGHT);
    for (uint32_t i = 0; i < last.size(); ++i) last[i] = Paint(shared.lastPass, i);
    EXPECT_EQ(picture.pixels, last);

    std::string lines;
    for (int i = 0; i < LINES; ++i) lines += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(out, lines);
}

}  // namespace
