// uart: the PL011 UART on GPIO14 (TXD) and GPIO15 (RXD), 115200 baud, 8N1, transmit only.
//
// On a Pi 3 the firmware wires this UART to the Bluetooth chip (GPIO32/33); the driver selects
// GPIO14/15 itself and sets 32/33 to input (a device tree overlay such as disable-bt would do
// nothing: the kernel has no device tree). The baud divisors come from the UART clock: 48 MHz as the firmware sets it
// by default (IBRD 26, FBRD 3), re-derived once the mailbox can tell the real rate.
// Every wait for the UART is bounded: a UART that stops drops characters instead of stopping
// the kernel.
// Not used: receive, flow control, interrupts.
#pragma once
#include <cstdint>

class TUart {
public:
    void Initialise();
    void SetClock(uint32_t hz);  // re-derives the divisors for 115200 baud
    void Write(const char* text);
    void WriteHex(uint32_t value);
    void WriteDecimal(uint64_t value);
    void PutChar(char c);
    bool Ready() const { return ready_; }

private:
    void SetDivisors(uint32_t clockHz);
    bool ready_ = false;
    bool stalled_ = false;  // the transmit FIFO stayed full past the time-out
};

extern TUart Uart;

// One platform log line on the UART, prefixed "kernel: " and ended with CRLF.
void KernelLog(const char* text);
