// scheduler: cooperative threads on core 0.
//
// A thread runs until it sleeps, joins or ends; then the next ready thread in creation order
// runs. When none is ready the core waits (asleep in WFI where the timer can wake it) for the
// earliest sleeper. There is no preemption and no other core, so the platform's own data needs
// no locks. Each thread has its own stack of exactly the size asked for, with a guard word at
// its bottom that is checked at every switch.
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct TContext {
    uint32_t r4_r11[8];
    uint32_t sp;
    uint32_t lr;
    uint64_t d8_d15[8];
};

enum class TThreadState { Ready, Sleeping, Joining, Finished };

struct TThreadHandle {
    TContext context{};
    TThreadState state = TThreadState::Ready;
    uint64_t wakeAt = 0;               // microseconds, while Sleeping
    TThreadHandle* joining = nullptr;  // the thread this one waits for, while Joining
    void (*body)(void*) = nullptr;
    void* argument = nullptr;
    uint8_t* stack = nullptr;          // lowest address, the guard word; the boot stack for main
    TThreadHandle* next = nullptr;     // ring of all threads
    const char* name = "";
};

class TScheduler {
public:
    // Adopts the running code (on the boot stack) as the main thread.
    void Initialise();
    TThreadHandle* Start(void (*body)(void*), void* argument, uint32_t stackSize,
                         const char* name);
    void Join(TThreadHandle* thread);
    void SleepMicroseconds(uint64_t microseconds);
    [[noreturn]] void Exit();  // the calling thread ends

private:
    void Schedule();  // runs another thread until the current one is ready again
    TThreadHandle* PickNext();
    void Unlink(TThreadHandle* thread);

    TThreadHandle main_;
    TThreadHandle* current_ = nullptr;
};

extern TScheduler Scheduler;
