// mz80hw: the port-C flag record; only the bus uses it.
#include "machine/mz80hw.h"

extern "C" {
THW80 HW80;
}
