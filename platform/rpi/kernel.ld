/* kernel7.img: loaded by the Pi firmware at 0x8000 and entered there. The boot stacks and the
   heap come after .bss and are not in the file. */
ENTRY(_start)

SECTIONS
{
    . = 0x8000;
    __kernel_start = .;

    .text : {
        KEEP(*(.text.boot))
        *(.text .text.*)
    }

    .rodata : ALIGN(8) {
        *(.rodata .rodata.*)
    }

    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) }
    .ARM.exidx : {
        __exidx_start = .;
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
        __exidx_end = .;
    }

    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }

    .data : ALIGN(8) {
        *(.data .data.*)
    }

    .bss (NOLOAD) : ALIGN(16) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }

    /* Boot stacks: the main thread's (SVC) and one for the fault handlers. They grow down
       towards .bss; the main thread's guard word sits at __svc_stack_bottom. */
    .stacks (NOLOAD) : ALIGN(16) {
        __svc_stack_bottom = .;
        . += 0x10000;
        __svc_stack_top = .;
        . += 0x1000;
        __fault_stack_top = .;
    }

    /* The first-level translation table: 4,096 entries, aligned to its size. Above the stacks,
       so that no stack overflow can rewrite it; the heap grows up away from it. */
    .pagetable (NOLOAD) : ALIGN(16384) {
        __page_table = .;
        . += 16384;
    }

    . = ALIGN(16);
    __heap_start = .;

    /DISCARD/ : { *(.comment) *(.note*) }
}
