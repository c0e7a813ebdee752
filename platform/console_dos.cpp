// The console on DOS: the colour text screen itself holds the cells, written
// straight into the screen image; the cursor and scrolling go through the
// BIOS (INT 10h), the keys through INT 16h. Ctrl-Break comes in through
// INT 1Bh while the console is taken, and belongs to a child while one runs.
#include <cstdint>

#include "platform/console.h"
#include "platform/console_host.h"
#include "platform/console_rules.h"
#include "platform/dos_machine.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/visible_text.h"

namespace mw {
namespace {

constexpr std::uint16_t kBiosData = 0x40;
constexpr std::uint16_t kBiosPageOffset = 0x4E;
constexpr std::uint16_t kBiosRowsLessOne = 0x84;
constexpr std::uint16_t kColourScreen = 0xB800;
constexpr std::uint16_t kMonoScreen = 0xB000;
constexpr std::uint8_t kMonoMode = 7;
constexpr std::uint8_t kColourTextMode = 3;
constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr std::uint8_t kBackgroundBits = 0x70;  // the top bit is blinking, which goes off
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kVectorBreak = 0x1B;
constexpr std::uint8_t kVectorCtrlC = 0x23;
constexpr std::uint8_t kVectorCritical = 0x24;
constexpr std::size_t kCells = kScreenColumns * kScreenRows;
static_assert(kCells * 2 == kScreenImageBytes, "the screen image is the screen's memory");

struct Vector {
  std::uint8_t number;
  void (*handler)();
  std::uint16_t old_offset;
  std::uint16_t old_segment;
};

struct ConsoleState {
  bool initialised = false;
  bool vectors_taken = false;
  std::uint16_t screen_segment = kColourScreen;
  std::uint16_t page_offset = 0;
  std::uint8_t page = 0;
  int column = 1;
  int row = 1;
  std::uint8_t attribute = 0x07;
  Vector vectors[3] = {{kVectorBreak, dos_break_handler, 0, 0},
                       {kVectorCtrlC, dos_ctrl_c_handler, 0, 0},
                       {kVectorCritical, dos_critical_handler, 0, 0}};
};

ConsoleState g_console;

void TakeVectors() {
  if (g_console.vectors_taken) return;
  for (Vector& vector : g_console.vectors) {
    DosRegisters registers;
    registers.ax = static_cast<std::uint16_t>(0x3500 | vector.number);
    dos_int21(&registers);
    vector.old_offset = registers.bx;
    vector.old_segment = registers.es;
    registers = DosRegisters{};
    registers.ax = static_cast<std::uint16_t>(0x2500 | vector.number);
    registers.ds = CodeSegment();
    registers.dx = CodeOffset(vector.handler);
    dos_int21(&registers);
  }
  ForgetBreak();
  g_console.vectors_taken = true;
}

void GiveVectorsBack() {
  if (!g_console.vectors_taken) return;
  for (const Vector& vector : g_console.vectors) {
    DosRegisters registers;
    registers.ax = static_cast<std::uint16_t>(0x2500 | vector.number);
    registers.ds = vector.old_segment;
    registers.dx = vector.old_offset;
    dos_int21(&registers);
  }
  g_console.vectors_taken = false;
}

void ShowCursor() {
  DosRegisters registers;
  registers.ax = 0x0200;
  registers.bx = static_cast<std::uint16_t>(g_console.page << 8);
  registers.dx = static_cast<std::uint16_t>(((g_console.row - 1) << 8) | (g_console.column - 1));
  dos_int10(&registers);
}

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

void LearnCursor() {
  DosRegisters registers;
  registers.ax = 0x0300;
  registers.bx = static_cast<std::uint16_t>(g_console.page << 8);
  dos_int10(&registers);
  g_console.row = Clamp((registers.dx >> 8) + 1, 1, kScreenRows);
  g_console.column = Clamp((registers.dx & 0xFF) + 1, 1, kScreenColumns);
}

std::uint16_t CellOffset(int column, int row) {
  return static_cast<std::uint16_t>(g_console.page_offset +
                                    2 * ((row - 1) * kScreenColumns + (column - 1)));
}

// The mode, the page and where its cells are; false when the screen has
// fewer than 80 columns or 25 rows.
bool LearnScreen() {
  DosRegisters registers;
  registers.ax = 0x0F00;
  dos_int10(&registers);
  std::uint8_t mode = static_cast<std::uint8_t>(registers.ax & 0xFF);
  if (mode > kColourTextMode && mode != kMonoMode) {
    // A graphics mode: the colour text mode is what the programs need.
    registers = DosRegisters{};
    registers.ax = kColourTextMode;
    dos_int10(&registers);
    registers = DosRegisters{};
    registers.ax = 0x0F00;
    dos_int10(&registers);
    mode = static_cast<std::uint8_t>(registers.ax & 0xFF);
  }
  int columns = registers.ax >> 8;
  g_console.page = static_cast<std::uint8_t>(registers.bx >> 8);
  g_console.screen_segment = mode == kMonoMode ? kMonoScreen : kColourScreen;
  g_console.page_offset = PeekFarWord(kBiosData, kBiosPageOffset);
  // Only an EGA or later keeps the row count; before it there were always 25.
  std::uint8_t rows_less_one = PeekFarByte(kBiosData, kBiosRowsLessOne);
  int rows = rows_less_one == 0 ? kScreenRows : rows_less_one + 1;
  return columns >= kScreenColumns && rows >= kScreenRows;
}

void ScrollUp() {
  DosRegisters registers;
  registers.ax = 0x0601;
  registers.bx = static_cast<std::uint16_t>(g_console.attribute << 8);
  registers.cx = 0;
  registers.dx = static_cast<std::uint16_t>(((kScreenRows - 1) << 8) | (kScreenColumns - 1));
  dos_int10(&registers);
}

void NextRow() {
  if (g_console.row < kScreenRows) {
    ++g_console.row;
  } else {
    ScrollUp();
  }
}

void PokeCursorCell(std::uint8_t glyph) {
  PokeFarWord(g_console.screen_segment, CellOffset(g_console.column, g_console.row),
              static_cast<std::uint16_t>(glyph | (g_console.attribute << 8)));
}

void PutGlyph(std::uint8_t glyph) {
  PokeCursorCell(glyph);
  if (++g_console.column > kScreenColumns) {
    g_console.column = 1;
    NextRow();
  }
}

// Back one cell, to the end of the row above from column 1.
void StepBack() {
  if (g_console.column > 1) {
    --g_console.column;
  } else if (g_console.row > 1) {
    g_console.column = kScreenColumns;
    --g_console.row;
  }
}

bool KeyWaiting() {
  DosRegisters registers;
  registers.ax = 0x0100;
  dos_int16(&registers);
  return (registers.flags & kZeroFlag) == 0;
}

// Ctrl-Break: what the BIOS still holds is dropped with it.
HostWait TakeBreak() {
  while (KeyWaiting()) {
    DosRegisters registers;
    dos_int16(&registers);
  }
  ForgetBreak();
  return HostWait::kBreak;
}

bool IsExtended(std::uint16_t word) {
  std::uint8_t character = static_cast<std::uint8_t>(word & 0xFF);
  return character == 0 || (character == 0xE0 && (word >> 8) != 0);
}

}  // namespace

ConsoleStart InitConsole() {
  if (!LearnScreen()) {
    WriteError("The screen needs 80 columns and 25 rows.\r\n");
    return ConsoleStart::kTooSmall;
  }
  LearnCursor();
  std::uint16_t cell =
      PeekFarWord(g_console.screen_segment, CellOffset(g_console.column, g_console.row));
  g_console.attribute =
      static_cast<std::uint8_t>((cell >> 8) & (kBackgroundBits | kForegroundBits));
  ResetConsoleInput();
  TakeVectors();
  g_console.initialised = true;
  return ConsoleStart::kReady;
}

void RestoreConsole() {
  if (!g_console.initialised) return;
  GiveVectorsBack();
  ShowCursor();
  g_console.initialised = false;
}

void ClearScreen() {
  FillFarWords(g_console.screen_segment, g_console.page_offset,
               static_cast<std::uint16_t>(' ' | (g_console.attribute << 8)), kCells);
  g_console.column = 1;
  g_console.row = 1;
  ShowCursor();
}

void MoveCursor(int column, int row) {
  g_console.column = Clamp(column, 1, kScreenColumns);
  g_console.row = Clamp(row, 1, kScreenRows);
  ShowCursor();
}

void SetForegroundColour(int colour) {
  g_console.attribute = static_cast<std::uint8_t>((g_console.attribute & kBackgroundBits) |
                                                  (colour & kForegroundBits));
}

// As the PC's text output (console_rules.h); past column 80 at once to
// column 1 of the next row, past row 25 the screen scrolls.
void WriteText(std::string_view text) {
  WalkText(
      text,
      [](std::string_view run) {
        for (char c : run) PutGlyph(static_cast<std::uint8_t>(c));
      },
      [] {
        if (g_console.column > 1) --g_console.column;
      },
      [] { NextRow(); }, [] { g_console.column = 1; });
  ShowCursor();
}

void EndLine() {
  g_console.column = 1;
  NextRow();
  ShowCursor();
}

void PutScreenImage(const unsigned char (&image)[kScreenImageBytes]) {
  CopyWordsToFar(g_console.screen_segment, g_console.page_offset, image, kCells);
}

HostWait WaitForHostKey(KeyWait) {
  if (!g_console.initialised) return HostWait::kGone;
  for (;;) {
    // A Ctrl-Break typed ahead has been noted at once, by INT 1Bh.
    if (BreakPressed()) return TakeBreak();
    if (ConsoleKeys().count > 0) return HostWait::kKey;
    DosRegisters registers;
    registers.ax = 0x0000;
    dos_int16(&registers);
    std::uint16_t word = registers.ax;
    if (BreakPressed() || (word & 0xFF) == kCtrlC) return TakeBreak();
    // The empty word that the BIOS leaves for a Ctrl-Break that was a child's.
    if (word == 0) continue;
    if (IsExtended(word)) {
      PushExtendedKey(ConsoleKeys(), static_cast<unsigned char>(word >> 8));
    } else {
      PushKey(ConsoleKeys(), static_cast<unsigned char>(word & 0xFF));
    }
    return HostWait::kKey;
  }
}

// Reads the BIOS keyboard buffer empty; it holds at most 15 keys.
void DropHostInput() {
  if (!g_console.initialised) return;
  for (int key = 0; key < 16 && KeyWaiting(); ++key) {
    DosRegisters registers;  // AH 00h: the key taken
    dos_int16(&registers);
  }
}

void EraseEcho(std::size_t count) {
  for (; count > 0; --count) {
    StepBack();
    PokeCursorCell(' ');
  }
  ShowCursor();
}

// The child gets the system's vectors, so that its Ctrl-Break is its own.
void SuspendConsole() {
  if (!g_console.initialised) return;
  ShowCursor();
  GiveVectorsBack();
}

// What the child left on the screen stays; writing goes on from its cursor.
void ResumeConsole() {
  if (!g_console.initialised) return;
  LearnScreen();
  LearnCursor();
  TakeVectors();
}

// Code page 437's bytes 80h-9Fh are letters.
ControlSpelling TerminalControlSpelling() {
  return ControlSpelling::kSevenBit;
}

}  // namespace mw
