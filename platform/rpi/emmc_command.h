// emmc_command: the SD commands the driver sends, as CMDTM words of the Arasan controller, and
// which line a command must find free before it goes; apart from the hardware so that the host
// can test it.
//
// CMDTM: bits 24-29 the command index, 22-23 its type (3 = abort), 21 data follows, 20 and 19
// index and CRC checks, 16-17 the response (1 = 136 bits, 2 = 48, 3 = 48 with busy), then the
// transfer mode (4 read, 5 multi-block, 1 block count, 2-3 auto CMD12).
#pragma once
#include <cstdint>

inline constexpr uint32_t CMD_GO_IDLE = 0x00000000;
inline constexpr uint32_t CMD_ALL_SEND_CID = 0x02090000;        // R2
inline constexpr uint32_t CMD_SEND_RELATIVE_ADDR = 0x031A0000;  // R6
inline constexpr uint32_t CMD_SELECT_CARD = 0x071B0000;         // R1b
inline constexpr uint32_t CMD_SEND_IF_COND = 0x081A0000;        // R7
inline constexpr uint32_t CMD_SEND_CSD = 0x09090000;            // R2
inline constexpr uint32_t CMD_STOP_TRANSMISSION = 0x0CDB0000;   // R1b, sent as an abort
inline constexpr uint32_t CMD_SET_BLOCKLEN = 0x101A0000;
inline constexpr uint32_t CMD_READ_SINGLE = 0x113A0010;    // read, one block
inline constexpr uint32_t CMD_READ_MULTIPLE = 0x123A0036;  // read, counted, auto CMD12
inline constexpr uint32_t CMD_APP_CMD = 0x371A0000;
inline constexpr uint32_t ACMD_SET_BUS_WIDTH = 0x061A0000;
inline constexpr uint32_t ACMD_SD_SEND_OP_COND = 0x29020000;  // R3, no CRC

inline constexpr uint32_t CMDTM_DATA = 1u << 21;
inline constexpr uint32_t CMDTM_RESPONSE_MASK = 3u << 16;
inline constexpr uint32_t CMDTM_RESPONSE_BUSY = 3u << 16;
inline constexpr uint32_t CMDTM_TYPE_MASK = 3u << 22;
inline constexpr uint32_t CMDTM_TYPE_ABORT = 3u << 22;

constexpr bool SdCommandHasBusy(uint32_t cmdtm) {
    return (cmdtm & CMDTM_RESPONSE_MASK) == CMDTM_RESPONSE_BUSY;
}

// Every command waits for a free command line. One that moves data, or that answers with busy
// (the card holds the data line low until it is done), must also wait for a free data line: a
// busy command sent while the card still holds it after the last one is lost. An abort is the
// exception: it is sent to end a transfer that holds the data line.
constexpr bool SdCommandWaitsForDataLine(uint32_t cmdtm) {
    if ((cmdtm & CMDTM_TYPE_MASK) == CMDTM_TYPE_ABORT) return false;
    return (cmdtm & CMDTM_DATA) != 0 || SdCommandHasBusy(cmdtm);
}
