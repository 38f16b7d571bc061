// mailbox: the VideoCore mailboxes, property channel 8 (ARM to VideoCore requests as tag lists).
// The ARM writes requests to mailbox 1 and reads the answers from mailbox 0, each with its own
// status register.
//
// A message is a 16-byte aligned buffer of 32-bit words: total size, request code, tags, end tag.
// Each tag is: id, value buffer size, request/response size, value words. The firmware writes its
// answers into the same buffer. The buffers live in cached RAM, so each call cleans the message to
// memory before the GPU reads it and invalidates it before the ARM reads the answer; messages are
// therefore aligned to whole cache lines (64 bytes).
// Not used: the other channels, interrupts.
#pragma once
#include <cstdint>

inline constexpr uint32_t TAG_GET_ARM_MEMORY = 0x00010005;
inline constexpr uint32_t TAG_SET_POWER_STATE = 0x00028001;
inline constexpr uint32_t TAG_GET_CLOCK_RATE = 0x00030002;
inline constexpr uint32_t TAG_ALLOCATE_BUFFER = 0x00040001;
inline constexpr uint32_t TAG_RELEASE_BUFFER = 0x00048001;
inline constexpr uint32_t TAG_GET_PITCH = 0x00040008;
inline constexpr uint32_t TAG_SET_PHYSICAL_SIZE = 0x00048003;
inline constexpr uint32_t TAG_SET_VIRTUAL_SIZE = 0x00048004;
inline constexpr uint32_t TAG_SET_DEPTH = 0x00048005;
inline constexpr uint32_t TAG_SET_PIXEL_ORDER = 0x00048006;
inline constexpr uint32_t TAG_SET_ALPHA_MODE = 0x00048007;
inline constexpr uint32_t TAG_SET_VIRTUAL_OFFSET = 0x00048009;
inline constexpr uint32_t TAG_SET_OVERSCAN = 0x0004800A;

inline constexpr uint32_t CLOCK_EMMC = 1;
inline constexpr uint32_t CLOCK_UART = 2;

inline constexpr uint32_t POWER_SD_CARD = 0;  // the SD host controller

// Builds one property message tag by tag, sends it, and reads the answers back.
class TPropertyMessage {
public:
    TPropertyMessage();
    // Appends a tag with the given value words (the value buffer is max(count, answer) words).
    // Returns the index of the tag's first value word, or -1 when the message is full.
    int Add(uint32_t tag, const uint32_t* values, uint32_t count, uint32_t answerWords);
    bool Send();  // true when the firmware answered the whole message successfully
    // Value word i of the tag whose first value word is at index; 0 for a bad index.
    uint32_t Value(int index, uint32_t i) const;
    bool Answered(int index) const;  // the tag's response bit is set

private:
    static constexpr uint32_t WORDS = 64;
    alignas(64) uint32_t words_[WORDS];
    uint32_t used_ = 2;
};

class TMailbox {
public:
    void Initialise();
    bool Call(uint32_t* message, uint32_t bytes);  // message: 64-byte aligned; true on success
    uint32_t GetClockRate(uint32_t clockId);
    bool GetArmMemory(uint32_t& base, uint32_t& size);
    // Switches a device's power on and waits until it is stable; false when the firmware did
    // not answer, knows no such device or left it off.
    bool PowerOn(uint32_t deviceId);
};

extern TMailbox Mailbox;
