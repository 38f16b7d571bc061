// z80Opcode: the Z80's instruction names, looked up by encoding; fixed at build time.
//
// OPCODE_MAIN by the first byte; OPCODE_CB, OPCODE_DD, OPCODE_ED and OPCODE_FD by the byte after
// the prefix; OPCODE_DD_CB and OPCODE_FD_CB by the byte after the displacement. Prefix entries
// ("cb", "dd", "ed", "fd", "dd_cb", "fd_cb") point to the table that holds the name.
#pragma once

extern const char* const OPCODE_MAIN[256];
extern const char* const OPCODE_CB[256];
extern const char* const OPCODE_DD[256];
extern const char* const OPCODE_ED[256];
extern const char* const OPCODE_FD[256];
extern const char* const OPCODE_DD_CB[256];
extern const char* const OPCODE_FD_CB[256];
