// Child programs on DOS: INT 21h 4B00h runs a program and waits for it. The
// program's memory block was shrunk at start to its image, data and stack,
// so the child gets the rest of memory.
#include <cstdint>
#include <string_view>

#include "platform/dos_machine.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace mw {
namespace {

// DOS's own limits: EXEC takes a path of 79 bytes and a tail of 126.
constexpr std::size_t kProgramPathMax = 79;
constexpr std::size_t kTailMax = 126;
constexpr std::uint8_t kCr = 13;
// The PSP's word that names the segment of the program's environment.
constexpr std::uint16_t kEnvironmentSegment = 0x2C;
constexpr std::uint16_t kEnvironmentMax = 0x8000;

struct ExecBlock {
  std::uint16_t environment;  // 0: the parent's
  std::uint16_t tail_offset;
  std::uint16_t tail_segment;
  std::uint16_t fcb1_offset;
  std::uint16_t fcb1_segment;
  std::uint16_t fcb2_offset;
  std::uint16_t fcb2_segment;
} __attribute__((packed));
static_assert(sizeof(ExecBlock) == 14, "DOS's EXEC parameter block");

// A length byte, the tail and a CR, as a PSP holds it.
unsigned char g_tail[1 + kTailMax + 1];
// An empty file control block for each of the two that EXEC copies.
unsigned char g_blank_fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
Text<kTextMax> g_found_program;

bool HasExtension(std::string_view path) {
  SplitPathParts parts;
  SplitPath(path, parts);
  return parts.extension.length > 0;
}

bool IsProgramFile(std::string_view path) {
  return path.size() <= kProgramPathMax && FileExists(path) && !IsDirectory(path);
}

// INT 21h 4Dh: the child's return code, and how it ended (0: normally).
ChildEnd TakeChildEnd() {
  DosRegisters registers;
  registers.ax = 0x4D00;
  dos_int21(&registers);
  const bool normal = (registers.ax >> 8) == 0;
  return {true, normal, normal ? (registers.ax & 0xFF) : -1};
}

bool FindAsGiven(std::string_view path, Text<kTextMax>& found) {
  if (IsProgramFile(path)) return Assign(found, path);
  if (HasExtension(path)) return false;
  for (std::string_view extension : {std::string_view(".COM"), std::string_view(".EXE")}) {
    if (Assign(found, path) && Append(found, extension) && IsProgramFile(View(found))) return true;
  }
  Clear(found);
  return false;
}

// Where PATH's value starts in the environment DOS gave the program; false
// when it has none. The environment is NAME=VALUE texts, each ended by a
// zero, the last by a second one, in at most 32 KiB.
bool FindSearchPath(std::uint16_t environment, std::uint16_t& at) {
  constexpr std::string_view kName = "PATH=";
  at = 0;
  while (at < kEnvironmentMax && PeekFarByte(environment, at) != 0) {
    std::uint16_t matched = 0;
    while (matched < kName.size() &&
           PeekFarByte(environment, static_cast<std::uint16_t>(at + matched)) == kName[matched]) {
      ++matched;
    }
    at = static_cast<std::uint16_t>(at + matched);
    if (matched == kName.size()) return true;
    while (at < kEnvironmentMax && PeekFarByte(environment, at) != 0) ++at;
    ++at;
  }
  return false;
}

bool FindOnSearchPath(std::string_view name, Text<kTextMax>& found) {
  std::uint16_t environment = PeekFarWord(dos_psp_segment, kEnvironmentSegment);
  std::uint16_t at = 0;
  if (environment == 0 || !FindSearchPath(environment, at)) return false;
  for (;;) {
    Text<kTextMax> candidate;
    std::uint8_t c = 0;
    bool fits = true;
    while (at < kEnvironmentMax && (c = PeekFarByte(environment, at)) != 0 && c != ';') {
      fits = AppendChar(candidate, static_cast<char>(c)) && fits;
      ++at;
    }
    if (fits && candidate.length > 0) {
      char last = candidate.bytes[candidate.length - 1];
      if (last != '\\' && last != '/' && last != ':') fits = AppendChar(candidate, '\\');
      if (fits && Append(candidate, name) && FindAsGiven(View(candidate), found)) return true;
    }
    if (c != ';') return false;
    ++at;
  }
}

// The program's memory block, from the PSP, up to the end of the linker
// symbol `end` (a count of paragraphs from the data segment).
bool ResizeBlock(const char (&end)[]) {
  DosRegisters registers;
  registers.ax = 0x4A00;
  registers.es = dos_psp_segment;
  registers.bx = static_cast<std::uint16_t>(DataSegment() - dos_psp_segment +
                                            reinterpret_cast<std::uintptr_t>(end));
  dos_int21(&registers);
  return (registers.flags & kCarryFlag) == 0;
}

// A child left a resident program where the scratch room was: the room is
// no longer this program's, and nothing may touch it. Nothing of the reply
// has been rewritten yet.
[[noreturn]] void EndWithoutRoom() {
  WriteError(
      "mailwax: a program that PGP or the editor left resident holds mailwax's memory: mailwax "
      "ends.\r\n");
  RestoreStartPlace();
  for (;;) {
    DosRegisters registers;
    registers.ax = 0x4C01;
    dos_int21(&registers);
  }
}

void MakeTail(std::string_view tail) {
  g_tail[0] = static_cast<unsigned char>(tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) g_tail[1 + i] = static_cast<unsigned char>(tail[i]);
  g_tail[1 + tail.size()] = kCr;
}

}  // namespace

// No program of the DOS build tells another anything through the environment.
bool ReadEnvironment(const char*, Text<kTextMax>&) {
  return false;
}

bool TakeProgramArgument(int argc, char** argv, Text<kTextMax>& argument) {
  Clear(argument);
  return argc < 2 || argv[1] == nullptr || Assign(argument, argv[1]);
}

// As COMMAND.COM finds a program: the path as given, or, named without its
// extension, with .COM, then .EXE; a name without a folder then in each
// folder of PATH in turn.
bool FindProgram(std::string_view path, Text<kTextMax>& found) {
  if (FindAsGiven(path, found)) return true;
  return path.find_first_of("\\/:") == std::string_view::npos && FindOnSearchPath(path, found);
}

ChildEnd RunProgram(std::string_view path, std::string_view tail) {
  if (path.size() > kProgramPathMax || tail.size() > kTailMax) return {false, false, -1, false};
  if (!FindProgram(path, g_found_program)) return {};
  MakeTail(tail);
  std::uint16_t data = DataSegment();
  ExecBlock block = {0,    DataOffset(g_tail),      data, DataOffset(g_blank_fcb),
                     data, DataOffset(g_blank_fcb), data};
  // The scratch room above the stack holds nothing now: the child gets it.
  (void)ResizeBlock(__resident_paragraphs);
  const bool started = dos_exec(CString(g_found_program), &block) == 0;
  if (!ResizeBlock(__segment_paragraphs)) EndWithoutRoom();
  if (!started) return {};
  return TakeChildEnd();
}

void WriteError(std::string_view text) {
  DosRegisters registers;
  registers.ax = 0x4000;
  registers.bx = 2;
  registers.cx = static_cast<std::uint16_t>(text.size());
  registers.dx = DataOffset(text.data());
  dos_int21(&registers);
}

// DOS has no file-size limit: a full disk fails a write already.
void FailWritesPastSizeLimit() {}

}  // namespace mw
