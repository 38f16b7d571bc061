// The mode rules every platform's framebuffer device goes by: a request that asks for the current
// mode changes nothing, whether or not it spells out the virtual size.
#include "platform/shared/framebuffer_mode.h"

#include <gtest/gtest.h>

namespace {

TFramebufferProperties Mode(uint32_t width, uint32_t height, uint32_t virtualWidth,
                            uint32_t virtualHeight) {
    TFramebufferProperties mode{};
    mode.Depth = 32;
    mode.PhysicalWidth = width;
    mode.PhysicalHeight = height;
    mode.VirtualWidth = virtualWidth;
    mode.VirtualHeight = virtualHeight;
    return mode;
}

TEST(FramebufferMode, UnsetVirtualSizeIsThePhysicalSize) {
    const TFramebufferProperties current = Mode(320, 200, 320, 200);
    struct Case {
        const char* what;
        TFramebufferProperties request;
        bool same;
    } cases[] = {
        {"virtual 0x0", Mode(320, 200, 0, 0), true},
        {"virtual 320x0", Mode(320, 200, 320, 0), true},
        {"virtual 0x200", Mode(320, 200, 0, 200), true},
        {"virtual spelled out", Mode(320, 200, 320, 200), true},
        {"virtual larger", Mode(320, 200, 320, 400), false},
        {"other physical size, virtual 0x0", Mode(640, 400, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FramebufferSameMode(c.request, current), c.same) << c.what;
    }
    // A current mode with a larger virtual size is not what an unset one asks for.
    EXPECT_FALSE(FramebufferSameMode(Mode(320, 200, 0, 0), Mode(320, 200, 320, 400)));

    const TFramebufferProperties requested = FramebufferRequestedMode(Mode(320, 200, 0, 0));
    EXPECT_EQ(requested.VirtualWidth, 320u);
    EXPECT_EQ(requested.VirtualHeight, 200u);
}

}  // namespace
