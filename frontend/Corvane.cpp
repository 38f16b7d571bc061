// The program's main routine, called once by the platform on its main thread.
#include "frontend/main.h"
#include "platform/platform.h"

int Corvane() {
    // INIT has already reported why it stopped.
    if (!INIT()) return 1;
    MAINLOOP();
}
