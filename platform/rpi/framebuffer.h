// framebuffer: the display's framebuffer, allocated by the VideoCore firmware over the mailbox.
//
// The 22-field properties record maps onto the property tags: physical and virtual size, depth,
// pixel order (0 = BGR in memory, so the word 0xAARRGGBB shows as that colour), alpha mode,
// virtual offset, overscan; then allocate and pitch. The firmware answers with a bus address,
// which is masked to the ARM physical address, and the buffer's sections are remapped
// non-cacheable so stored words reach the display without a flush.
// Not used: rotation, the hardware cursor, panning, vsync.
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct TFramebufferDevice {
    TFramebufferProperties current{};  // Address 0 while no buffer is allocated

    uint32_t* Pixels() const { return reinterpret_cast<uint32_t*>(current.Address); }
};

class TFramebuffer {
public:
    // Allocates the boot buffer (width x height at 32 bits per pixel); false without a display.
    bool Initialise(uint32_t width, uint32_t height);
    TFramebufferDevice* Device() { return present_ ? &device_ : nullptr; }
    // Releases the current buffer and allocates one for the request; false on failure (the
    // device then has no buffer).
    bool Allocate(const TFramebufferProperties& request);

private:
    TFramebufferDevice device_;
    bool present_ = false;
};

extern TFramebuffer Framebuffer;
