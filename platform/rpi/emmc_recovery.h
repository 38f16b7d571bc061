// emmc_recovery: what the SD card driver does when a read fails, apart from the register work so
// that the host can test the order of its steps.
//
// A failed transfer can leave the card sending and the controller's lines mid-transfer: stop it
// (CMD12, an abort), reset the command line, then the data line (one at a time, as the SDHCI
// drivers do), and try again: errors are often transient. When that fails too, bring the card up
// anew and try once more, but only when the card that answers is the one that was read before
// (same CID): another card put in the slot is not read in place of the mounted one, and the
// driver forgets it. Only then is the read reported as failed, with the card left not sending.
#pragma once
#include <cstdint>

struct TSdCardId {
    uint32_t words[4] = {};

    friend bool operator==(const TSdCardId&, const TSdCardId&) = default;
};

// The steps a card offers the policy; the driver does each with its registers.
//   bool Read()               the transfer
//   void Abort()              CMD12
//   void ResetCommandLine()
//   void ResetDataLine()
//   TSdCardId Identity()      the CID from the last bring-up
//   bool Reinitialise()       the whole bring-up; false leaves no card
//   void Forget()             no card until the next bring-up
template <typename TCard> void SdStopTransfer(TCard& card) {
    card.Abort();
    card.ResetCommandLine();
    card.ResetDataLine();
}

template <typename TCard> bool SdReadRecovering(TCard& card) {
    if (card.Read()) return true;
    SdStopTransfer(card);
    if (card.Read()) return true;
    SdStopTransfer(card);

    const TSdCardId before = card.Identity();
    if (!card.Reinitialise()) return false;
    if (!(card.Identity() == before)) {
        card.Forget();  // not the card whose volume is mounted
        return false;
    }
    if (card.Read()) return true;
    SdStopTransfer(card);  // the next read starts from a card that is not sending
    return false;
}
