// z80: the Z80 processor core's data, ready for a processor loop (the system has none yet).
//
// The register record R with its reset, the cycle budget per interrupt period, the flag lookup
// tables with their one-time builder, and the placeholder class TOpc with its one instance OP.
#pragma once
#include <cstdint>
#include <cstddef>

// The register record. PC and SP are consecutive 32-bit fields; Refresh (the R register) comes
// after SP with other fields between. The rest is the Z80's remaining register state.
struct TZ80Registers {
    uint16_t AF, BC, DE, HL;      // main register pairs (A and F: accumulator and flags)
    uint16_t IX, IY;              // index registers
    uint32_t PC;                  // program counter
    uint32_t SP;                  // stack pointer
    uint16_t AF2, BC2, DE2, HL2;  // alternate set (EX AF,AF' and EXX)
    uint8_t I;                    // interrupt vector base
    uint8_t Refresh;              // memory refresh counter (R)
    uint8_t IFF1, IFF2;           // interrupt enable flip-flops
    uint8_t IM;                   // interrupt mode 0-2
    uint8_t Halted;               // 1 while HALT waits for an interrupt
};

static_assert(offsetof(TZ80Registers, SP) == offsetof(TZ80Registers, PC) + 4);
static_assert(offsetof(TZ80Registers, Refresh) > offsetof(TZ80Registers, SP) + 4);

extern TZ80Registers R;
extern int32_t Z80_IPERIOD;  // cycles per interrupt period
extern int32_t Z80_ICOUNT;   // cycles left in the current period

// SP := 0xF000, Refresh := 0, PC := 0, Z80_ICOUNT := Z80_IPERIOD; nothing else.
void Z80_RESET();

// Placeholder object of the processor core: no state, no operations. The owner is not kept.
class TOpc {
public:
    explicit TOpc(const void* owner);
    virtual ~TOpc();
};

extern TOpc* OP;           // the one instance, created at start-up, never freed
extern const void* DUMMY;  // owner passed on creation; nothing assigns it

// Flag register bits.
inline constexpr uint8_t S_FLAG = 0x80;
inline constexpr uint8_t Z_FLAG = 0x40;
inline constexpr uint8_t V_FLAG = 0x04;
inline constexpr uint8_t C_FLAG = 0x01;

// Per byte value v: entry v, and entry 256 + v with C_FLAG added.
extern uint8_t PTABLE[512];    // parity: V_FLAG when v has an even number of set bits
extern uint8_t ZSTABLE[512];   // Z_FLAG for 0, S_FLAG for 0x80-0xFF
extern uint8_t ZSPTABLE[512];  // ZSTABLE | PTABLE

extern int32_t INITTABLE_FIRSTTIME;  // 1 until INITTABLES has built the tables
void INITTABLES();
