// mem: the emulated 64 KB address space (zero at program load).
#include "machine/mem.h"

extern "C" {
alignas(64) uint8_t MEMORY[MEMORY_SIZE];
}
