#include "platform/rpi/framebuffer.h"

#include "platform/rpi/mailbox.h"
#include "platform/rpi/mmu.h"
#include "platform/rpi/uart.h"
#include "platform/shared/framebuffer_mode.h"

TFramebuffer Framebuffer;

namespace {

// The record's Mode to the firmware's alpha mode and back: the numbering is reversed (see
// framebuffer.h), 2 - mode both ways.
constexpr uint32_t ALPHA_MODES = 3;
uint32_t FirmwareAlphaMode(uint32_t mode) { return ALPHA_MODES - 1 - mode; }
uint32_t RecordAlphaMode(uint32_t firmware) {
    return firmware < ALPHA_MODES ? ALPHA_MODES - 1 - firmware : firmware;
}

void Release() {
    TPropertyMessage message;
    message.Add(TAG_RELEASE_BUFFER, nullptr, 0, 0);
    message.Send();
}

}  // namespace

bool TFramebuffer::Initialise(uint32_t width, uint32_t height) {
    TFramebufferProperties request{};
    request.Depth = 32;
    request.PhysicalWidth = request.VirtualWidth = width;
    request.PhysicalHeight = request.VirtualHeight = height;
    present_ = Allocate(request);
    return present_;
}

bool TFramebuffer::Allocate(const TFramebufferProperties& properties) {
    const TFramebufferProperties request = FramebufferRequestedMode(properties);
    TFramebufferProperties& current = device_.current;
    if (current.Address != 0) Release();
    current = TFramebufferProperties{};

    // The console draws 32-bit words only; a zero size is no mode.
    if (request.Depth != 32 || request.PhysicalWidth == 0 || request.PhysicalHeight == 0 ||
        request.Rotation != 0 || request.Mode >= ALPHA_MODES) {
        return false;
    }

    TPropertyMessage message;
    const uint32_t physical[] = {request.PhysicalWidth, request.PhysicalHeight};
    const uint32_t virtualSize[] = {request.VirtualWidth, request.VirtualHeight};
    const uint32_t offset[] = {request.OffsetX, request.OffsetY};
    const uint32_t overscan[] = {request.OverscanTop, request.OverscanBottom, request.OverscanLeft,
                                 request.OverscanRight};
    const uint32_t alpha = FirmwareAlphaMode(request.Mode);
    const uint32_t alignment = 16;
    const int tPhysical = message.Add(TAG_SET_PHYSICAL_SIZE, physical, 2, 2);
    const int tVirtual = message.Add(TAG_SET_VIRTUAL_SIZE, virtualSize, 2, 2);
    const int tDepth = message.Add(TAG_SET_DEPTH, &request.Depth, 1, 1);
    // Always sent: the firmware keeps the last order across allocations.
    const int tOrder = message.Add(TAG_SET_PIXEL_ORDER, &request.Order, 1, 1);
    const int tAlpha = message.Add(TAG_SET_ALPHA_MODE, &alpha, 1, 1);
    const int tOffset = message.Add(TAG_SET_VIRTUAL_OFFSET, offset, 2, 2);
    const int tOverscan = message.Add(TAG_SET_OVERSCAN, overscan, 4, 4);
    const int tAllocate = message.Add(TAG_ALLOCATE_BUFFER, &alignment, 1, 2);
    const int tPitch = message.Add(TAG_GET_PITCH, nullptr, 0, 1);
    if (!message.Send() || !message.Answered(tAllocate) || !message.Answered(tPitch)) return false;

    TFramebufferProperties granted{};
    granted.Address = message.Value(tAllocate, 0) & 0x3FFFFFFF;  // bus to ARM physical address
    granted.Size = message.Value(tAllocate, 1);
    granted.Pitch = message.Value(tPitch, 0);
    granted.Depth = message.Value(tDepth, 0);
    granted.Order = message.Value(tOrder, 0);
    granted.Mode = RecordAlphaMode(message.Value(tAlpha, 0));
    granted.PhysicalWidth = message.Value(tPhysical, 0);
    granted.PhysicalHeight = message.Value(tPhysical, 1);
    granted.VirtualWidth = message.Value(tVirtual, 0);
    granted.VirtualHeight = message.Value(tVirtual, 1);
    granted.OffsetX = message.Value(tOffset, 0);
    granted.OffsetY = message.Value(tOffset, 1);
    granted.OverscanTop = message.Value(tOverscan, 0);
    granted.OverscanBottom = message.Value(tOverscan, 1);
    granted.OverscanLeft = message.Value(tOverscan, 2);
    granted.OverscanRight = message.Value(tOverscan, 3);

    // Only a buffer that holds every row at the granted depth is one to draw into.
    if (granted.Address == 0 || granted.Depth != 32 || granted.PhysicalWidth == 0 ||
        granted.PhysicalHeight == 0 || granted.Pitch < static_cast<uint64_t>(granted.PhysicalWidth) * 4 ||
        static_cast<uint64_t>(granted.Pitch) * granted.PhysicalHeight > granted.Size) {
        if (granted.Address != 0) Release();
        return false;
    }
    // Already non-cacheable when it lies in the VideoCore's memory, as it should.
    MmuMapUncached(granted.Address, granted.Size);
    current = granted;
    // The buffer is used all the same; its colours come out with red and blue swapped.
    if (granted.Order != request.Order) {
        Uart.Write("kernel: display pixel order ");
        Uart.WriteDecimal(granted.Order);
        Uart.Write(" granted, ");
        Uart.WriteDecimal(request.Order);
        Uart.Write(" asked (0 = BGR, 1 = RGB)\r\n");
    }
    return true;
}
