// The SD card on the Arasan SD host controller (SDHCI 3.0 style) of the BCM2836/2837, read-only.
//
// Controller in brief: registers at 0x3F300000; a command is ARG1 then CMDTM (index, response
// type, data flags); completion and errors latch in INTERRUPT (write 1 to clear) when IRPT_MASK
// lets them; data moves 32 bits at a time through DATA, BLKSIZECNT gives block size and count;
// CONTROL1 holds the clock divider (10-bit, f = base / 2N), clock enables and the resets.
// On a Pi 3 the card slot (GPIO48-53) reaches this controller in ALT3 (as do the WiFi chip's
// GPIO34-39, which the driver takes off it).
//
// Not supported: writes, SDUC (over 2 TB), UHS signalling and 1.8 V, DMA, interrupts (all
// polled, every wait bounded), card-detect and hot removal (a failed read reports false; call
// Initialise again), MMC/eMMC devices.
#pragma once
#include <cstdint>

#include "platform/shared/fat.h"

class TEmmcCard : public TBlockDevice {
public:
    // Powers, identifies and selects the card, then switches to 25 MHz and 4 bits. False (and
    // no sectors) when there is no card or it does not answer; safe to call again.
    bool Initialise();

    uint64_t SectorCount() const override { return sectors_; }
    bool ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) override;

private:
    bool ResetHost();
    bool SetClock(uint32_t hz);
    bool ResetLines(uint32_t lines);
    bool Command(uint32_t cmdtm, uint32_t argument);
    bool AppCommand(uint32_t cmdtm, uint32_t argument);
    bool ReadCapacity();
    bool ReadBlocks(uint64_t lba, uint32_t count, uint8_t* buffer);
    void Write(uint32_t reg, uint32_t value);

    uint32_t baseClock_ = 0;
    uint32_t rca_ = 0;
    uint32_t response_[4] = {};
    uint64_t sectors_ = 0;
    bool blockAddressed_ = false;
    bool slowClock_ = true;  // register writes need spacing while the card clock is slow
};
