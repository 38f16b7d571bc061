/* Brisel: the processor side of the MZ-80's memory map, for a processor loop.
 *
 * Memory map as the bus sees it (address taken modulo 0x10000, as on a 16-bit bus):
 *   0x0000-0xDFFF, 0xE010-0xFFFF  plain memory (monitor ROM image and video RAM included;
 *                                 nothing is write-protected)
 *   0xE000  8255 port A  write: keyboard strobe, line n = value & 0x0F (0-9) copies KEYSELECT[n]
 *                        into 0xE001; read: 0xFF
 *   0xE001  8255 port B  keyboard data: plain memory cell
 *   0xE002  8255 port C  write: bit 3 flips HW80.PortC3Flip; read: 0x1F, bit 7 = HW80.PortC7In
 *   0xE003  8255 control write: bit set/reset of port C bit 0 (HW80.PortC0Bit); mode words ignored
 *   0xE004-0xE006  8253 counters 0-2: two-byte loads into CR/CE (RL = 3), latch CR into OL
 *                  (RL = 0); reads give OL low byte then high byte while Toggle is armed
 *   0xE007  8253 control word: handed to SETCTRLWORD
 *   0xE008-0xE00F  plain memory
 * Every write also stores the byte at its address; reads not listed return the stored byte.
 * The I/O ports answer nothing: Z80_IN reads 0xFF (an undriven data bus), Z80_OUT is ignored.
 *
 * Not emulated: the 8255's port directions and modes, port C lines other than bits 0, 3 and 7,
 * anything that drives PortC7In (vertical blanking), key presses (KEYSELECT stays as set up),
 * counting, timer outputs and interrupts, memory-mapped devices beyond 0xE007.
 *
 * Calls come from one thread, the processor loop's: device state changes by plain
 * read-modify-write. Memory bytes are stored with relaxed atomic stores so that a screen thread
 * may read video RAM at the same time.
 *
 * The entry points have C linkage; the machine state lives in the machine library (mem, mz80hw,
 * pit8253), which a program links together with this one. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Memory: the Z80_ and M_ names of one kind behave identically. */
uint16_t Z80_RDMEM(int32_t address);
void Z80_WRMEM(int32_t address, int32_t value);
uint16_t Z80_RDOP(int32_t address);
uint16_t Z80_RDOP_ARG(int32_t address);
uint16_t Z80_RDSTACK(int32_t address);
void Z80_WRSTACK(int32_t address, int32_t value);
uint16_t M_RDMEM(int32_t address);
void M_WRMEM(int32_t address, int32_t value);
uint16_t M_RDOP(int32_t address);
uint16_t M_RDOP_ARG(int32_t address);
uint16_t M_RDSTACK(int32_t address);
void M_WRSTACK(int32_t address, int32_t value);

/* I/O ports: nothing is connected. */
uint8_t Z80_IN(uint16_t port);
void Z80_OUT(uint16_t port, uint16_t value);

#ifdef __cplusplus
}
#endif
