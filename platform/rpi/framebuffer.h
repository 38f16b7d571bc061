// framebuffer: the display's framebuffer, allocated by the VideoCore firmware over the mailbox.
// The driver alone: the platform's framebuffer device on top of it is the display unit's.
//
// The 22-field properties record maps onto the property tags: physical and virtual size, depth,
// pixel order (0 = BGR in memory, so the word 0xAARRGGBB shows as that colour), alpha mode,
// virtual offset, overscan; then allocate and pitch. The firmware answers with a bus address,
// which is masked to the ARM physical address; the buffer lies in the VideoCore's memory, which
// the MMU maps non-cacheable, so stored words reach the display without a flush.
//
// The record's Mode, in this platform's terms (the firmware numbers them the other way round;
// its 0 would make a word with alpha 0xFF fully transparent):
//   0  alpha ignored: a word shows its RGB as it is    (firmware 2)
//   1  alpha blended, 0xFF opaque, 0x00 transparent    (firmware 1)
//   2  alpha blended, 0x00 opaque, 0xFF transparent    (firmware 0)
// Other values are refused. The granted record reports the firmware's answer in the same terms
// (an answer outside the three, unchanged).
// Not used: rotation, the hardware cursor, panning, vsync.
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct TFramebufferDevice {
    TFramebufferProperties current{};  // Address 0 while no buffer is allocated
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
