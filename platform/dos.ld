/* Links hop.exe (and the test probes) for a flat real-mode image: DOS loads
   a file without an MZ header at offset 0x100 of one 64 KiB segment that
   holds code, data, .bss and the stack. The link writes ELF, which lets
   --gc-sections leave out what nothing uses and merges equal strings (a
   flat binary written at once does neither); objcopy then copies the image
   out of it (mk/dos.mk). */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_RESERVE = 6144;   /* bytes kept free above .bss for the stack */

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.dosentry))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.* .data.rel.ro*) }
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __psp = 0;
    __stack_floor = __bss_end + STACK_RESERVE;  /* lowest start SP accepted */
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}

ASSERT(__stack_floor <= 0xFFFE,
       "image, .bss and the stack reserve do not fit in one 64 KiB segment")
