// The SD card on the Arasan SD host controller (SDHCI 3.0 style) of the BCM2836/2837, read-only.
//
// Controller in brief: registers at 0x3F300000; a command is ARG1 then CMDTM (index, response
// type, data flags); completion and errors latch in INTERRUPT (write 1 to clear) when IRPT_MASK
// lets them; data moves 32 bits at a time through DATA, BLKSIZECNT gives block size and count;
// CONTROL1 holds the clock divider (10-bit, f = base / 2N), clock enables and the resets.
// On a Pi 3 the card slot (GPIO48-53) reaches this controller in ALT3 (as do the WiFi chip's
// GPIO34-39, which the driver takes off it).
//
// Before its reset the controller is powered on through the firmware and must be SDHCI 3.0 or
// later (for the 10-bit divider); otherwise one UART line says why the card is not used.
// After a read error the driver recovers as emmc_recovery.h says: abort, line resets and a
// retry, then a fresh bring-up of the same card and one more try.
//
// Not supported: writes, SDUC (over 2 TB), UHS signalling and 1.8 V, DMA, interrupts (all
// polled, every wait bounded), card-detect and hot removal (reads from a card that went away
// fail; another card put in its place is not read), MMC/eMMC devices.
#pragma once
#include <cstdint>

#include "platform/rpi/emmc_recovery.h"
#include "platform/shared/fat.h"

class TEmmcCard : public TBlockDevice {
public:
    // Powers, identifies and selects the card, then switches to 25 MHz and 4 bits. False (and
    // no sectors) when there is no card or it does not answer; safe to call again.
    bool Initialise();

    uint64_t SectorCount() const override { return sectors_; }
    // High capacity (SDHC/SDXC): addressed in blocks; standard capacity: in bytes.
    bool BlockAddressed() const { return blockAddressed_; }
    bool ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) override;

private:
    bool BringUp();
    bool ResetHost();
    bool SetClock(uint32_t hz);
    bool ResetLines(uint32_t lines);
    bool WaitInterrupt(uint32_t event, uint32_t timeoutUs);
    bool Command(uint32_t cmdtm, uint32_t argument);
    bool AppCommand(uint32_t cmdtm, uint32_t argument);
    bool ReadCapacity();
    bool ReadRecovering(uint64_t lba, uint32_t count, uint8_t* buffer);
    bool ReadBlocks(uint64_t lba, uint32_t count, uint8_t* buffer);
    void Write(uint32_t reg, uint32_t value);
    void Refuse(const char* reason, uint32_t value);

    uint32_t baseClock_ = 0;
    uint32_t rca_ = 0;
    uint32_t response_[4] = {};
    TSdCardId cid_;  // the card's identity, from its last bring-up
    uint64_t sectors_ = 0;
    bool blockAddressed_ = false;
    uint32_t writeDelayUs_ = 0;  // the wait after each register write (the clock is slow)
    bool refused_ = false;       // the controller is unusable and has said so
};
