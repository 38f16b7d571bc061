// Threads, sleep and clocks on the desktop: POSIX threads and clocks.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/platform.h"
#include "platform/shared/thread_start.h"

// Allocated by ThreadStart and owned by its caller until ThreadJoin deletes it; Run reads body and
// argument from it on the new thread.
struct TThreadHandle {
    pthread_t thread;
    void (*body)(void*);
    void* argument;
};

namespace {

// Adapts the pthread start signature to body(argument); the body's return ends the thread.
void* Run(void* handle) {
    auto* h = static_cast<TThreadHandle*>(handle);
    h->body(h->argument);
    return nullptr;
}

}  // namespace

TThreadHandle* ThreadStart(void (*body)(void*), void* argument, uint32_t stackSize) {
    // A null body or a stack size outside THREAD_STACK_MIN to THREAD_STACK_MAX yields nullptr
    // before anything is allocated.
    if (body == nullptr || stackSize < THREAD_STACK_MIN || stackSize > THREAD_STACK_MAX) return nullptr;
    auto* handle = new (std::nothrow) TThreadHandle{{}, body, argument};
    if (handle == nullptr) return nullptr;
    if (!HostThreadCreate(handle->thread, &Run, handle, stackSize)) {
        delete handle;
        return nullptr;
    }
    return handle;
}

// Waits for the body to return, then frees the handle, so each handle may be joined only once.
void ThreadJoin(TThreadHandle* thread) {
    if (thread == nullptr) return;
    pthread_join(thread->thread, nullptr);
    delete thread;
}

void Sleep(uint32_t milliseconds) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Both parts stay below a second, so one carry is enough: 1500 ms from tv_nsec 700000000 gives
    // 1200000000, carried to 200000000 and one more second.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        deadline.tv_sec += 1;
    }
    // An absolute deadline: a signal that interrupts the sleep does not stretch it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// Milliseconds since an unspecified start, unaffected by changes to the wall clock.
uint64_t GetTickCount64() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint64_t ClockEntropy() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t ns = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    // Two runs started in the same nanosecond still differ by their process ids.
    return ns ^ (static_cast<uint64_t>(getpid()) << 40) ^ (static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull);
}
