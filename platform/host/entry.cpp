// The desktop process: brings the platform up, runs the program on its own "platform main
// thread" and keeps the process's main thread for the window (window.h). A thread of its own
// takes the signals that power the machine off. How the process ends is decided here.
//
//   corvane [--headless] [--scale N] [--screenshot FILE] [DIR | IMAGE]
//
// The machine is powered off by closing the window, SIGINT, SIGTERM or SIGHUP: the process ends
// with status 0 without running static destructors, since the program's threads never stop, and
// without waiting for a console line stuck in its write to a stalled terminal.
// SIGUSR1 writes a screenshot when --screenshot was given (and power-off writes one too).
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/host/host.h"
#include "platform/host/window.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t BOOT_WIDTH = 640;  // the display's mode before the program picks its own
constexpr uint32_t BOOT_HEIGHT = 480;

struct TOptions {
    bool headless = false;
    int scale = 3;
    std::string screenshot;
    std::string drive = "sdcard";
};

const char USAGE[] =
    "usage: corvane [--headless] [--scale N] [--screenshot FILE] [DIR | IMAGE]\n"
    "  DIR               the SD card: a directory (default: sdcard)\n"
    "  IMAGE             the SD card: an image file with a FAT12/16/32 file system\n"
    "  --headless        run without a window\n"
    "  --scale N         window scale, a whole number from 1 to 16 (default: 3)\n"
    "  --screenshot FILE write the screen to FILE as PNG on SIGUSR1 and at power-off\n";

// 0 to go on, -1 for the usage on stdout, else the exit status with the complaint to print.
int Parse(int argc, char** argv, TOptions& options, std::string& complaint) {
    bool haveDrive = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return -1;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if ((arg == "--scale" || arg == "--screenshot") && i + 1 == argc) {
            complaint = arg + " needs a value";
            return 2;
        } else if (arg == "--scale") {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(argv[++i], &end, 10);
            if (errno != 0 || *end != '\0' || n < 1 || n > 16) {
                complaint = "bad scale '" + std::string(argv[i]) + "'";
                return 2;
            }
            options.scale = static_cast<int>(n);
        } else if (arg == "--screenshot") {
            options.screenshot = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && !haveDrive) {
            options.drive = arg;
            haveDrive = true;
        } else {
            complaint = "unexpected argument '" + arg + "'";
            return 2;
        }
    }
    return 0;
}

TOptions options;
sigset_t takenSignals;   // SIGINT, SIGTERM, SIGHUP, SIGUSR1: blocked in every thread ...
sigset_t startMask;      // ... from the start; the mask the process was started with
std::atomic<bool> ending{false};
std::mutex screenshotLock;  // one screenshot at a time; the end waits for one under way

// The caller holds screenshotLock.
void WriteScreenshot() {
    if (options.screenshot.empty()) return;
    THostPicture picture;
    std::string error;
    if (!HostFramebufferSnapshot(picture)) {
        std::fprintf(stderr, "corvane: no picture for the screenshot\n");
    } else if (!HostWritePng(picture, options.screenshot, &error)) {
        std::fprintf(stderr, "corvane: screenshot: %s\n", error.c_str());
    }
}

void Screenshot() {
    std::lock_guard<std::mutex> guard(screenshotLock);
    WriteScreenshot();
}

// Ends the process; the first caller wins, a second one waits for the end. Nothing is flushed:
// console lines bypass stdio and stderr has no buffer. A console line stuck in its write to a
// reader that stopped reading is lost.
[[noreturn]] void End(int status, bool powerOff) {
    if (ending.exchange(true)) {
        for (;;) pause();
    }
    screenshotLock.lock();  // held to the end: no screenshot is left half-written
    if (powerOff) WriteScreenshot();
    std::_Exit(status);
}

// Before any other thread exists, so that every thread inherits the mask and only the signal
// thread takes these signals, synchronously: no handler runs beside the program.
void BlockSignals() {
    sigemptyset(&takenSignals);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&takenSignals, number);
    pthread_sigmask(SIG_BLOCK, &takenSignals, &startMask);
}

// Power-off by signal does not wait for the main thread, which may be slow to get anywhere
// (opening the display, or stuck in a write to a stalled stderr).
void* SignalThread(void*) {
    for (;;) {
        const int number = sigwaitinfo(&takenSignals, nullptr);
        if (number == SIGUSR1) Screenshot();
        if (number == SIGINT || number == SIGTERM || number == SIGHUP) End(0, true);
    }
}

void* PlatformMain(void*) {
    const int status = Corvane();
    // The program returns only when its start-up stopped: never report success then.
    End((status & 0xFF) != 0 ? (status & 0xFF) : 1, false);
}

// Ends the process, with message on stream, before any other thread exists. The signals are let
// through first: writing may block on a stalled terminal, and a signal should still end it then.
int Refuse(int status, const std::string& message, FILE* stream = stderr) {
    pthread_sigmask(SIG_SETMASK, &startMask, nullptr);
    std::fputs(message.c_str(), stream);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    BlockSignals();
    std::string complaint;
    if (const int status = Parse(argc, argv, options, complaint); status != 0) {
        if (status < 0) return Refuse(0, USAGE, stdout);
        return Refuse(status, "corvane: " + complaint + "\n" + USAGE);
    }
    signal(SIGPIPE, SIG_IGN);  // console lines to a closed terminal are dropped, not fatal
    // Millisecond sleeps should end on time: the default slack of 50 us per sleep adds up to a
    // visible drift in the screen thread's two sleeps a frame. Threads inherit it.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &SignalThread, nullptr) != 0) {
        return Refuse(1, "corvane: cannot start the signal thread\n");
    }

    std::string error;
    std::string awaited;
    if (!HostSetDrive(options.drive, &error, &awaited)) {
        std::fprintf(stderr, "corvane: %s: %s\n", options.drive.c_str(), error.c_str());
        End(1, false);
    }
    if (!HostFramebufferInit(BOOT_WIDTH, BOOT_HEIGHT)) {
        std::fprintf(stderr, "corvane: no framebuffer memory below 4 GiB; running without a display\n");
    }
    THostWindow window;
    std::string why;
    const bool windowed = !options.headless && window.Open(options.scale, why);
    if (!options.headless && !windowed) {
        std::fprintf(stderr, "corvane: running without a window (%s)\n", why.c_str());
    }
    if (!awaited.empty()) {
        std::fprintf(stderr, "corvane: waiting for the SD card directory %s to appear\n",
                     awaited.c_str());
    }

    if (pthread_create(&thread, nullptr, &PlatformMain, nullptr) != 0) {
        std::fprintf(stderr, "corvane: cannot start the main thread\n");
        End(1, false);
    }
    if (windowed) {
        switch (window.Loop()) {
            case TWindowStop::Closed:  // the machine's power switch
            case TWindowStop::Quit:
                End(0, true);
        }
    }
    for (;;) pause();  // power-off comes from the signal thread
}
