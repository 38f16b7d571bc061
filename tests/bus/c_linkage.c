/* Brisel from C: the header alone declares every entry point with C linkage. */
#include "bus/Brisel.h"

int main(void) {
    int failures = 0;
    Z80_WRMEM(0x1000, 0x11);
    Z80_WRSTACK(0x1001, 0x22);
    M_WRMEM(0x1002, 0x33);
    M_WRSTACK(0x1003, 0x44);
    failures += Z80_RDMEM(0x1000) != 0x11;
    failures += Z80_RDOP(0x1001) != 0x22;
    failures += Z80_RDOP_ARG(0x1002) != 0x33;
    failures += Z80_RDSTACK(0x1003) != 0x44;
    failures += M_RDMEM(0x1000) != 0x11;
    failures += M_RDOP(0x1001) != 0x22;
    failures += M_RDOP_ARG(0x1002) != 0x33;
    failures += M_RDSTACK(0x1003) != 0x44;
    Z80_OUT(0x00FE, 0x1234);
    failures += Z80_IN(0x00FE) != 0xFF;
    return failures;
}
