// pit8253: the three counter channels of the Intel 8253 interval timer and its control word.
//
// (chip summary, SETCTRLWORD decode and the list of what is not emulated: see the definition)
#pragma once
#include <cstdint>

struct TPitChannel {
    uint8_t RL;        // read/load mode: 0 = latch on write, 3 = two-byte load (low, high)
    uint8_t Mode;      // counter mode 0-5 of the last control word (SETCTRLWORD's own)
    uint8_t Bcd;       // 1 = BCD counting requested (SETCTRLWORD's own)
    uint8_t Toggle;    // 2 = next access is the low byte, 1 = the high byte, 0 = none armed
    uint16_t CE;       // counting element
    uint16_t CR;       // count register
    uint16_t OL;       // output latch
    uint8_t Counting;  // 1 after a complete two-byte load
};

static_assert(sizeof(TPitChannel) == 12);
static_assert(__builtin_offsetof(TPitChannel, RL) == 0);
static_assert(__builtin_offsetof(TPitChannel, Toggle) == 3);
static_assert(__builtin_offsetof(TPitChannel, CE) == 4);
static_assert(__builtin_offsetof(TPitChannel, CR) == 6);
static_assert(__builtin_offsetof(TPitChannel, OL) == 8);
static_assert(__builtin_offsetof(TPitChannel, Counting) == 10);

inline constexpr uint32_t PIT_CHANNELS = 3;

extern "C" {
extern TPitChannel PIT[PIT_CHANNELS];
void SETCTRLWORD(uint8_t control);
}
