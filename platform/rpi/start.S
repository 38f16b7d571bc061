// Entry of kernel7.img. The Pi firmware enters at 0x8000 on every core in Non-secure HYP mode
// (QEMU enters in SVC, Secure or Non-secure). Core 0 leaves HYP for SVC, sets its stacks, clears
// .bss, enables the FPU and the MMU with caches, and calls KernelMain(entry mode); the other
// cores wait.
    .syntax unified
    .arm

    .equ MODE_SVC, 0x13
    .equ MODE_ABT, 0x17
    .equ MODE_UND, 0x1B
    .equ MODE_HYP, 0x1A
    .equ MASK_AIF, 0x1C0

    .section .text.boot, "ax"
    .global _start
_start:
    mrc     p15, 0, r0, c0, c0, 5           // MPIDR: only core 0 goes on
    ands    r0, r0, #3
    bne     park

    mrs     r0, cpsr
    and     r10, r0, #0x1F                  // the entry mode, for KernelMain's log
    cmp     r10, #MODE_HYP
    bne     in_pl1

    // HYP: stop trapping the FPU (HCPTR cp10/cp11, TASE) and cp15 (HSTR) into HYP, give PL1
    // the physical counter, zero the virtual counter offset, then drop to SVC.
    mrc     p15, 4, r1, c1, c1, 2
    bic     r1, r1, #(3 << 10)
    bic     r1, r1, #(1 << 15)
    bic     r1, r1, #(1 << 20)
    bic     r1, r1, #(1 << 31)
    mcr     p15, 4, r1, c1, c1, 2
    mov     r1, #0
    mcr     p15, 4, r1, c1, c1, 3           // HSTR
    mcr     p15, 4, r1, c1, c1, 0           // HCR
    mrc     p15, 4, r1, c14, c1, 0          // CNTHCTL: PL1PCTEN | PL1PCEN
    orr     r1, r1, #3
    mcr     p15, 4, r1, c14, c1, 0
    mov     r1, #0
    mov     r2, #0
    mcrr    p15, 4, r1, r2, c14             // CNTVOFF
    bic     r0, r0, #0x1F
    orr     r0, r0, #MODE_SVC
    orr     r0, r0, #MASK_AIF
    msr     spsr_cxsf, r0
    adr     r1, in_pl1
    msr     elr_hyp, r1
    eret

in_pl1:
    cpsid   aif, #MODE_SVC
    ldr     sp, =__svc_stack_top
    cps     #MODE_ABT
    ldr     sp, =__fault_stack_top
    cps     #MODE_UND
    ldr     sp, =__fault_stack_top
    cps     #MODE_SVC

    // Low vectors at VBAR, for now the boot table that skips an undefined instruction.
    mrc     p15, 0, r0, c1, c0, 0
    bic     r0, r0, #(1 << 13)
    mcr     p15, 0, r0, c1, c0, 0
    ldr     r0, =boot_vectors
    mcr     p15, 0, r0, c12, c0, 0
    isb

    ldr     r0, =__bss_start
    ldr     r1, =__bss_end
    mov     r2, #0
    mov     r3, #0
1:  cmp     r0, r1
    strdlo  r2, r3, [r0], #8
    blo     1b

    // FPU: full access to cp10/cp11. NSACR is writable only in Secure state: there it lets the
    // Non-secure side use the FPU too; in Non-secure state the write is undefined and skipped
    // (the firmware has opened it).
    mrc     p15, 0, r0, c1, c0, 2
    orr     r0, r0, #(0xF << 20)
    mcr     p15, 0, r0, c1, c0, 2
    isb
    mrc     p15, 0, r0, c1, c1, 2
    orr     r0, r0, #(3 << 10)
    mcr     p15, 0, r0, c1, c1, 2
    isb
    mov     r0, #0x40000000                 // FPEXC.EN
    vmsr    fpexc, r0

    bl      MmuEnable

    ldr     r0, =vectors
    mcr     p15, 0, r0, c12, c0, 0
    isb

    mov     r0, r10
    bl      KernelMain
    // KernelMain does not return; if it ever did, this core waits like the others.
park:
    dsb
    wfi
    b       park

// ---------------------------------------------------------------------------------------------
    .section .text.vectors, "ax"
    .balign 32
boot_vectors:
    b       .
    movs    pc, lr                          // undefined instruction: skip it
    b       .
    b       .
    b       .
    b       .
    b       .
    b       .

    .balign 32
    .global vectors
vectors:
    b       .
    b       on_undefined
    b       on_svc
    b       on_prefetch_abort
    b       on_data_abort
    b       .
    b       on_irq
    b       on_fiq

// Every exception other than the skip above is a fault: report it on the UART and stop.
// KernelFault(kind, address, status, faultAddress) does not return.
on_undefined:
    mov     r0, #1
    b       fault_no_status
on_svc:
    mov     r0, #2
    b       fault_no_status
on_prefetch_abort:
    mov     r0, #3
    sub     r1, lr, #4
    mrc     p15, 0, r2, c5, c0, 1           // IFSR
    mrc     p15, 0, r3, c6, c0, 2           // IFAR
    b       fault
on_data_abort:
    mov     r0, #4
    sub     r1, lr, #8
    mrc     p15, 0, r2, c5, c0, 0           // DFSR
    mrc     p15, 0, r3, c6, c0, 0           // DFAR
    b       fault
on_irq:
    mov     r0, #5
    b       fault_no_status
on_fiq:
    mov     r0, #6
fault_no_status:                            // undefined, SVC, IRQ, FIQ: at lr - 4, no status
    sub     r1, lr, #4
    mov     r2, #0
    mov     r3, #0
fault:
    // Run the report in SVC on the fault stack, whatever mode the exception came in.
    cpsid   aif, #MODE_SVC
    ldr     sp, =__fault_stack_top
    bl      KernelFault
    b       park
