// The display's framebuffer on the desktop: plain memory that the program stores pixels into and
// the window (or a screenshot) copies from.
//
// The properties record carries the buffer address in 32 bits, so buffers are mapped below
// 4 GiB. Pixels are stored by the program's screen thread while the presenter copies them, so
// both sides use relaxed 32-bit atomic accesses; the lock only guards the buffer's replacement,
// and a buffer is unmapped only after it has been swapped out under the lock.
#include <atomic>
#include <mutex>

#include "platform/host/console_internal.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "platform/shared/framebuffer_mode.h"
#include "platform/shared/low_memory.h"

struct TFramebufferDevice {
    std::mutex lock;
    TFramebufferProperties properties{};
    uint32_t* buffer = nullptr;  // properties.Address as a pointer, or none
};

namespace {

constexpr uint32_t MAX_SIDE = 4096;
constexpr uint32_t DESKTOP_COLOUR = 0xFF000000;  // opaque black

TFramebufferDevice framebuffer;
std::atomic<bool> framebufferPresent{false};

// The mode a request asks for; false when this platform cannot show it.
bool NormaliseMode(TFramebufferProperties& mode) {
    mode = FramebufferRequestedMode(mode);
    return mode.Depth == 32 && mode.Order == 0 && mode.Rotation == 0 &&  //
           mode.PhysicalWidth >= 1 && mode.PhysicalHeight >= 1 &&        //
           mode.VirtualWidth <= MAX_SIDE && mode.VirtualHeight <= MAX_SIDE &&
           mode.PhysicalWidth <= mode.VirtualWidth && mode.PhysicalHeight <= mode.VirtualHeight &&
           mode.OffsetX <= mode.VirtualWidth - mode.PhysicalWidth &&
           mode.OffsetY <= mode.VirtualHeight - mode.PhysicalHeight;
}

// Maps and clears a buffer for the mode and fills in the fields that describe it.
bool Allocate(TFramebufferProperties& mode, uint32_t*& buffer) {
    const uint32_t pitch = mode.VirtualWidth * 4;
    const size_t size = size_t{pitch} * mode.VirtualHeight;
    buffer = static_cast<uint32_t*>(HostMapBelow4GiB(size));
    if (buffer == nullptr) return false;
    // Not yet shared with anyone: plain stores.
    for (size_t i = 0; i < size / 4; ++i) buffer[i] = DESKTOP_COLOUR;
    mode.Flags = 0;
    mode.Address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
    mode.Size = static_cast<uint32_t>(size);
    mode.Pitch = pitch;
    mode.Format = 0;  // the one format of this platform: 0xAARRGGBB words
    mode.CursorX = mode.CursorY = mode.CursorState = 0;
    return true;
}

void Release(const TFramebufferProperties& properties, uint32_t* buffer) {
    HostUnmapBelow4GiB(buffer, properties.Size);
}

}  // namespace

bool HostFramebufferInit(uint32_t width, uint32_t height) {
    TFramebufferProperties mode{};
    mode.Depth = 32;
    mode.PhysicalWidth = width;
    mode.PhysicalHeight = height;
    uint32_t* buffer = nullptr;
    const bool ok = NormaliseMode(mode) && Allocate(mode, buffer);
    TFramebufferProperties old;
    uint32_t* oldBuffer;
    {
        std::lock_guard<std::mutex> guard(framebuffer.lock);
        old = framebuffer.properties;
        oldBuffer = framebuffer.buffer;
        framebuffer.properties = ok ? mode : TFramebufferProperties{};
        framebuffer.buffer = buffer;
        framebufferPresent.store(ok, std::memory_order_release);
    }
    Release(old, oldBuffer);
    HostConsoleReplace();
    return ok;
}

PFramebufferDevice FramebufferDeviceGetDefault() {
    return framebufferPresent.load(std::memory_order_acquire) ? &framebuffer : nullptr;
}

uint32_t FramebufferDeviceSetProperties(PFramebufferDevice device,
                                        PFRAMEBUFFERPROPERTIES properties) {
    if (device == nullptr || properties == nullptr) return ERROR_INVALID_PARAMETER;
    TFramebufferProperties mode = *properties;
    if (!NormaliseMode(mode)) return ERROR_INVALID_PARAMETER;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        if (device->buffer != nullptr && FramebufferSameMode(mode, device->properties))
            return ERROR_SUCCESS;
    }
    // A new buffer first: when none can be had, the current mode stays as it is.
    uint32_t* buffer = nullptr;
    if (!Allocate(mode, buffer)) return ERROR_OPERATION_FAILED;
    TFramebufferProperties old;
    uint32_t* oldBuffer;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        old = device->properties;
        oldBuffer = device->buffer;
        device->properties = mode;
        device->buffer = buffer;
    }
    Release(old, oldBuffer);
    HostConsoleReplace();
    return ERROR_SUCCESS;
}

uint32_t FramebufferDeviceGetProperties(PFramebufferDevice device,
                                        PFRAMEBUFFERPROPERTIES properties) {
    if (device == nullptr || properties == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(device->lock);
    if (device->buffer == nullptr) return ERROR_OPERATION_FAILED;
    *properties = device->properties;
    return ERROR_SUCCESS;
}

bool HostFramebufferSnapshot(THostPicture& picture, bool* changed) {
    std::lock_guard<std::mutex> guard(framebuffer.lock);
    const TFramebufferProperties& p = framebuffer.properties;
    if (framebuffer.buffer == nullptr) return false;
    bool differ = picture.width != p.PhysicalWidth || picture.height != p.PhysicalHeight;
    picture.width = p.PhysicalWidth;
    picture.height = p.PhysicalHeight;
    picture.pixels.resize(size_t{p.PhysicalWidth} * p.PhysicalHeight);
    const size_t stride = p.Pitch / 4;
    uint32_t* out = picture.pixels.data();
    // A picture that stands still costs reads only.
    for (uint32_t y = 0; y < p.PhysicalHeight; ++y) {
        uint32_t* row = framebuffer.buffer + (p.OffsetY + y) * stride + p.OffsetX;
        for (uint32_t x = 0; x < p.PhysicalWidth; ++x, ++out) {
            const uint32_t pixel = std::atomic_ref<uint32_t>(row[x]).load(std::memory_order_relaxed);
            if (*out != pixel) {
                *out = pixel;
                differ = true;
            }
        }
    }
    if (changed != nullptr) *changed = differ;
    return true;
}
