// The screen thread: draws the changed cells about every 18 ms.
#include "frontend/main.h"
#include "platform/platform.h"

TDrawScreenThread* SCREENTHREAD;

void TDrawScreenThread::Execute() {
    while (!Terminated()) {
        const uint64_t start = GetTickCount64();
        UPDATE_SCRN();
        const int64_t elapsed = static_cast<int64_t>(GetTickCount64() - start);
        // The rest of the frame period; a slow frame is not made up.
        if (SYNCTIME > elapsed)
            Sleep(static_cast<uint32_t>(static_cast<uint64_t>(SYNCTIME) - static_cast<uint64_t>(elapsed)));
        Sleep(1);
    }
}

void DRAWSCREENTHREAD() {
    if (SCREENTHREAD != nullptr) {
        TDrawScreenThread* old = SCREENTHREAD;
        old->Terminate();
        SCREENTHREAD = nullptr;
        TThread::Free(old);  // waits until its last frame, sleeps included, has ended
    }
    // nullptr when the platform refuses the thread: the screen then stays as it is.
    SCREENTHREAD = TThread::Create<TDrawScreenThread>(false, SCREENTHREAD_STACK);
}
