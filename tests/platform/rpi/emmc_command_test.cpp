// Which line each command the SD driver sends must find free: a data or busy command waits for the
// data line too, except the abort that ends a transfer holding it.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rpi/emmc_command.h"

namespace {

struct TCommandCase {
    const char* name;
    uint32_t cmdtm;
    bool busy, waitsForData;
};

constexpr TCommandCase CASES[] = {
    {"CMD0", CMD_GO_IDLE, false, false},
    {"CMD2", CMD_ALL_SEND_CID, false, false},
    {"CMD3", CMD_SEND_RELATIVE_ADDR, false, false},
    {"CMD7", CMD_SELECT_CARD, true, true},  // the card may still be busy from the last command
    {"CMD8", CMD_SEND_IF_COND, false, false},
    {"CMD9", CMD_SEND_CSD, false, false},
    {"CMD12", CMD_STOP_TRANSMISSION, true, false},  // an abort goes while the line is held
    {"CMD16", CMD_SET_BLOCKLEN, false, false},
    {"CMD17", CMD_READ_SINGLE, false, true},
    {"CMD18", CMD_READ_MULTIPLE, false, true},
    {"CMD55", CMD_APP_CMD, false, false},
    {"ACMD6", ACMD_SET_BUS_WIDTH, false, false},
    {"ACMD41", ACMD_SD_SEND_OP_COND, false, false},
};

TEST(EmmcCommand, DataAndBusyCommandsWaitForTheDataLineButNotAnAbort) {
    for (const TCommandCase& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SdCommandHasBusy(c.cmdtm), c.busy);
        EXPECT_EQ(SdCommandWaitsForDataLine(c.cmdtm), c.waitsForData);
    }
}

}  // namespace
