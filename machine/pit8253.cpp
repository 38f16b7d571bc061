// pit8253: the three counter channels (zero at program load).
#include "machine/pit8253.h"

extern "C" {
TPitChannel PIT[PIT_CHANNELS];
}
