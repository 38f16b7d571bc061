#include "platform/host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int PICTURE_WIDTH = 320;  // what the window is sized for
constexpr int PICTURE_HEIGHT = 200;
constexpr int FRAME_MS = 16;    // how often the window looks for a new picture ...
constexpr int IDLE_MS = 250;    // ... and how often once the picture has stood still
constexpr int IDLE_AFTER = 60;  // for this many looks (a second)

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

THostWindow::~THostWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (open_) SDL_Quit();
}

bool THostWindow::Open(int scale, std::string& why) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the process entry takes the signals
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // whole pixels, no smoothing
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // SDL_RENDER_DRIVER may choose another
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // no GL behind the software one
    // Without WAYLAND_DISPLAY SDL still looks for a Wayland server, and libwayland says
    // "error: ..." on stderr when XDG_RUNTIME_DIR is unset: only X11 then, or nothing at all.
    // SDL_VIDEODRIVER, when given, has the last word.
    if (!IsSet("SDL_VIDEODRIVER") && !IsSet("WAYLAND_DISPLAY")) {
        if (!IsSet("DISPLAY")) {
            return Fail("no display: DISPLAY and WAYLAND_DISPLAY are not set", why);
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(SDL_GetError(), why);
    open_ = true;
    // Without a display SDL falls back to drivers that show nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "dummy") == 0) {
        return Fail("no display", why);
    }
    window_ = SDL_CreateWindow("Corvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               PICTURE_WIDTH * scale, PICTURE_HEIGHT * scale, SDL_WINDOW_SHOWN);
    if (window_ == nullptr) return Fail(SDL_GetError(), why);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) return Fail(SDL_GetError(), why);
    return true;
}

// Events are taken as they come; the picture is looked at about 60 times a second while it
// changes and 4 times a second once it has stood still for a second. Each look reads the whole
// buffer, cold from memory: an idle machine should not pay that often.
TWindowStop THostWindow::Loop() {
    int unchanged = 0;
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, unchanged < IDLE_AFTER ? FRAME_MS : IDLE_MS) != 0) {
            TWindowStop stop;
            do {
                if (Handle(event, stop)) return stop;
            } while (SDL_PollEvent(&event) != 0);
        }
        unchanged = Present() ? 0 : std::min(unchanged + 1, IDLE_AFTER);
    }
}

bool THostWindow::Fail(const char* reason, std::string& why) {
    why = reason;  // SDL_Quit may reuse the text's storage
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    if (open_) SDL_Quit();
    open_ = false;
    return false;
}

// True, with stop set, when the event ends the loop.
bool THostWindow::Handle(const SDL_Event& event, TWindowStop& stop) {
    if (event.type == SDL_QUIT) {
        stop = TWindowStop::Quit;
        return true;
    }
    if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            stop = TWindowStop::Closed;
            return true;
        }
        stale_ = true;  // exposed, resized, restored: draw again
    }
    return false;
}

// Shows the buffer when it changed since it was last shown; true when it did.
bool THostWindow::Present() {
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
