#include "platform/rpi/uart.h"

#include "platform/rpi/gpio.h"
#include "platform/rpi/soc.h"
#include "platform/rpi/timer.h"

TUart Uart;

namespace {

constexpr uint32_t UART = PERIPHERAL_BASE + 0x201000;
constexpr uint32_t DR = UART + 0x00;
constexpr uint32_t FR = UART + 0x18;
constexpr uint32_t IBRD = UART + 0x24;
constexpr uint32_t FBRD = UART + 0x28;
constexpr uint32_t LCRH = UART + 0x2C;
constexpr uint32_t CR = UART + 0x30;
constexpr uint32_t IMSC = UART + 0x38;
constexpr uint32_t ICR = UART + 0x44;

constexpr uint32_t FR_BUSY = 1u << 3;
constexpr uint32_t FR_TXFF = 1u << 5;
constexpr uint32_t LCRH_FEN = 1u << 4;
constexpr uint32_t LCRH_WLEN8 = 3u << 5;
constexpr uint32_t CR_ENABLE = (1u << 0) | (1u << 8) | (1u << 9);  // UARTEN, TXE, RXE

constexpr uint32_t BAUD = 115200;
constexpr uint32_t DEFAULT_CLOCK = 48000000;

// A character leaves in under 0.1 ms at 115200 baud, a full FIFO in a few ms. A UART that takes
// longer has stopped (its clock, say): the kernel goes on without it.
constexpr uint64_t DRAIN_TIMEOUT_US = 20000;

// Waits until the flag bits in FR clear; false when they have not within the time-out.
bool WaitClear(uint32_t flags) {
    const uint64_t deadline = SystemTimer.Microseconds() + DRAIN_TIMEOUT_US;
    while (MmioRead(FR) & flags) {
        if (SystemTimer.Microseconds() > deadline) return false;
    }
    return true;
}

}  // namespace

void TUart::Initialise() {
    MmioWrite(CR, 0);

    // GPIO14/15 to the UART, without pull-up or pull-down. On a Pi 3 the firmware leaves the
    // Bluetooth chip's GPIO32/33 on this UART too (ALT3): those go to input, so that one pin
    // pair alone drives its receive line.
    GpioSelect(32, TGpioFunction::Input);
    GpioSelect(33, TGpioFunction::Input);
    GpioSelect(14, TGpioFunction::Alt0);
    GpioSelect(15, TGpioFunction::Alt0);
    GpioSetPull(14, 15, TGpioPull::Off);

    MmioWrite(ICR, 0x7FF);
    MmioWrite(IMSC, 0);
    SetDivisors(DEFAULT_CLOCK);
    ready_ = true;
}

void TUart::SetClock(uint32_t hz) {
    if (hz == 0 || !ready_) return;
    WaitClear(FR_BUSY);  // a stopped UART loses what it holds anyway
    MmioWrite(CR, 0);
    SetDivisors(hz);
}

void TUart::SetDivisors(uint32_t clockHz) {
    // Divisor = clock / (16 * baud) in 16.6 fixed point, rounded to the nearest 1/64.
    const uint32_t scaled = static_cast<uint32_t>(
        (static_cast<uint64_t>(clockHz) * 4 + BAUD / 2) / BAUD);  // = divisor * 64
    uint32_t integer = scaled >> 6;
    uint32_t fraction = scaled & 0x3F;
    if (integer == 0) {
        integer = 1;
        fraction = 0;
    }
    if (integer > 0xFFFF) integer = 0xFFFF;
    MmioWrite(IBRD, integer);
    MmioWrite(FBRD, fraction);
    MmioWrite(LCRH, LCRH_FEN | LCRH_WLEN8);  // LCRH last: it latches the divisors
    MmioWrite(CR, CR_ENABLE);
}

void TUart::PutChar(char c) {
    if (!ready_) return;
    // Once a wait has timed out, characters that find the FIFO full are dropped without waiting
    // again; the UART counts as working as soon as one fits.
    if (stalled_ ? (MmioRead(FR) & FR_TXFF) != 0 : !WaitClear(FR_TXFF)) {
        stalled_ = true;
        return;
    }
    stalled_ = false;
    MmioWrite(DR, static_cast<uint8_t>(c));
}

void TUart::Write(const char* text) {
    while (*text != '\0') PutChar(*text++);
}

void TUart::WriteHex(uint32_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    Write("0x");
    for (int shift = 28; shift >= 0; shift -= 4) PutChar(digits[(value >> shift) & 0xF]);
}

void TUart::WriteDecimal(uint64_t value) {
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) PutChar(buffer[--n]);
}

void KernelLog(const char* text) {
    Uart.Write("kernel: ");
    Uart.Write(text);
    Uart.Write("\r\n");
}
