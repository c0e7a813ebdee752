// KEYFEED FILE: stays resident and answers the BIOS keyboard (INT 16h) from
// FILE, a key at a time and only when a program asks, so that a test's keys
// reach mailwax, install and their children in a fixed order. FILE holds
// BIOS key words (character, then scan code); a scan code of FFh marks a
// command instead:
//   01  copy the screen (4000 bytes) and the cursor (column, row) to C:\SCRn.DMP
//   02  Ctrl-Break: INT 1Bh as the BIOS raises it, then the empty key word
//   03  copy the asking program's stack segment (64 KiB) to C:\STKn.DMP
// n counts 0-9, then A-Z. Once the keys have run
// out, C:\KEYSOUT.TXT is made and every further read is a Ctrl-Break, so a
// test that gave too few keys ends rather than hangs. "Is a key waiting?"
// (01h, 11h) is always answered no.
// KEYFEED /D copies the screen through the resident copy (function FEh), for
// a batch file to see what a program left behind.
asm(R"(
  .code16
  .section .start, "ax", @progbits
  .globl _start
_start:
  jmp install

old_vector:
  .word 0, 0
key_count:
  .word 0
key_at:
  .word 0
dump_number:
  .byte '0'
out_made:
  .byte 0
screen_name:
  .ascii "C:\\SCR"
screen_digit:
  .byte '0'
  .asciz ".DMP"
stack_name:
  .ascii "C:\\STK"
stack_digit:
  .byte '0'
  .asciz ".DMP"
out_name:
  .asciz "C:\\KEYSOUT.TXT"
cursor_bytes:
  .byte 0, 0
caller_ss:
  .word 0

handler:
  cmpb $0x00, %ah
  je read_key
  cmpb $0x10, %ah
  je read_key
  cmpb $0x01, %ah
  je no_key
  cmpb $0x11, %ah
  je no_key
  cmpb $0xFE, %ah
  je dump_now
  ljmp *%cs:old_vector

dump_now:
  pushw %bx
  pushw %cx
  pushw %dx
  pushw %si
  pushw %ds
  pushw %cs
  popw %ds
  call dump_screen_file
  jmp give_key

no_key:
  pushw %bp
  movw %sp, %bp
  orw $0x0040, 6(%bp)
  popw %bp
  iret

read_key:
  pushw %bx
  pushw %cx
  pushw %dx
  pushw %si
  pushw %ds
  movw %ss, %cs:caller_ss
  pushw %cs
  popw %ds
next_word:
  movw key_at, %si
  cmpw key_count, %si
  jae keys_out
  movw keys(%si), %ax
  addw $2, key_at
  cmpb $0xFF, %ah
  jne give_key
  cmpb $0x01, %al
  je dump_screen
  cmpb $0x02, %al
  je give_break
  cmpb $0x03, %al
  je dump_stack
  jmp next_word

give_key:
  popw %ds
  popw %si
  popw %dx
  popw %cx
  popw %bx
  iret

keys_out:
  cmpb $0, out_made
  jne give_break
  movb $1, out_made
  movw $out_name, %dx
  xorw %cx, %cx
  movb $0x3C, %ah
  int $0x21
  jc give_break
  movw %ax, %bx
  movb $0x3E, %ah
  int $0x21
give_break:
  int $0x1B
  xorw %ax, %ax
  jmp give_key

dump_screen:
  call dump_screen_file
  jmp next_word

dump_screen_file:
  pushw %ax
  movb dump_number, %al
  movb %al, screen_digit
  call count_dump
  pushw %es
  movw $0x40, %ax
  movw %ax, %es
  movw %es:0x50, %ax
  incb %al
  incb %ah
  movw %ax, cursor_bytes
  popw %es
  movw $screen_name, %dx
  xorw %cx, %cx
  movb $0x3C, %ah
  int $0x21
  jc dump_screen_done
  movw %ax, %bx
  pushw %ds
  movw $0xB800, %ax
  movw %ax, %ds
  xorw %dx, %dx
  movw $4000, %cx
  movb $0x40, %ah
  int $0x21
  popw %ds
  movw $cursor_bytes, %dx
  movw $2, %cx
  movb $0x40, %ah
  int $0x21
  movb $0x3E, %ah
  int $0x21
dump_screen_done:
  popw %ax
  ret

dump_stack:
  movb dump_number, %al
  movb %al, stack_digit
  call count_dump
  movw $stack_name, %dx
  xorw %cx, %cx
  movb $0x3C, %ah
  int $0x21
  jc next_word
  movw %ax, %bx
  pushw %ds
  movw caller_ss, %ax
  movw %ax, %ds
  xorw %dx, %dx
  movw $0x8000, %cx
  movb $0x40, %ah
  int $0x21
  movw $0x8000, %dx
  movw $0x8000, %cx
  movb $0x40, %ah
  int $0x21
  popw %ds
  movb $0x3E, %ah
  int $0x21
  jmp next_word

count_dump:
  incb dump_number
  cmpb $'9' + 1, dump_number
  jne 1f
  movb $'A', dump_number
1:
  ret

  .p2align 1
keys:
  .fill 4096, 1, 0
resident_end:

install:
  # The file name: the first word of the command tail.
  movw $0x81, %si
skip_blanks:
  movb (%si), %al
  cmpb $' ', %al
  jne name_start
  incw %si
  jmp skip_blanks
name_start:
  cmpb $'/', %al
  jne open_keys
  movb $0xFE, %ah
  int $0x16
  movw $0x4C00, %ax
  int $0x21
open_keys:
  movw %si, %dx
find_end:
  movb (%si), %al
  cmpb $' ', %al
  jbe name_end
  incw %si
  jmp find_end
name_end:
  movb $0, (%si)
  movw $0x3D00, %ax
  int $0x21
  jc failed
  movw %ax, %bx
  movw $keys, %dx
  movw $4096, %cx
  movb $0x3F, %ah
  int $0x21
  jc failed
  andw $0xFFFE, %ax
  movw %ax, key_count
  movb $0x3E, %ah
  int $0x21
  movw $0x3516, %ax
  int $0x21
  movw %bx, old_vector
  movw %es, old_vector + 2
  movw $handler, %dx
  movw $0x2516, %ax
  int $0x21
  movw $(resident_end - _start + 0x100 + 15) / 16, %dx
  movw $0x3100, %ax
  int $0x21
failed:
  movw $message, %dx
  movb $0x09, %ah
  int $0x21
  movw $0x4C01, %ax
  int $0x21
message:
  .ascii "KEYFEED: cannot read the key file\r\n$"
  .code16gcc
  .text
)");
