// The desktop platform's threads, sleep and clocks.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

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
    EXPECT_NE(ClockEntropy(), ClockEntropy());
}

}  // namespace
