// The desktop's window "Corvane": shows the framebuffer's picture, scaled by whole pixels, until
// it is closed. Every call stays on the thread that opened it (SDL's video calls must).
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

// Why the window's loop ended; what follows is the caller's to decide.
enum class TWindowStop {
    Closed,  // the window was closed
    Quit,    // the system asked the program to quit (the session ends)
};

class THostWindow {
public:
    THostWindow() = default;
    ~THostWindow();
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;

    // Opens the window for a 320x200 picture scale times over. False, with why set and SDL shut
    // down again, when there is no display to open it on.
    bool Open(int scale, std::string& why);

    // Shows the picture as it changes until the window stops; returns why.
    TWindowStop Loop();

private:
    bool Fail(const char* reason, std::string& why);
    bool Present();
    bool Handle(const SDL_Event& event, TWindowStop& stop);

    bool open_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t textureWidth_ = 0;
    uint32_t textureHeight_ = 0;
    THostPicture shown_;
    bool stale_ = true;  // to be drawn again even though the picture did not change
};
