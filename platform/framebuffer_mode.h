// For the framebuffer devices of every platform: which properties make a mode. A request that
// matches the current mode in all of these changes nothing; Flags, Address, Size, Pitch, Format
// and the cursor fields are the device's own to fill in.
#pragma once
#include "platform/platform.h"

inline bool FramebufferSameMode(const TFramebufferProperties& a, const TFramebufferProperties& b) {
    return a.Depth == b.Depth && a.Order == b.Order && a.Mode == b.Mode &&
           a.PhysicalWidth == b.PhysicalWidth && a.PhysicalHeight == b.PhysicalHeight &&
           a.VirtualWidth == b.VirtualWidth && a.VirtualHeight == b.VirtualHeight &&
           a.OffsetX == b.OffsetX && a.OffsetY == b.OffsetY && a.OverscanTop == b.OverscanTop &&
           a.OverscanBottom == b.OverscanBottom && a.OverscanLeft == b.OverscanLeft &&
           a.OverscanRight == b.OverscanRight && a.Rotation == b.Rotation;
}
