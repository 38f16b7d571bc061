// display: the platform's framebuffer device, the mailbox framebuffer with the console on it.
// A mode change takes the console down with the old buffer and brings it up on the new one.
#include "platform/platform.h"
#include "platform/rpi/console.h"
#include "platform/rpi/framebuffer.h"
#include "platform/rpi/uart.h"
#include "platform/shared/framebuffer_mode.h"

PFramebufferDevice FramebufferDeviceGetDefault() { return Framebuffer.Device(); }

uint32_t FramebufferDeviceSetProperties(PFramebufferDevice device,
                                        PFRAMEBUFFERPROPERTIES properties) {
    if (device == nullptr || device != Framebuffer.Device() || properties == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (device->current.Address != 0 && FramebufferSameMode(*properties, device->current)) {
        return ERROR_SUCCESS;
    }
    // The console on the old buffer goes with it; a new one takes the new buffer.
    ConsoleFramebufferReleasing();
    const bool allocated = Framebuffer.Allocate(*properties);
    ConsoleFramebufferAllocated();
    if (!allocated) {
        KernelLog("display mode refused: no framebuffer");
        return ERROR_OPERATION_FAILED;
    }
    const TFramebufferProperties& now = device->current;
    Uart.Write("kernel: display mode ");
    Uart.WriteDecimal(now.PhysicalWidth);
    Uart.Write("x");
    Uart.WriteDecimal(now.PhysicalHeight);
    Uart.Write("\r\n");
    return ERROR_SUCCESS;
}

uint32_t FramebufferDeviceGetProperties(PFramebufferDevice device,
                                        PFRAMEBUFFERPROPERTIES properties) {
    if (device == nullptr || device != Framebuffer.Device() || properties == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *properties = device->current;
    return ERROR_SUCCESS;
}
