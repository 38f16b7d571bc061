// The kernel's start-up: each device in turn, then the program on the main thread.
#include "platform/platform.h"
#include "platform/rpi/console.h"
#include "platform/rpi/emmc_clock.h"
#include "platform/rpi/framebuffer.h"
#include "platform/rpi/mailbox.h"
#include "platform/rpi/mmu.h"
#include "platform/rpi/runtime.h"
#include "platform/rpi/scheduler.h"
#include "platform/rpi/storage.h"
#include "platform/rpi/timer.h"
#include "platform/rpi/uart.h"

namespace {

constexpr uint32_t BOOT_WIDTH = 640;
constexpr uint32_t BOOT_HEIGHT = 480;

// One UART line with what a first start on real hardware needs to see, once the display is
// up. The SD card's dividers follow from its base clock alone: they are known before the card
// comes up, and shown even when it never does.
void LogBringUp(uint32_t armSize, uint32_t uartHz) {
    Uart.Write("kernel: bring-up: ARM memory ");
    Uart.WriteHex(armSize);
    Uart.Write(" bytes");
    if (const TFramebufferDevice* display = Framebuffer.Device()) {
        Uart.Write(", framebuffer ");
        Uart.WriteHex(display->current.Address);
        Uart.Write(" pitch ");
        Uart.WriteDecimal(display->current.Pitch);
        Uart.Write(" pixel order ");
        Uart.WriteDecimal(display->current.Order);
    } else {
        Uart.Write(", no framebuffer");
    }
    Uart.Write(", UART clock ");
    Uart.WriteDecimal(uartHz);
    const uint32_t sdHz = Mailbox.GetClockRate(CLOCK_EMMC);
    Uart.Write(" Hz, SD base clock ");
    Uart.WriteDecimal(sdHz);
    Uart.Write(" Hz divider ");
    Uart.WriteDecimal(SdClockDivider(sdHz, SD_IDENTIFICATION_HZ));
    Uart.Write(" then ");
    Uart.WriteDecimal(SdClockDivider(sdHz, SD_TRANSFER_HZ));
    Uart.Write(", timer ");
    Uart.WriteDecimal(SystemTimer.CounterHz());
    Uart.Write(" Hz\r\n");
}

}  // namespace

extern "C" [[noreturn]] void KernelMain(uint32_t entryMode) {
    RunConstructors();
    Uart.Initialise();
    KernelLog(entryMode == 0x1A ? "Corvane for Raspberry Pi 3 starting (entered in HYP mode)"
                                : "Corvane for Raspberry Pi 3 starting (entered in SVC mode)");
    SystemTimer.Initialise();
    Mailbox.Initialise();
    const uint32_t uartHz = Mailbox.GetClockRate(CLOCK_UART);
    Uart.SetClock(uartHz);

    uint32_t armBase = 0, armSize = 0;
    if (Mailbox.GetArmMemory(armBase, armSize) && armBase == 0) {
        HeapSetLimit(armSize);
        MmuMapArmMemory(armSize);
    }

    if (!Framebuffer.Initialise(BOOT_WIDTH, BOOT_HEIGHT)) KernelLog("no display: console on the UART only");
    LogBringUp(armSize, uartHz);
    ConsoleInitialise();
    Scheduler.Initialise();
    // The card comes up on its own thread, beside the program's start.
    StorageStartMountWorker();

    const int status = Corvane();
    Uart.Write("kernel: Corvane stopped (status ");
    Uart.WriteDecimal(static_cast<uint32_t>(status));
    Uart.Write("); its main thread ends\r\n");
    Scheduler.Exit();
}

// An exception: nothing can go on. kind: 1 undefined instruction, 2 SVC, 3 prefetch abort,
// 4 data abort, 5 IRQ, 6 FIQ.
extern "C" [[noreturn]] void KernelFault(uint32_t kind, uint32_t address, uint32_t status,
                                         uint32_t faultAddress) {
    static const char* const names[] = {"?", "undefined instruction", "SVC", "prefetch abort",
                                        "data abort", "IRQ", "FIQ"};
    if (!Uart.Ready()) Uart.Initialise();
    Uart.Write("kernel: fault: ");
    Uart.Write(names[kind < 7 ? kind : 0]);
    Uart.Write(" at ");
    Uart.WriteHex(address);
    if (kind == 3 || kind == 4) {
        Uart.Write(", status ");
        Uart.WriteHex(status);
        Uart.Write(", address ");
        Uart.WriteHex(faultAddress);
    }
    Uart.Write("\r\n");
    Halt();
}
