// The start of a DOS program and the few pieces that must be machine code:
// the software-interrupt calls, EXEC, and the Ctrl-Break, Ctrl-C and
// critical-error handlers. DOS enters with DS = ES = the PSP and, as the
// header (platform/dos.ld) asks, SS:SP at the top of the stack in the data
// segment.
#include <cstdint>

#include "platform/dos_machine.h"

extern "C" {
std::uint16_t dos_psp_segment = 0;
}

int main(int argc, char** argv);

// The stack is filled with this pattern at start, so that how deep it went
// can be read from memory afterwards.
asm(R"(
  .section .start, "ax", @progbits
  .globl _start
_start:
  movw %ds, %bx
  movw %ss, %ax
  movw %ax, %ds
  movw %ax, %es
  movl $__stack_top, %esp
  xorl %ebp, %ebp
  cld
  movw $__bss_start, %di
  movw $__scratch_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  movw $__stack_bottom, %di
  movw $__stack_bytes - 256, %cx
  shrw $1, %cx
  movw $0x5AA5, %ax
  rep stosw
  movw %bx, dos_psp_segment
  # The program's memory block: the PSP up to the end of the scratch room.
  movw %ds, %ax
  subw %bx, %ax
  addw $__segment_paragraphs, %ax
  movw %bx, %es
  movw %ax, %bx
  movb $0x4A, %ah
  int $0x21
  movw %ds, %ax
  movw %ax, %es
  calll dos_run_main
  movb $0x4C, %ah
  int $0x21

  # void dos_intNN(DosRegisters*): the struct is reached through EBP, which
  # addresses SS, so loading DS for the call does not lose it.
  .macro DOS_INTERRUPT name, number
  .globl \name
\name:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  pushw %ds
  pushw %es
  movl 24(%esp), %ebp
  movw 0(%ebp), %ax
  movw 2(%ebp), %bx
  movw 4(%ebp), %cx
  movw 6(%ebp), %dx
  movw 8(%ebp), %si
  movw 10(%ebp), %di
  cmpw $0, 14(%ebp)
  je 1f
  movw 14(%ebp), %es
1:
  cmpw $0, 12(%ebp)
  je 2f
  movw 12(%ebp), %ds
2:
  pushl %ebp
  int $\number
  popl %ebp
  movw %ax, 0(%ebp)
  movw %bx, 2(%ebp)
  movw %cx, 4(%ebp)
  movw %dx, 6(%ebp)
  movw %si, 8(%ebp)
  movw %di, 10(%ebp)
  movw %ds, 12(%ebp)
  movw %es, 14(%ebp)
  pushfw
  popw %ax
  movw %ax, 16(%ebp)
  popw %es
  popw %ds
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  retl
  .endm

  DOS_INTERRUPT dos_int21, 0x21
  DOS_INTERRUPT dos_int10, 0x10
  DOS_INTERRUPT dos_int16, 0x16

  .globl dos_exec
dos_exec:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  pushw %ds
  pushw %es
  movl 24(%esp), %edx
  movl 28(%esp), %ebx
  movw %ss, %cs:dos_saved_ss
  movl %esp, %cs:dos_saved_esp
  movw $0x4B00, %ax
  int $0x21
  cli
  movw %cs:dos_saved_ss, %ss
  movl %cs:dos_saved_esp, %esp
  sti
  jc 3f
  xorw %ax, %ax
3:
  movzwl %ax, %eax
  popw %es
  popw %ds
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  retl

  # Ctrl-Break (INT 1Bh): noted for the next console read.
  .globl dos_break_handler
dos_break_handler:
  movb $1, %cs:dos_break_flag
  iretw

  # Ctrl-C seen by DOS (INT 23h): carry on; the console reads Ctrl-Break itself.
  .globl dos_ctrl_c_handler
dos_ctrl_c_handler:
  iretw

  # A critical error (INT 24h): the call fails, and no Abort, Retry, Fail?
  # comes over the screen. Where DOS does not allow a failure (AH bit 3),
  # the error is ignored if it may be (bit 5): an abort would end mailwax
  # with its handlers still in place.
  .globl dos_critical_handler
dos_critical_handler:
  movb $3, %al
  testb $0x08, %ah
  jnz 4f
  testb $0x20, %ah
  jz 4f
  movb $0, %al
4:
  iretw

  .globl dos_break_flag
dos_break_flag:
  .byte 0
  .p2align 1
dos_saved_ss:
  .word 0
  .p2align 2
dos_saved_esp:
  .long 0
  .text
)");

namespace {

constexpr std::uint16_t kTailLength = 0x80;
constexpr std::uint16_t kTail = 0x81;
constexpr int kArgumentsMax = 64;
// A DOS command tail is at most 127 bytes; each word gets its own end.
constexpr std::size_t kWordBytes = 128 + kArgumentsMax;

char g_words[kWordBytes];
char g_program_name[] = "";

bool IsSeparator(std::uint8_t c) {
  return c <= ' ';
}

}  // namespace

extern "C" {
char* dos_arguments[kArgumentsMax + 2];
int dos_run_main();

// The command tail split into words at blanks and control characters, as a
// DOS program's C start-up would hand them to main.
int dos_argument_count() {
  std::uint16_t psp = dos_psp_segment;
  std::uint8_t length = mw::PeekFarByte(psp, kTailLength);
  if (length > 127) length = 127;
  int count = 0;
  dos_arguments[count++] = g_program_name;
  std::size_t put = 0;
  std::uint16_t at = 0;
  while (at < length && count <= kArgumentsMax) {
    while (at < length && IsSeparator(mw::PeekFarByte(psp, static_cast<std::uint16_t>(kTail + at))))
      ++at;
    if (at >= length) break;
    dos_arguments[count++] = g_words + put;
    while (at < length) {
      std::uint8_t c = mw::PeekFarByte(psp, static_cast<std::uint16_t>(kTail + at));
      if (IsSeparator(c)) break;
      g_words[put++] = static_cast<char>(c);
      ++at;
    }
    g_words[put++] = '\0';
  }
  dos_arguments[count] = nullptr;
  return count;
}

// main between the start drive and folder noted and put back: every end of
// the program returns through here, Ctrl-Break included.
int dos_run_main() {
  int count = dos_argument_count();
  mw::KeepStartPlace();
  int code = main(count, dos_arguments);
  mw::RestoreStartPlace();
  return code;
}
}
