/*
 * Runs cooperative threads kept in one singly linked ring, with current_ pointing at the running
 * thread. Initialise must come first: it adopts the boot code as the main thread and makes it the
 * ring's only member. Start links a new handle in after the current thread. Sleep, Join and Exit
 * set the current thread's state and call Schedule, which picks the next ready thread round robin
 * and switches to it. A joiner frees the finished thread's handle and stack.
 */
#include "platform/rpi/scheduler.h"

#include <cstdlib>
#include <new>

#include "platform/rpi/runtime.h"
#include "platform/rpi/timer.h"
#include "platform/rpi/uart.h"

extern "C" void ContextSwitch(TContext* save, const TContext* load);
extern "C" void ContextStart();
extern "C" uint8_t __svc_stack_bottom[];  // the boot stack, the main thread's

TScheduler Scheduler;

namespace {

// Written to the lowest word of each stack, so a thread whose stack grew down over it is caught at
// its next switch.
constexpr uint32_t STACK_GUARD = 0x57AC6A4D;

void CheckGuard(const TThreadHandle* thread) {
    if (*reinterpret_cast<const uint32_t*>(thread->stack) != STACK_GUARD) {
        KernelLog("stack overflow in thread:");
        KernelLog(thread->name);
        Halt();
    }
}

}  // namespace

// First code of every new thread, entered from ContextStart with the handle.
extern "C" [[noreturn]] void ThreadEntry(TThreadHandle* thread) {
    thread->body(thread->argument);
    Scheduler.Exit();
}

void TScheduler::Initialise() {
    main_.name = "main";
    main_.stack = __svc_stack_bottom;  // never freed: nobody joins the main thread
    *reinterpret_cast<uint32_t*>(main_.stack) = STACK_GUARD;
    main_.next = &main_;
    current_ = &main_;
}

TThreadHandle* TScheduler::Start(void (*body)(void*), void* argument, uint32_t stackSize,
                                 const char* name) {
    if (body == nullptr || stackSize < THREAD_STACK_MIN || stackSize > THREAD_STACK_MAX) return nullptr;
    auto* thread = new (std::nothrow) TThreadHandle;
    if (thread == nullptr) return nullptr;
    thread->stack = static_cast<uint8_t*>(std::malloc(stackSize));
    if (thread->stack == nullptr) {
        delete thread;
        return nullptr;
    }
    *reinterpret_cast<uint32_t*>(thread->stack) = STACK_GUARD;
    thread->body = body;
    thread->argument = argument;
    thread->name = name;
    // Slot 0 carries the handle and slot 1 ThreadEntry for ContextStart, where the first switch
    // into this thread returns. sp is the stack's top rounded down to 8 bytes: a stack at
    // 0x00200010 of size 0x1004 ends at 0x00201014 and starts at 0x00201010.
    thread->context.r4_r11[0] = reinterpret_cast<uint32_t>(thread);
    thread->context.r4_r11[1] = reinterpret_cast<uint32_t>(&ThreadEntry);
    thread->context.sp = (reinterpret_cast<uint32_t>(thread->stack) + stackSize) & ~7u;
    thread->context.lr = reinterpret_cast<uint32_t>(&ContextStart);
    // Into the ring after the current thread; it runs when the current one next waits.
    thread->next = current_->next;
    current_->next = thread;
    return thread;
}

void TScheduler::Join(TThreadHandle* thread) {
    // Null, the caller itself and main never finish, so joining them would wait for ever.
    if (thread == nullptr || thread == current_ || thread == &main_) return;
    // PickNext never chooses the joiner until Exit marks it Ready; a thread that has already
    // finished skips the wait.
    while (thread->state != TThreadState::Finished) {
        current_->state = TThreadState::Joining;
        current_->joining = thread;
        Schedule();
    }
    // Taken out of the ring before it is freed, so no later scan reaches the freed handle.
    Unlink(thread);
    std::free(thread->stack);
    delete thread;
}

void TScheduler::SleepMicroseconds(uint64_t microseconds) {
    current_->state = TThreadState::Sleeping;
    current_->wakeAt = SystemTimer.Microseconds() + microseconds;
    Schedule();
}

void TScheduler::Exit() {
    current_->state = TThreadState::Finished;
    // Whoever waits for this thread may go on; the stack stays until the joiner frees it.
    for (TThreadHandle* t = current_->next; t != current_; t = t->next) {
        if (t->state == TThreadState::Joining && t->joining == current_) {
            t->state = TThreadState::Ready;
            t->joining = nullptr;
        }
    }
    Schedule();
    Halt();  // a finished thread is never resumed
}

void TScheduler::Unlink(TThreadHandle* thread) {
    TThreadHandle* previous = thread;
    while (previous->next != thread) previous = previous->next;
    previous->next = thread->next;
}

TThreadHandle* TScheduler::PickNext() {
    for (;;) {
        const uint64_t now = SystemTimer.Microseconds();
        bool sleeping = false;
        uint64_t earliest = UINT64_MAX;
        // Round robin from the thread after the current one, the current one last.
        TThreadHandle* t = current_;
        // The current thread is checked last, so it keeps running only when no other thread is
        // ready.
        do {
            t = t->next;
            if (t->state == TThreadState::Sleeping && t->wakeAt <= now) t->state = TThreadState::Ready;
            if (t->state == TThreadState::Ready) return t;
            if (t->state == TThreadState::Sleeping) {
                sleeping = true;
                if (t->wakeAt < earliest) earliest = t->wakeAt;
            }
        } while (t != current_);
        // Nothing is ready and nothing sleeps (every thread joining, for example), so no wake-up
        // can ever come.
        if (!sleeping) {
            KernelLog("no thread left to run");
            Halt();
        }
        // After the earliest deadline the ring is scanned again with a fresh time.
        SystemTimer.WaitUntil(earliest);
    }
}

void TScheduler::Schedule() {
    CheckGuard(current_);
    TThreadHandle* next = PickNext();
    if (next == current_) return;
    TThreadHandle* previous = current_;
    current_ = next;
    // Saves this thread's registers and returns only when a later switch loads them again.
    ContextSwitch(&previous->context, &next->context);
    // Back on the previous thread: it is running again.
}

TThreadHandle* ThreadStart(void (*body)(void*), void* argument, uint32_t stackSize) {
    return Scheduler.Start(body, argument, stackSize, "thread");
}

void ThreadJoin(TThreadHandle* thread) { Scheduler.Join(thread); }

void Sleep(uint32_t milliseconds) {
    // Widened before multiplying, so the largest count, 4294967295 ms, becomes 4294967295000 µs
    // without wrapping.
    Scheduler.SleepMicroseconds(static_cast<uint64_t>(milliseconds) * 1000);
}

uint64_t GetTickCount64() { return SystemTimer.Microseconds() / 1000; }
