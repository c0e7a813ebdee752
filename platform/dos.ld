/* A small-model DOS .EXE: a 32-byte MZ header with no relocations, the code
   in one segment from offset 0, then data, bss and a 6 KiB stack in a second
   segment that DS, ES and SS all name. The header puts SS:SP at the stack's
   top, and the start-up code takes its data segment from SS. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest use of the stack measured with every command run once (the
   DOSBox test DosFigures), doubled and rounded up to a whole KiB: every
   byte of it is memory a child does not get. */
__stack_bytes = 6144;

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
    EXCLUDE_FILE(*text_file.cpp.obj *setup_check.cpp.obj) *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __stack_bottom = __bss_end;
  __stack_top = __stack_bottom + __stack_bytes - 2;
  /* Room that holds nothing while a child runs, above the stack: the text
     files' buffers and their line scan (all of platform/text_file.cpp's
     zeroed data), and what mailwax --check found (shell/setup_check.cpp's),
     which runs no child. The memory block leaves it out for the child's run
     (platform/process_dos.cpp). */
  .scratch __stack_top + 2 (NOLOAD) : {
    *(.bss .bss.*)
    . = ALIGN(16);
  }
  __scratch_end = __stack_top + 2 + SIZEOF(.scratch);
  /* The block while a child runs, and all of it otherwise. */
  __resident_paragraphs = (__stack_top + 2) / 16;
  __segment_paragraphs = __scratch_end / 16;
  __file_bytes = 32 + __text_bytes + __data_bytes;
  __extra_paragraphs = (__scratch_end - __data_bytes + 15) / 16;

  /* Static constructors would need start-up code that runs them. */
  .ctors_check 0 (NOLOAD) : { *(.init_array*) *(.ctors*) *(.fini_array*) *(.dtors*) }
  ASSERT(SIZEOF(.ctors_check) == 0, "static objects with constructors: none can run on DOS")
  ASSERT(SIZEOF(.text) <= 0x10000, "the code is over 64 KiB")
  ASSERT(__scratch_end <= 0x10000, "data, bss, stack and scratch are over 64 KiB")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}
