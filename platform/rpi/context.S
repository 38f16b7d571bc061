// Cooperative context switch of the scheduler. A context holds what a call must preserve
// under the hard-float AAPCS: r4-r11, sp, lr and d8-d15.
    .syntax unified
    .arm
    .text

// void ContextSwitch(TContext* save, const TContext* load)
    .global ContextSwitch
    .type ContextSwitch, %function
ContextSwitch:
    mov     r12, sp
    stmia   r0!, {r4-r11, r12, lr}
    vstmia  r0, {d8-d15}
    ldmia   r1!, {r4-r11, r12, lr}
    vldmia  r1, {d8-d15}
    mov     sp, r12
    bx      lr

// First switch into a new thread: r4 holds its handle, r5 the entry.
    .global ContextStart
    .type ContextStart, %function
ContextStart:
    mov     r0, r4
    blx     r5
1:  b       1b
