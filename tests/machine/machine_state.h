// A copy of the whole emulated machine state (MEMORY, KEYSELECT, HW80, PIT), so that a test or
// fuzz target can start from a known state and see exactly what an operation changed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/mem.h"
#include "machine/mz80hw.h"
#include "machine/pit8253.h"

struct TMachineState {
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_SIZE);
    uint8_t keys[KEYSELECT_LINES] = {};
    THW80 hw = {};
    TPitChannel pit[PIT_CHANNELS] = {};
};

// Into a state kept by the caller, for loops that capture after every step.
inline void CaptureMachine(TMachineState& s) {
    std::memcpy(s.memory.data(), MEMORY, MEMORY_SIZE);
    std::memcpy(s.keys, KEYSELECT, sizeof s.keys);
    s.hw = HW80;
    for (uint32_t k = 0; k < PIT_CHANNELS; ++k) s.pit[k] = PIT[k];
}

inline TMachineState CaptureMachine() {
    TMachineState s;
    CaptureMachine(s);
    return s;
}

// Every machine byte zero, then the strobe lines as machine initialisation leaves them.
inline void ResetMachine() {
    std::memset(MEMORY, 0, MEMORY_SIZE);
    std::memset(KEYSELECT, 0xFF, sizeof KEYSELECT);
    std::memset(&HW80, 0, sizeof HW80);
    std::memset(PIT, 0, sizeof PIT);
}

// "" when the two states agree, else the first difference found.
inline std::string MachineDifference(const TMachineState& a, const TMachineState& b) {
    char text[96];
    // The fuzz target compares after every access: one memcmp, and the byte loop (many times
    // slower under its instrumentation) only to find a difference; no string unless one is found.
    const bool memorySame = std::memcmp(a.memory.data(), b.memory.data(), MEMORY_SIZE) == 0;
    for (uint32_t i = 0; !memorySame && i < MEMORY_SIZE; ++i) {
        if (a.memory[i] != b.memory[i]) {
            std::snprintf(text, sizeof text, "MEMORY[0x%04X] 0x%02X vs 0x%02X", unsigned(i),
                          unsigned(a.memory[i]), unsigned(b.memory[i]));
            return text;
        }
    }
    for (uint32_t i = 0; i < KEYSELECT_LINES; ++i) {
        if (a.keys[i] != b.keys[i]) return "KEYSELECT[" + std::to_string(i) + "]";
    }
    if (a.hw.PortC3Flip != b.hw.PortC3Flip) return "HW80.PortC3Flip";
    if (a.hw.PortC7In != b.hw.PortC7In) return "HW80.PortC7In";
    if (a.hw.PortC0Bit != b.hw.PortC0Bit) return "HW80.PortC0Bit";
    for (uint32_t k = 0; k < PIT_CHANNELS; ++k) {
        const TPitChannel &x = a.pit[k], &y = b.pit[k];
        const char* field = x.RL != y.RL             ? "RL"
                            : x.Mode != y.Mode         ? "Mode"
                            : x.Bcd != y.Bcd           ? "Bcd"
                            : x.Toggle != y.Toggle     ? "Toggle"
                            : x.CE != y.CE             ? "CE"
                            : x.CR != y.CR             ? "CR"
                            : x.OL != y.OL             ? "OL"
                            : x.Counting != y.Counting ? "Counting"
                                                       : nullptr;
        if (field != nullptr) return "PIT[" + std::to_string(k) + "]." + field;
    }
    return "";
}
