// mz80hw: the keyboard strobe lines. Kept apart from HW80 so that only a program linking the bus
// carries the flag record.
#include "machine/mz80hw.h"

extern "C" {
uint8_t KEYSELECT[KEYSELECT_LINES];
}
