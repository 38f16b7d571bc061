#include "platform/rpi/emmc.h"

#include "platform/rpi/emmc_clock.h"
#include "platform/rpi/emmc_command.h"
#include "platform/rpi/emmc_recovery.h"
#include "platform/rpi/gpio.h"
#include "platform/rpi/mailbox.h"
#include "platform/rpi/soc.h"
#include "platform/rpi/timer.h"
#include "platform/rpi/uart.h"

namespace {

constexpr uint32_t EMMC = PERIPHERAL_BASE + 0x300000;
constexpr uint32_t BLKSIZECNT = 0x04;
constexpr uint32_t ARG1 = 0x08;
constexpr uint32_t CMDTM = 0x0C;
constexpr uint32_t RESP0 = 0x10;
constexpr uint32_t DATA = 0x20;
constexpr uint32_t STATUS = 0x24;
constexpr uint32_t CONTROL0 = 0x28;
constexpr uint32_t CONTROL1 = 0x2C;
constexpr uint32_t INTERRUPT = 0x30;
constexpr uint32_t IRPT_MASK = 0x34;
constexpr uint32_t IRPT_EN = 0x38;
constexpr uint32_t CONTROL2 = 0x3C;
constexpr uint32_t SLOTISR_VER = 0xFC;

// SLOTISR_VER bits 16-23: the SDHCI version, 2 for 3.0, the first with the 10-bit divider.
constexpr uint32_t SDHCI_VERSION_3_0 = 2;

constexpr uint32_t STATUS_CMD_INHIBIT = 1u << 0;
constexpr uint32_t STATUS_DAT_INHIBIT = 1u << 1;

constexpr uint32_t CONTROL0_4BIT = 1u << 1;
constexpr uint32_t CONTROL0_POWER_3V3 = 0x0F00;  // bus power on, 3.3 V

constexpr uint32_t CONTROL1_CLK_INTLEN = 1u << 0;
constexpr uint32_t CONTROL1_CLK_STABLE = 1u << 1;
constexpr uint32_t CONTROL1_CLK_EN = 1u << 2;
constexpr uint32_t CONTROL1_DATA_TIMEOUT_MAX = 0xEu << 16;
constexpr uint32_t CONTROL1_SRST_HC = 1u << 24;
constexpr uint32_t CONTROL1_SRST_CMD = 1u << 25;
constexpr uint32_t CONTROL1_SRST_DATA = 1u << 26;
constexpr uint32_t CONTROL1_SRST_ALL = 7u << 24;

constexpr uint32_t INT_CMD_DONE = 1u << 0;
constexpr uint32_t INT_DATA_DONE = 1u << 1;
constexpr uint32_t INT_READ_READY = 1u << 5;
constexpr uint32_t INT_ERROR = 1u << 15;
constexpr uint32_t INT_ALL = 0xFFFFFFFF;

constexpr uint32_t BLOCK = TBlockDevice::SECTOR_SIZE;
constexpr uint32_t MAX_BLOCKS_PER_COMMAND = 0xFFFF;  // BLKSIZECNT holds a 16-bit count


// Polls until done() or timeoutUs have passed (counted in 1 us steps, so never shorter).
template <typename TDone> bool WaitFor(TDone done, uint32_t timeoutUs) {
    for (uint32_t waited = 0;; ++waited) {
        if (done()) return true;
        if (waited >= timeoutUs) return false;
        DelayMicroseconds(1);
    }
}

uint32_t Read(uint32_t reg) { return MmioRead(EMMC + reg); }

// The card slot (GPIO48 clock, 49 command, 50-53 data) to ALT3, each pin straight there:
// passing through ALT0 would hand the card to the other controller. Pull-ups on 49-53.
// On a Pi 3 the firmware leaves the WiFi chip's GPIO34-39 on ALT3 too: those go to input first,
// so that only one set of pins drives the controller.
void RouteCardPins() {
    for (uint32_t pin = 34; pin <= 39; ++pin) GpioSelect(pin, TGpioFunction::Input);
    for (uint32_t pin = 48; pin <= 53; ++pin) GpioSelect(pin, TGpioFunction::Alt3);
    GpioSetPull(49, 53, TGpioPull::Up);
}

// Bits hi..lo of the CSD. The controller drops the CRC byte, so CSD bit n is response bit n-8.
uint32_t CsdBits(const uint32_t* response, uint32_t hi, uint32_t lo) {
    uint32_t value = 0;
    for (uint32_t bit = hi + 1; bit-- > lo;) {
        const uint32_t at = bit - 8;
        value = value << 1 | ((response[at / 32] >> (at % 32)) & 1);
    }
    return value;
}

}  // namespace

// Writes to the controller are taken over into the card clock domain; two writes closer than
// about two card clocks can lose the first, which matters while the clock is slow.
void TEmmcCard::Write(uint32_t reg, uint32_t value) {
    MmioWrite(EMMC + reg, value);
    if (writeDelayUs_ != 0) DelayMicroseconds(writeDelayUs_);
}

// A controller the driver cannot use says so once; the mount worker asks again every second.
void TEmmcCard::Refuse(const char* reason, uint32_t value) {
    if (refused_) return;
    refused_ = true;
    Uart.Write("kernel: SD card controller not used: ");
    Uart.Write(reason);
    Uart.Write(" ");
    Uart.WriteHex(value);
    Uart.Write("\r\n");
}

bool TEmmcCard::Initialise() {
    if (BringUp()) return true;
    sectors_ = 0;  // a card half brought up is no card
    return false;
}

bool TEmmcCard::BringUp() {
    sectors_ = 0;
    rca_ = 0;
    blockAddressed_ = false;
    baseClock_ = Mailbox.GetClockRate(CLOCK_EMMC);
    if (baseClock_ == 0) return false;
    // Until a clock is set, writes wait as at the identification clock, the slowest one set.
    writeDelayUs_ =
        SdWriteDelayMicroseconds(baseClock_, SdClockDivider(baseClock_, SD_IDENTIFICATION_HZ));

    // The firmware switches the controller's power; it may have left it off.
    if (!Mailbox.PowerOn(POWER_SD_CARD)) {
        Refuse("the firmware did not switch on the power of device", POWER_SD_CARD);
        return false;
    }
    const uint32_t version = Read(SLOTISR_VER);
    if (((version >> 16) & 0xFF) < SDHCI_VERSION_3_0) {
        Refuse("older than SDHCI 3.0, version register", version);
        return false;
    }

    RouteCardPins();
    if (!ResetHost()) return false;
    if (!SetClock(SD_IDENTIFICATION_HZ)) return false;
    Write(CONTROL0, Read(CONTROL0) | CONTROL0_POWER_3V3);
    DelayMicroseconds(2000);  // power ramp, then at least 74 clocks before the first command
    Write(IRPT_EN, 0);
    Write(IRPT_MASK, INT_ALL);  // latch everything; with 0 nothing shows in INTERRUPT
    Write(INTERRUPT, INT_ALL);

    Command(CMD_GO_IDLE, 0);  // no response to check
    DelayMicroseconds(1000);

    // Version 2 cards echo the check pattern; older ones time out here.
    const bool version2 = Command(CMD_SEND_IF_COND, 0x1AA) && (response_[0] & 0xFFF) == 0x1AA;

    // Power-up: ask until the card stops being busy; cards may take up to a second.
    const uint32_t ocr = 0x00FF8000 | (version2 ? 0x40000000 : 0);  // 2.7-3.6 V, + high capacity
    bool ready = false;
    for (uint32_t attempt = 0; attempt < 150 && !ready; ++attempt) {
        if (!AppCommand(ACMD_SD_SEND_OP_COND, ocr)) return false;  // no card answers
        ready = (response_[0] & 0x80000000) != 0;
        if (!ready) DelayMicroseconds(10000);
    }
    if (!ready) return false;
    blockAddressed_ = (response_[0] & 0x40000000) != 0;

    if (!Command(CMD_ALL_SEND_CID, 0)) return false;
    for (uint32_t i = 0; i < 4; ++i) cid_.words[i] = response_[i];
    for (uint32_t attempt = 0; attempt < 4 && rca_ == 0; ++attempt) {
        if (!Command(CMD_SEND_RELATIVE_ADDR, 0)) return false;
        rca_ = response_[0] >> 16;
    }
    if (rca_ == 0 || !ReadCapacity()) return false;
    if (!Command(CMD_SELECT_CARD, rca_ << 16)) return false;

    if (!SetClock(SD_TRANSFER_HZ)) return false;
    if (!AppCommand(ACMD_SET_BUS_WIDTH, 2)) return false;  // 4 bits
    Write(CONTROL0, Read(CONTROL0) | CONTROL0_4BIT);
    if (!blockAddressed_ && !Command(CMD_SET_BLOCKLEN, BLOCK)) return false;
    return true;
}

bool TEmmcCard::ResetHost() {
    Write(CONTROL0, 0);
    Write(CONTROL2, 0);
    Write(CONTROL1, CONTROL1_SRST_HC);
    return WaitFor([] { return (Read(CONTROL1) & CONTROL1_SRST_ALL) == 0; }, 100000);
}

// f = base / 2N with a 10-bit N, never faster than asked.
bool TEmmcCard::SetClock(uint32_t hz) {
    WaitFor([] { return (Read(STATUS) & (STATUS_CMD_INHIBIT | STATUS_DAT_INHIBIT)) == 0; },
            100000);
    const uint32_t divider = SdClockDivider(baseClock_, hz);
    const uint32_t delay = SdWriteDelayMicroseconds(baseClock_, divider);
    Write(CONTROL1, Read(CONTROL1) & ~CONTROL1_CLK_EN);
    DelayMicroseconds(10);
    // The write that changes the divider waits as the slower of the two clocks, later ones as
    // the new one.
    if (delay > writeDelayUs_) writeDelayUs_ = delay;
    Write(CONTROL1, (divider & 0xFF) << 8 | (divider >> 8) << 6 | CONTROL1_DATA_TIMEOUT_MAX |
                        CONTROL1_CLK_INTLEN);
    writeDelayUs_ = delay;
    if (!WaitFor([] { return (Read(CONTROL1) & CONTROL1_CLK_STABLE) != 0; }, 100000)) return false;
    Write(CONTROL1, Read(CONTROL1) | CONTROL1_CLK_EN);
    DelayMicroseconds(100);
    return true;
}

// One line after the other, as the SDHCI drivers do (QEMU's model takes no two at once).
bool TEmmcCard::ResetLines(uint32_t lines) {
    static constexpr uint32_t ORDER[] = {CONTROL1_SRST_CMD, CONTROL1_SRST_DATA};
    bool reset = true;
    for (uint32_t line : ORDER) {
        if ((lines & line) == 0) continue;
        Write(CONTROL1, Read(CONTROL1) | line);
        reset = WaitFor([line] { return (Read(CONTROL1) & line) == 0; }, 100000) && reset;
    }
    return reset;
}

// Polls INTERRUPT until the event or an error latches. On an error or time-out clears them all
// and returns false; the caller acknowledges the event.
bool TEmmcCard::WaitInterrupt(uint32_t event, uint32_t timeoutUs) {
    uint32_t flags = 0;
    const bool latched = WaitFor([&flags, event] {
        flags = Read(INTERRUPT);
        return (flags & (event | INT_ERROR)) != 0;
    }, timeoutUs);
    if (latched && (flags & INT_ERROR) == 0) return true;
    Write(INTERRUPT, INT_ALL);
    return false;
}

bool TEmmcCard::Command(uint32_t cmdtm, uint32_t argument) {
    uint32_t inhibit = STATUS_CMD_INHIBIT;
    if (SdCommandWaitsForDataLine(cmdtm)) inhibit |= STATUS_DAT_INHIBIT;
    if (!WaitFor([inhibit] { return (Read(STATUS) & inhibit) == 0; }, 100000)) return false;

    Write(INTERRUPT, INT_ALL);
    Write(ARG1, argument);
    Write(CMDTM, cmdtm);
    if (!WaitInterrupt(INT_CMD_DONE, 100000)) {
        ResetLines(CONTROL1_SRST_CMD);
        return false;
    }
    Write(INTERRUPT, INT_CMD_DONE);
    for (uint32_t i = 0; i < 4; ++i) response_[i] = Read(RESP0 + 4 * i);

    // A busy response holds the data line until the card is done (select can take a while); the
    // end shows as transfer complete, and after a stopped transfer possibly only so.
    if (SdCommandHasBusy(cmdtm)) {
        if (!WaitFor([] {
                return (Read(STATUS) & STATUS_DAT_INHIBIT) == 0 ||
                       (Read(INTERRUPT) & INT_DATA_DONE) != 0;
            }, 500000)) {
            ResetLines(CONTROL1_SRST_DATA);
            return false;
        }
        Write(INTERRUPT, INT_DATA_DONE);
    }
    return true;
}

bool TEmmcCard::AppCommand(uint32_t cmdtm, uint32_t argument) {
    return Command(CMD_APP_CMD, rca_ << 16) && Command(cmdtm, argument);
}

bool TEmmcCard::ReadCapacity() {
    if (!Command(CMD_SEND_CSD, rca_ << 16)) return false;
    switch (CsdBits(response_, 127, 126)) {
    case 0: {  // standard capacity: (C_SIZE + 1) << (C_SIZE_MULT + 2) blocks of 2^READ_BL_LEN
        const uint64_t blocks = uint64_t(CsdBits(response_, 73, 62) + 1)
                                << (CsdBits(response_, 49, 47) + 2);
        const uint32_t blockLength = CsdBits(response_, 83, 80);
        if (blockLength < 9 || blockLength > 11) return false;
        sectors_ = blocks << (blockLength - 9);
        break;
    }
    case 1:  // high capacity: (C_SIZE + 1) x 512 KiB
        sectors_ = uint64_t(CsdBits(response_, 69, 48) + 1) * 1024;
        break;
    default:  // SDUC or unknown
        return false;
    }
    return sectors_ != 0;
}

bool TEmmcCard::ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) {
    if (sectors_ == 0 || count == 0 || lba >= sectors_ || count > sectors_ - lba) return false;
    while (count > 0) {
        const uint32_t blocks = count < MAX_BLOCKS_PER_COMMAND ? count : MAX_BLOCKS_PER_COMMAND;
        if (!ReadRecovering(lba, blocks, buffer)) return false;
        lba += blocks;
        count -= blocks;
        buffer += uint64_t(blocks) * BLOCK;
    }
    return true;
}

// The recovery's steps (emmc_recovery.h) on this controller.
bool TEmmcCard::ReadRecovering(uint64_t lba, uint32_t count, uint8_t* buffer) {
    struct TSteps {
        TEmmcCard& card;
        uint64_t lba;
        uint32_t count;
        uint8_t* buffer;

        bool Read() { return card.ReadBlocks(lba, count, buffer); }
        // In the transfer state the card ignores CMD12 and the command times out: that is fine.
        void Abort() { card.Command(CMD_STOP_TRANSMISSION, 0); }
        void ResetCommandLine() { card.ResetLines(CONTROL1_SRST_CMD); }
        void ResetDataLine() { card.ResetLines(CONTROL1_SRST_DATA); }
        TSdCardId Identity() const { return card.cid_; }
        bool Reinitialise() { return card.Initialise(); }
        void Forget() { card.sectors_ = 0; }
    } steps{*this, lba, count, buffer};
    return SdReadRecovering(steps);
}

bool TEmmcCard::ReadBlocks(uint64_t lba, uint32_t count, uint8_t* buffer) {
    const uint64_t address = blockAddressed_ ? lba : lba * BLOCK;
    if (address > 0xFFFFFFFF) return false;
    if (!WaitFor([] { return (Read(STATUS) & STATUS_DAT_INHIBIT) == 0; }, 500000)) {
        ResetLines(CONTROL1_SRST_CMD | CONTROL1_SRST_DATA);
        return false;
    }
    Write(BLKSIZECNT, count << 16 | BLOCK);
    if (!Command(count == 1 ? CMD_READ_SINGLE : CMD_READ_MULTIPLE, uint32_t(address))) {
        ResetLines(CONTROL1_SRST_DATA);
        return false;
    }
    for (uint32_t block = 0; block < count; ++block) {
        if (!WaitInterrupt(INT_READ_READY, 500000)) {
            ResetLines(CONTROL1_SRST_CMD | CONTROL1_SRST_DATA);
            return false;
        }
        Write(INTERRUPT, INT_READ_READY);
        uint8_t* out = buffer + uint64_t(block) * BLOCK;
        // Byte stores: the buffer need not be word-aligned, and unaligned word stores fault
        // with the MMU off; the card bus is far slower than this loop anyway.
        for (uint32_t i = 0; i < BLOCK; i += 4) {
            const uint32_t word = Read(DATA);
            out[i] = uint8_t(word);
            out[i + 1] = uint8_t(word >> 8);
            out[i + 2] = uint8_t(word >> 16);
            out[i + 3] = uint8_t(word >> 24);
        }
    }
    if (!WaitInterrupt(INT_DATA_DONE, 500000)) {
        ResetLines(CONTROL1_SRST_CMD | CONTROL1_SRST_DATA);
        return false;
    }
    Write(INTERRUPT, INT_ALL);
    return true;
}
