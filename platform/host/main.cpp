// The desktop process: brings the platform up, runs the program on its own "platform main
// thread" and keeps the process's main thread for the window (SDL's video calls stay there). A
// thread of its own takes the signals that power the machine off.
//
//   corvane [--headless] [--scale N] [--screenshot FILE] [DIR]
//
// The machine is powered off by closing the window, SIGINT, SIGTERM or SIGHUP: the process ends
// with status 0 without running static destructors, since the program's threads never stop, and
// without waiting for a console line stuck in its write to a stalled terminal.
// SIGUSR1 writes a screenshot when --screenshot was given (and power-off writes one too).
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t BOOT_WIDTH = 640;  // the display's mode before the program picks its own
constexpr uint32_t BOOT_HEIGHT = 480;
constexpr uint32_t PICTURE_WIDTH = 320;  // what the window is sized for
constexpr uint32_t PICTURE_HEIGHT = 200;
constexpr int FRAME_MS = 16;        // how often the window looks for a new picture ...
constexpr int IDLE_MS = 250;        // ... and how often once the picture has stood still
constexpr int IDLE_AFTER = 60;      // for this many looks (a second)

struct Options {
    bool headless = false;
    int scale = 3;
    std::string screenshot;
    std::string drive = "sdcard";
};

const char USAGE[] =
    "usage: corvane [--headless] [--scale N] [--screenshot FILE] [DIR]\n"
    "  DIR               the SD card: a directory (default: sdcard)\n"
    "  --headless        run without a window\n"
    "  --scale N         window scale, a whole number from 1 to 16 (default: 3)\n"
    "  --screenshot FILE write the screen to FILE as PNG on SIGUSR1 and at power-off\n";

// 0 to go on, -1 for the usage on stdout, else the exit status with the complaint to print.
int Parse(int argc, char** argv, Options& options, std::string& complaint) {
    bool haveDrive = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return -1;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(argv[++i], &end, 10);
            if (errno != 0 || *end != '\0' || n < 1 || n > 16) {
                complaint = "bad scale '" + std::string(argv[i]) + "'";
                return 2;
            }
            options.scale = static_cast<int>(n);
        } else if (arg == "--screenshot" && i + 1 < argc) {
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

Options options;
sigset_t takenSignals;   // SIGINT, SIGTERM, SIGHUP, SIGUSR1: blocked in every thread ...
sigset_t startMask;      // ... from the start; the mask the process was started with
std::atomic<bool> ending{false};
std::mutex screenshotLock;  // one screenshot at a time; the end waits for one under way

// The caller holds screenshotLock.
void WriteScreenshot() {
    if (options.screenshot.empty()) return;
    HostPicture picture;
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

class Window {
public:
    // False (with SDL shut down again) when there is no display to open a window on.
    bool Open(int scale) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // whole pixels, no smoothing
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // SDL_RENDER_DRIVER may choose another
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // no GL behind the software one
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(SDL_GetError());
        // Without a display SDL falls back to drivers that show nothing.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
            std::strcmp(driver, "dummy") == 0) {
            return Fail("no display");
        }
        window_ = SDL_CreateWindow("Corvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   static_cast<int>(PICTURE_WIDTH) * scale,
                                   static_cast<int>(PICTURE_HEIGHT) * scale, SDL_WINDOW_SHOWN);
        if (window_ == nullptr) return Fail(SDL_GetError());
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr) return Fail(SDL_GetError());
        return true;
    }

    // Until the window is closed. Events are taken as they come; the picture is looked at about
    // 60 times a second while it changes and 4 times a second once it has stood still for a
    // second. Each look reads the whole buffer, cold from memory: an idle machine should not pay
    // that often.
    void Loop() {
        int unchanged = 0;
        for (;;) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, unchanged < IDLE_AFTER ? FRAME_MS : IDLE_MS) != 0) {
                do {
                    if (Closed(event)) return;
                } while (SDL_PollEvent(&event) != 0);
            }
            unchanged = Present() ? 0 : std::min(unchanged + 1, IDLE_AFTER);
        }
    }

private:
    bool Fail(const char* why) {
        std::fprintf(stderr, "corvane: no window (%s); running without one\n", why);
        SDL_Quit();
        return false;
    }

    // True when the event closes the window.
    bool Closed(const SDL_Event& event) {
        if (event.type == SDL_QUIT) return true;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
            stale_ = true;  // exposed, resized, restored: draw again
        }
        return false;
    }

    // Shows the buffer when it changed since it was last shown; true when it did.
    bool Present() {
        bool changed = false;
        if (!HostFramebufferSnapshot(shown_, &changed)) return false;
        if (!changed && !stale_) return false;
        if (texture_ == nullptr || textureWidth_ != shown_.width || textureHeight_ != shown_.height) {
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, static_cast<int>(shown_.width),
                                         static_cast<int>(shown_.height));
            if (texture_ == nullptr) return false;
            textureWidth_ = shown_.width;
            textureHeight_ = shown_.height;
        }
        SDL_UpdateTexture(texture_, nullptr, shown_.pixels.data(), static_cast<int>(shown_.width * 4));
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        stale_ = false;
        return true;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t textureWidth_ = 0;
    uint32_t textureHeight_ = 0;
    HostPicture shown_;
    bool stale_ = true;
};

// Fails before any thread of the program runs. The signals are let through first: writing the
// message may block on a stalled terminal, and a signal should still end the process then.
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
    if (!HostSetDrive(options.drive, &error)) {
        std::fprintf(stderr, "corvane: %s: %s\n", options.drive.c_str(), error.c_str());
        End(1, false);
    }
    if (!HostFramebufferInit(BOOT_WIDTH, BOOT_HEIGHT)) {
        std::fprintf(stderr, "corvane: no framebuffer memory below 4 GiB; running without a display\n");
    }
    Window window;
    const bool windowed = !options.headless && window.Open(options.scale);

    if (pthread_create(&thread, nullptr, &PlatformMain, nullptr) != 0) {
        std::fprintf(stderr, "corvane: cannot start the main thread\n");
        End(1, false);
    }
    if (windowed) {
        window.Loop();
        End(0, true);
    }
    for (;;) pause();
}
