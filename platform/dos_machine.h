// The PC under DOS as the DOS platform files reach it: software interrupts
// with their registers, memory outside the data segment, and the handlers
// and start-up that platform/start_dos.cpp holds. Private to platform/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mw {

struct DosRegisters {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t ds = 0;  // 0: the program's own data segment
  std::uint16_t es = 0;  // 0: the program's own data segment
  std::uint16_t flags = 0;
};

inline constexpr std::uint16_t kCarryFlag = 0x0001;
inline constexpr std::uint16_t kZeroFlag = 0x0040;

}  // namespace mw

extern "C" {
// The machine-code pieces take their arguments on the stack, whatever the
// compiler passes in registers elsewhere (cmake/dos-i386.cmake).
#define MW_STACK_ARGUMENTS __attribute__((regparm(0)))
// INT 21h, 10h and 16h with the registers given; the results come back in them.
MW_STACK_ARGUMENTS void dos_int21(mw::DosRegisters* registers);
MW_STACK_ARGUMENTS void dos_int10(mw::DosRegisters* registers);
MW_STACK_ARGUMENTS void dos_int16(mw::DosRegisters* registers);
// INT 21h 4B00h: runs the program, DS:DX its path, ES:BX the parameter
// block; the stack is kept in the code segment across it, as DOS 2 loses it.
// 0, or DOS's error code.
MW_STACK_ARGUMENTS std::uint16_t dos_exec(const char* path, const void* parameter_block);
// Set by the Ctrl-Break handler (INT 1Bh); kept in the code segment, since a
// handler cannot know the data segment.
void dos_break_handler();
void dos_ctrl_c_handler();
void dos_critical_handler();
extern std::uint16_t dos_psp_segment;
// From platform/dos.ld, as paragraphs from the data segment: the end of the
// stack, which a child's run keeps, and of the scratch room above it.
extern const char __resident_paragraphs[];
extern const char __segment_paragraphs[];
}

namespace mw {

// The current drive and its folder as the program was started with them,
// noted before main and put back after it, with each drive's folder that
// ChangeDirectory changed meanwhile (platform/file_system_dos.cpp).
void KeepStartPlace();
void RestoreStartPlace();

inline std::uint16_t DataSegment() {
  std::uint16_t segment;
  asm volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

inline std::uint16_t CodeSegment() {
  std::uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// A function's offset in the code segment, as a vector wants it.
inline std::uint16_t CodeOffset(void (*function)()) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(function));
}

// A pointer's offset in the data segment.
inline std::uint16_t DataOffset(const void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

[[nodiscard]] inline bool BreakPressed() {
  std::uint8_t pressed;
  asm volatile("movb %%cs:dos_break_flag, %0" : "=q"(pressed));
  return pressed != 0;
}

inline void ForgetBreak() {
  asm volatile("movb $0, %%cs:dos_break_flag" ::: "memory");
}

inline std::uint8_t PeekFarByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline std::uint16_t PeekFarWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline void PokeFarWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%k2)"
               :
               : "r"(segment), "r"(value), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
}

// Copies words between the data segment and another one.
inline void CopyWordsToFar(std::uint16_t segment, std::uint16_t offset, const void* from,
                           std::size_t words) {
  std::uint32_t source = reinterpret_cast<std::uintptr_t>(from);
  std::uint32_t target = offset;
  std::uint32_t count = static_cast<std::uint32_t>(words);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "cld\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+S"(source), "+D"(target), "+c"(count)
      : "r"(segment)
      : "memory");
}

inline void FillFarWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value,
                         std::size_t words) {
  std::uint32_t target = offset;
  std::uint32_t count = static_cast<std::uint32_t>(words);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "cld\n\t"
      "rep stosw\n\t"
      "popw %%es"
      : "+D"(target), "+c"(count)
      : "a"(value), "r"(segment)
      : "memory");
}

}  // namespace mw
