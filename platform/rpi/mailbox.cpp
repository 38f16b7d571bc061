#include "platform/rpi/mailbox.h"

#include "platform/rpi/mmu.h"
#include "platform/rpi/soc.h"
#include "platform/rpi/timer.h"

TMailbox Mailbox;

namespace {

constexpr uint32_t MAILBOX = PERIPHERAL_BASE + 0xB880;
constexpr uint32_t READ = MAILBOX + 0x00;          // mailbox 0: VideoCore to ARM
constexpr uint32_t READ_STATUS = MAILBOX + 0x18;
constexpr uint32_t WRITE = MAILBOX + 0x20;         // mailbox 1: ARM to VideoCore
constexpr uint32_t WRITE_STATUS = MAILBOX + 0x38;
constexpr uint32_t FULL = 1u << 31;
constexpr uint32_t EMPTY = 1u << 30;
constexpr uint32_t PROPERTY_CHANNEL = 8;

constexpr uint32_t REQUEST = 0;
constexpr uint32_t RESPONSE_OK = 0x80000000;
constexpr uint32_t TAG_RESPONSE = 0x80000000;

// The firmware answers in microseconds to milliseconds; a mailbox that stays silent this long is
// broken, and the caller carries on without the answer.
constexpr uint64_t TIMEOUT_US = 1000000;

}  // namespace

TPropertyMessage::TPropertyMessage() : words_{} {}

int TPropertyMessage::Add(uint32_t tag, const uint32_t* values, uint32_t count,
                          uint32_t answerWords) {
    const uint32_t space = count > answerWords ? count : answerWords;
    if (used_ + 3 + space + 1 > WORDS) return -1;  // room for the end tag too
    words_[used_++] = tag;
    words_[used_++] = space * 4;
    words_[used_++] = REQUEST;
    const int index = static_cast<int>(used_);
    for (uint32_t i = 0; i < space; ++i) words_[used_++] = i < count ? values[i] : 0;
    return index;
}

bool TPropertyMessage::Send() {
    words_[used_] = 0;  // end tag
    words_[0] = (used_ + 1) * 4;
    words_[1] = REQUEST;
    return Mailbox.Call(words_, sizeof(words_));
}

uint32_t TPropertyMessage::Value(int index, uint32_t i) const {
    if (index < 3 || static_cast<uint32_t>(index) + i >= used_) return 0;
    return words_[static_cast<uint32_t>(index) + i];
}

bool TPropertyMessage::Answered(int index) const {
    if (index < 3 || static_cast<uint32_t>(index) > used_) return false;
    return (words_[index - 1] & TAG_RESPONSE) != 0;
}

void TMailbox::Initialise() {
    // Drain answers that nobody collected (the firmware's own, before the kernel started).
    for (int i = 0; i < 16 && !(MmioRead(READ_STATUS) & EMPTY); ++i) MmioRead(READ);
}

bool TMailbox::Call(uint32_t* message, uint32_t bytes) {
    const uint32_t address = reinterpret_cast<uint32_t>(message);
    if (address & 0xF) return false;
    CacheClean(message, bytes);

    const uint64_t deadline = SystemTimer.Microseconds() + TIMEOUT_US;
    while (MmioRead(WRITE_STATUS) & FULL) {
        if (SystemTimer.Microseconds() > deadline) return false;
    }
    // The VideoCore sees ARM memory through its uncached alias at 0xC0000000.
    const uint32_t busAddress = (address & 0x3FFFFFFF) | 0xC0000000;
    MmioWrite(WRITE, busAddress | PROPERTY_CHANNEL);
    for (;;) {
        while (MmioRead(READ_STATUS) & EMPTY) {
            if (SystemTimer.Microseconds() > deadline) return false;
        }
        const uint32_t answer = MmioRead(READ);
        if (answer == (busAddress | PROPERTY_CHANNEL)) break;
    }
    CacheInvalidate(message, bytes);
    return message[1] == RESPONSE_OK;
}

uint32_t TMailbox::GetClockRate(uint32_t clockId) {
    TPropertyMessage message;
    const int tag = message.Add(TAG_GET_CLOCK_RATE, &clockId, 1, 2);
    if (!message.Send() || !message.Answered(tag)) return 0;
    return message.Value(tag, 1);
}

bool TMailbox::GetArmMemory(uint32_t& base, uint32_t& size) {
    TPropertyMessage message;
    const int tag = message.Add(TAG_GET_ARM_MEMORY, nullptr, 0, 2);
    if (!message.Send() || !message.Answered(tag)) return false;
    base = message.Value(tag, 0);
    size = message.Value(tag, 1);
    return true;
}

bool TMailbox::PowerOn(uint32_t deviceId) {
    constexpr uint32_t ON = 1u << 0;
    constexpr uint32_t WAIT = 1u << 1;    // in the request: answer once the power is stable
    constexpr uint32_t ABSENT = 1u << 1;  // in the answer: no such device
    TPropertyMessage message;
    const uint32_t values[] = {deviceId, ON | WAIT};
    const int tag = message.Add(TAG_SET_POWER_STATE, values, 2, 2);
    if (!message.Send() || !message.Answered(tag)) return false;
    return (message.Value(tag, 1) & (ON | ABSENT)) == ON;
}
