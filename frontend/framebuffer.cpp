// The 320x200, 32-bit framebuffer.
#include "frontend/main.h"
#include "platform/platform.h"

TFBInfo FBINFO;
uint32_t FBDEPTH;

namespace {
constexpr uint32_t WIDTH = 320;
constexpr uint32_t HEIGHT = 200;
constexpr uint32_t DEPTH = 32;
constexpr uint32_t ROW_BYTES = WIDTH * 4;
}  // namespace

void INITFRAMEBUFFER320X200() {
    const PFramebufferDevice device = FramebufferDeviceGetDefault();
    TFramebufferProperties properties = {};
    properties.PhysicalWidth = WIDTH;
    properties.PhysicalHeight = HEIGHT;
    properties.VirtualWidth = WIDTH;
    properties.VirtualHeight = HEIGHT;
    properties.Depth = DEPTH;
    // Whether the switch worked shows in what the device reports next.
    FramebufferDeviceSetProperties(device, &properties);
    if (FramebufferDeviceGetProperties(device, &properties) != ERROR_SUCCESS) return;
    FBINFO.Width = properties.PhysicalWidth;
    FBINFO.Height = properties.PhysicalHeight;
    FBINFO.Pitch = properties.Pitch;
    FBINFO.Address = properties.Address;
    FBDEPTH = properties.Depth;
}

bool FRAMEBUFFERGRANTED() {
    const TFBInfo fb = FBINFO;
    if (FBDEPTH != DEPTH || fb.Width < WIDTH || fb.Height < HEIGHT) return false;
    if (fb.Address == 0 || fb.Pitch < ROW_BYTES) return false;
    // Word stores need word alignment, and the last pixel must not wrap past 4 GiB.
    if (fb.Address % 4 != 0 || fb.Pitch % 4 != 0) return false;
    const uint64_t end = uint64_t{fb.Address} + uint64_t{fb.Pitch} * (HEIGHT - 1) + ROW_BYTES;
    return end <= (uint64_t{1} << 32);
}
