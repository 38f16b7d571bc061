// The bus's memory entry points with their names, for the tests and the fuzz target that go
// through every one of them.
#pragma once
#include <cstdint>

#include "bus/Brisel.h"

struct TBusReader {
    const char* name;
    uint16_t (*read)(int32_t);
};
struct TBusWriter {
    const char* name;
    void (*write)(int32_t, int32_t);
};

inline constexpr TBusReader BUS_READERS[] = {
    {"Z80_RDMEM", Z80_RDMEM},     {"Z80_RDOP", Z80_RDOP}, {"Z80_RDOP_ARG", Z80_RDOP_ARG},
    {"Z80_RDSTACK", Z80_RDSTACK}, {"M_RDMEM", M_RDMEM},   {"M_RDOP", M_RDOP},
    {"M_RDOP_ARG", M_RDOP_ARG},   {"M_RDSTACK", M_RDSTACK},
};
inline constexpr TBusWriter BUS_WRITERS[] = {
    {"Z80_WRMEM", Z80_WRMEM}, {"Z80_WRSTACK", Z80_WRSTACK},
    {"M_WRMEM", M_WRMEM},     {"M_WRSTACK", M_WRSTACK},
};
