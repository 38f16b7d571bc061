// For the framebuffer devices of every platform: what mode a request asks for, and which
// properties make a mode. Flags, Address, Size, Pitch, Format and the cursor fields are the
// device's own to fill in.
#pragma once
#include "platform/platform.h"

// The mode a request asks for: an unset (0) virtual size is the physical size.
inline TFramebufferProperties FramebufferRequestedMode(TFramebufferProperties request) {
    if (request.VirtualWidth == 0) request.VirtualWidth = request.PhysicalWidth;
    if (request.VirtualHeight == 0) request.VirtualHeight = request.PhysicalHeight;
    return request;
}

// Whether a request asks for the current mode, and so changes nothing.
inline bool FramebufferSameMode(const TFramebufferProperties& request,
                                const TFramebufferProperties& current) {
    const TFramebufferProperties a = FramebufferRequestedMode(request);
    const TFramebufferProperties& b = current;
    return a.Depth == b.Depth && a.Order == b.Order && a.Mode == b.Mode &&
           a.PhysicalWidth == b.PhysicalWidth && a.PhysicalHeight == b.PhysicalHeight &&
           a.VirtualWidth == b.VirtualWidth && a.VirtualHeight == b.VirtualHeight &&
           a.OffsetX == b.OffsetX && a.OffsetY == b.OffsetY && a.OverscanTop == b.OverscanTop &&
           a.OverscanBottom == b.OverscanBottom && a.OverscanLeft == b.OverscanLeft &&
           a.OverscanRight == b.OverscanRight && a.Rotation == b.Rotation;
}
