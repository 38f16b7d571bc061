/*
 * Start hands the static Run trampoline and this object to ThreadStart only while no handle
 * exists, Run skips Execute when termination was already requested, and Free requests termination,
 * joins the handle, then deletes the object.
 */
#include "platform/thread.h"

bool TThread::Start() {
    if (handle_ != nullptr) return true;
    handle_ = ThreadStart(&TThread::Run, this, stackSize_);
    return handle_ != nullptr;
}

void TThread::Terminate() { terminated_.store(true, std::memory_order_release); }

void TThread::Run(void* self) {
    auto* thread = static_cast<TThread*>(self);
    // A thread told to terminate before it got to run skips its body.
    if (!thread->Terminated()) thread->Execute();
}

void TThread::Free(TThread* thread) {
    if (thread == nullptr) return;
    thread->Terminate();
    if (thread->handle_ != nullptr) {
        ThreadJoin(thread->handle_);
        thread->handle_ = nullptr;
    }
    delete thread;
}

TThread::~TThread() = default;
