// TThread: a thread object with a terminate request flag, built on the platform's ThreadStart
// and ThreadJoin.
//
// The thread starts only once the object is whole (Create constructs, then starts), and Free
// waits for the body to end before anything of the object is torn down.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/platform.h"

class TThread {
public:
    // Creates a T (derived from TThread) whose thread gets stackSize bytes of stack; unless
    // createSuspended, the thread starts at once. nullptr when the platform refused the thread.
    template <class T, class... Args>
    static T* Create(bool createSuspended, uint32_t stackSize, Args&&... args) {
        T* thread = new T(std::forward<Args>(args)...);
        thread->stackSize_ = stackSize;
        if (!createSuspended && !thread->Start()) {
            delete thread;
            return nullptr;
        }
        return thread;
    }

    // Requests termination and waits until the body has ended, then releases the object.
    static void Free(TThread* thread);

    bool Start();      // starts a suspended thread; false when the platform refused it
    void Terminate();  // sets the terminate request flag; neither waits nor wakes the thread
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

protected:
    TThread() = default;
    virtual ~TThread();
    virtual void Execute() = 0;  // the body; returns when Terminated() is seen

private:
    static void Run(void* self);

    std::atomic<bool> terminated_{false};
    uint32_t stackSize_ = 0;
    TThreadHandle* handle_ = nullptr;

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
};
