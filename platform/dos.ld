/* A small-model DOS .EXE: a 32-byte MZ header with no relocations, the code
   in one segment from offset 0, then data, bss and a 32 KiB stack in a second
   segment that DS, ES and SS all name. The header puts SS:SP at the stack's
   top, and the start-up code takes its data segment from SS. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_bytes = 32768;

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                        /* "MZ" */
    SHORT(__file_bytes % 512)            /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)    /* pages */
    SHORT(0)                             /* relocations */
    SHORT(2)                             /* header paragraphs */
    SHORT(__extra_paragraphs)            /* least memory beyond the image */
    SHORT(__extra_paragraphs)            /* most: the rest stays for children */
    SHORT(__data_paragraph)              /* SS, from the load segment */
    SHORT(__stack_top)                   /* SP */
    SHORT(0)                             /* checksum */
    SHORT(_start)                        /* IP */
    SHORT(0)                             /* CS */
    SHORT(0x1C)                          /* relocation table */
    SHORT(0)                             /* overlay */
    LONG(0)
  }

  .text 0 : AT(32) {
    KEEP(*(.start))
    *(.text .text.*)
  }
  __text_bytes = ALIGN(SIZEOF(.text), 16);
  __data_paragraph = __text_bytes / 16;

  .data 0 : AT(32 + __text_bytes) {
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(2);
  }
  __data_bytes = SIZEOF(.data);
  .bss __data_bytes (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __stack_bottom = __bss_end;
  __stack_top = __stack_bottom + __stack_bytes - 2;
  __segment_paragraphs = (__stack_top + 2) / 16;
  __file_bytes = 32 + __text_bytes + __data_bytes;
  __extra_paragraphs = (__stack_top + 2 - __data_bytes + 15) / 16;

  /* Static constructors would need start-up code that runs them. */
  .ctors_check 0 (NOLOAD) : { *(.init_array*) *(.ctors*) *(.fini_array*) *(.dtors*) }
  ASSERT(SIZEOF(.ctors_check) == 0, "static objects with constructors: none can run on DOS")
  ASSERT(SIZEOF(.text) <= 0x10000, "the code is over 64 KiB")
  ASSERT(__stack_top + 2 <= 0x10000, "data, bss and stack are over 64 KiB")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}
