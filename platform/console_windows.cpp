// The console on Windows: its cells of character and attribute, its cursor
// and its current attribute are the text screen itself, so nothing of the
// screen is kept here; only the modes to give back and the keys read ahead.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/console_host.h"
#include "platform/console_rules.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/terminal_charset_host.h"
#include "platform/visible_text.h"

namespace mw {
namespace {

constexpr UINT kCodePage = 437;
constexpr WORD kForegroundBits = 0x0F;
constexpr WORD kBackgroundBits = 0x70;  // the top bit is blinking, which goes off
// Ctrl-C reaches the handler rather than the key buffer; nothing is echoed or
// collected into lines by the console itself.
constexpr DWORD kRunInputMode = ENABLE_PROCESSED_INPUT;
// The console's own wrapping at the row's end and scrolling past the last row.
constexpr DWORD kRunOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
constexpr SHORT kColumns = kScreenColumns;
constexpr SHORT kRows = kScreenRows;
// A window of 24 rows holds the screen's top 24, and scrolls at row 24.
constexpr SHORT kRowsMin = kScreenRows - 1;
constexpr DWORD kCells = kScreenColumns * kScreenRows;
static_assert(kCells * 2 == kScreenImageBytes, "a character and an attribute byte per cell");
// Glyphs are handed to the console in pieces of this many.
constexpr std::size_t kGlyphRun = 128;
constexpr DWORD kInputRecords = 32;

// The console names a key by its virtual key; the PC an extended key by its
// BIOS scan code, after a zero. The plain keys here are those that some
// consoles (Wine's among them) hand over without their character.
struct HostKey {
  WORD virtual_key;
  unsigned char code;  // a scan code, or the key's byte
  bool extended;
};
constexpr HostKey kHostKeys[] = {
    {VK_HOME, kScanHome, true},     {VK_UP, kScanUp, true},         {VK_PRIOR, kScanPageUp, true},
    {VK_LEFT, kScanLeft, true},     {VK_RIGHT, kScanRight, true},   {VK_END, kScanEnd, true},
    {VK_DOWN, kScanDown, true},     {VK_NEXT, kScanPageDown, true}, {VK_INSERT, kScanInsert, true},
    {VK_DELETE, kScanDelete, true}, {VK_F1, kScanF1, true},         {VK_F2, kScanF1 + 1, true},
    {VK_F3, kScanF1 + 2, true},     {VK_F4, kScanF1 + 3, true},     {VK_F5, kScanF1 + 4, true},
    {VK_F6, kScanF1 + 5, true},     {VK_F7, kScanF1 + 6, true},     {VK_F8, kScanF1 + 7, true},
    {VK_F9, kScanF1 + 8, true},     {VK_F10, kScanF1 + 9, true},    {VK_F11, kScanF11, true},
    {VK_F12, kScanF12, true},       {VK_ESCAPE, kKeyEscape, false}, {VK_BACK, kKeyBackspace, false},
    {VK_RETURN, kKeyEnter, false},  {VK_TAB, '\t', false},
};

struct ConsoleState {
  bool initialised = false;
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD user_input_mode = 0;
  DWORD user_output_mode = 0;
  UINT user_input_cp = 0;
  UINT user_output_cp = 0;
  WORD user_attribute = 0;    // what the console wrote in before the run
  WORD attribute = 0;         // the current colour
  COORD origin{0, 0};         // column 1, row 1 in the screen buffer
  bool whole_buffer = false;  // the buffer is the 80 x 25 screen
  SHORT rows = kRows;         // the screen's rows shown: 24 in a window of 24
  bool resized = false;
  COORD user_size{0, 0};
  SMALL_RECT user_window{0, 0, 0, 0};
  HANDLE break_event = nullptr;
  bool after_return = false;  // the last key was a CR
};

ConsoleState g_console;
// Kept out of the 32 KiB stack.
CHAR_INFO g_image_cells[kCells];

// Set by the control handler, which the system runs on a thread of its own.
volatile LONG g_break_pressed = 0;
volatile LONG g_child_running = 0;
// When the last child started and ended, as system times (100 ns steps).
volatile LONG64 g_child_started_at = 0;
volatile LONG64 g_child_ended_at = 0;

LONG64 TimeOf(const FILETIME& time) {
  return static_cast<LONG64>(static_cast<ULONGLONG>(time.dwHighDateTime) << 32 |
                             time.dwLowDateTime);
}

LONG64 Now() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return TimeOf(now);
}

// When the key reached this process: the system makes the handler's thread
// for it then, though the thread may run much later.
LONG64 ArrivalOfThisEvent() {
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return Now();
  return TimeOf(created);
}

BOOL WINAPI OnControl(DWORD event) {
  // Closing the window and logging off keep the system's default: the end.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // A key that came while a child ran is the child's, however late its
  // handler runs here (after the child has ended of it, say); the shell only
  // survives it. One typed after the child's end is the user's own.
  if (InterlockedCompareExchange(&g_child_running, 0, 0) != 0) return TRUE;
  const LONG64 arrived = ArrivalOfThisEvent();
  if (arrived >= InterlockedCompareExchange64(&g_child_started_at, 0, 0) &&
      arrived < InterlockedCompareExchange64(&g_child_ended_at, 0, 0)) {
    return TRUE;
  }
  InterlockedExchange(&g_break_pressed, 1);
  if (g_console.break_event != nullptr) SetEvent(g_console.break_event);
  return TRUE;
}

bool BreakPressed() {
  return InterlockedCompareExchange(&g_break_pressed, 0, 0) != 0;
}

COORD CellAt(int column, int row) {
  return COORD{static_cast<SHORT>(g_console.origin.X + column - 1),
               static_cast<SHORT>(g_console.origin.Y + row - 1)};
}

bool CursorCell(COORD& at) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(g_console.output, &info)) return false;
  at = info.dwCursorPosition;
  return true;
}

void PlaceCursor(COORD at) {
  SetConsoleCursorPosition(g_console.output, at);
}

bool IsScreenSize(COORD size) {
  return size.X == kColumns && size.Y == g_console.rows;
}

SHORT WindowRows(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  return static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
}

// Makes buffer and window 80 x 25, so that the console's own wrapping and
// scrolling are the text screen's. Where the console refuses, the window's
// top left is row 1, column 1.
bool FitScreen() {
  ConsoleState& console = g_console;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console.output, &info)) return false;
  // A smaller window is refused, not enlarged: a console on a terminal
  // (Wine's) would draw past the terminal's edge, and the other hosts refuse too.
  if (info.srWindow.Right - info.srWindow.Left + 1 < kColumns || WindowRows(info) < kRowsMin) {
    return false;
  }
  console.rows = WindowRows(info) < kRows ? kRowsMin : kRows;
  console.origin = COORD{0, 0};
  console.whole_buffer = true;
  if (IsScreenSize(info.dwSize)) return true;
  SMALL_RECT inside{
      0, 0, static_cast<SHORT>((info.dwSize.X < kColumns ? info.dwSize.X : kColumns) - 1),
      static_cast<SHORT>((info.dwSize.Y < console.rows ? info.dwSize.Y : console.rows) - 1)};
  SMALL_RECT screen{0, 0, kColumns - 1, static_cast<SHORT>(console.rows - 1)};
  bool fitted = SetConsoleWindowInfo(console.output, TRUE, &inside) &&
                SetConsoleScreenBufferSize(console.output, COORD{kColumns, console.rows}) &&
                SetConsoleWindowInfo(console.output, TRUE, &screen);
  if (fitted) {
    if (!console.resized) {
      console.user_size = info.dwSize;
      console.user_window = info.srWindow;
    }
    console.resized = true;
    return true;
  }
  console.whole_buffer = false;
  if (!GetConsoleScreenBufferInfo(console.output, &info)) return false;
  console.origin = COORD{info.srWindow.Left, info.srWindow.Top};
  return info.srWindow.Right - info.srWindow.Left + 1 >= kColumns &&
         WindowRows(info) >= console.rows;
}

void GiveSizeBack() {
  ConsoleState& console = g_console;
  if (!console.resized) return;
  SetConsoleScreenBufferSize(console.output, console.user_size);
  SetConsoleWindowInfo(console.output, TRUE, &console.user_window);
  console.resized = false;
}

WORD AttributeUnderCursor(WORD fallback) {
  COORD at;
  WORD attribute = fallback;
  DWORD read = 0;
  if (!CursorCell(at) || !ReadConsoleOutputAttribute(g_console.output, &attribute, 1, at, &read) ||
      read != 1) {
    return fallback;
  }
  return attribute;
}

void TakeModes() {
  SetConsoleMode(g_console.input, kRunInputMode);
  SetConsoleMode(g_console.output, kRunOutputMode);
  SetConsoleTextAttribute(g_console.output, g_console.attribute);
}

void GiveModesBack() {
  SetConsoleTextAttribute(g_console.output, g_console.user_attribute);
  SetConsoleMode(g_console.input, g_console.user_input_mode);
  SetConsoleMode(g_console.output, g_console.user_output_mode);
}

void WriteGlyphs(const wchar_t* glyphs, std::size_t count) {
  DWORD written = 0;
  if (count > 0)
    WriteConsoleW(g_console.output, glyphs, static_cast<DWORD>(count), &written, nullptr);
}

// The glyphs go out as Unicode so that no code page can turn them back into
// controls.
void WriteGlyphRun(std::string_view glyphs) {
  wchar_t run[kGlyphRun];
  while (!glyphs.empty()) {
    std::size_t count = glyphs.size() < kGlyphRun ? glyphs.size() : kGlyphRun;
    for (std::size_t i = 0; i < count; ++i) {
      run[i] = static_cast<wchar_t>(GlyphOfCp437(static_cast<unsigned char>(glyphs[i])));
    }
    WriteGlyphs(run, count);
    glyphs.remove_prefix(count);
  }
}

// Backspace: one column left, never past column 1.
void StepLeft() {
  COORD at;
  if (!CursorCell(at) || at.X <= g_console.origin.X) return;
  --at.X;
  PlaceCursor(at);
}

// Line feed alone: the next row in the same column. The console's own new line
// does the scrolling; its return to column 1 is taken back.
void StepDown() {
  COORD before;
  COORD after;
  if (!CursorCell(before)) return;
  WriteGlyphs(L"\n", 1);
  if (!CursorCell(after)) return;
  after.X = before.X;
  PlaceCursor(after);
}

void CarriageReturn() {
  COORD at;
  if (!CursorCell(at)) return;
  at.X = g_console.origin.X;
  PlaceCursor(at);
}

// Back one cell, to the end of the row above from column 1, and blank it;
// false at column 1 of row 1.
bool TakeBackCell() {
  ConsoleState& console = g_console;
  COORD at;
  if (!CursorCell(at)) return false;
  if (at.X > console.origin.X) {
    --at.X;
  } else if (at.Y > console.origin.Y) {
    --at.Y;
    at.X = static_cast<SHORT>(console.origin.X + kColumns - 1);
  } else {
    return false;
  }
  DWORD written = 0;
  FillConsoleOutputCharacterW(console.output, L' ', 1, at, &written);
  FillConsoleOutputAttribute(console.output, console.attribute, 1, at, &written);
  PlaceCursor(at);
  return true;
}

// Ctrl-Break: what was typed ahead goes.
HostWait TakeBreak() {
  FlushConsoleInputBuffer(g_console.input);
  InterlockedExchange(&g_break_pressed, 0);
  return HostWait::kBreak;
}

const HostKey* FindHostKey(WORD virtual_key) {
  for (const HostKey& key : kHostKeys) {
    if (key.virtual_key == virtual_key) return &key;
  }
  return nullptr;
}

void TakeKey(const KEY_EVENT_RECORD& key) {
  wchar_t typed = key.uChar.UnicodeChar;
  if (typed == 0) {
    // Shift, Ctrl and the like come alone too; they name no key of their own.
    const HostKey* found = FindHostKey(key.wVirtualKeyCode);
    if (found != nullptr) g_console.after_return = false;
    if (found != nullptr && found->extended) PushExtendedKey(ConsoleKeys(), found->code);
    if (found != nullptr && !found->extended) PushKey(ConsoleKeys(), found->code);
    return;
  }
  // A CR LF (pasted) is one Enter: the LF comes as Ctrl-Enter, its Ctrl on
  // its own before it.
  bool after_return = g_console.after_return;
  g_console.after_return = typed == L'\r';
  if (typed == L'\n' && after_return) return;
  if (typed == 3) {
    // A console that hands Ctrl-C over as a character: still Ctrl-Break.
    InterlockedExchange(&g_break_pressed, 1);
    return;
  }
  unsigned char byte = 0;
  if (typed < 0x80) {
    byte = static_cast<unsigned char>(typed);
  } else if (!Cp437OfGlyph(static_cast<char32_t>(typed), byte)) {
    return;  // no such character on the PC
  }
  PushKey(ConsoleKeys(), byte);
}

// Takes in the key presses waiting in the console; false when it has gone.
bool ReadConsoleKeys() {
  static INPUT_RECORD records[kInputRecords];
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(g_console.input, &waiting)) return false;
  if (waiting == 0) return true;
  DWORD got = 0;
  if (!ReadConsoleInputW(g_console.input, records, kInputRecords, &got)) return false;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    if (!key.bKeyDown) continue;
    WORD repeats = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
    for (WORD n = 0; n < repeats; ++n) TakeKey(key);
  }
  return true;
}

}  // namespace

HostWait WaitForHostKey(KeyWait) {
  ConsoleState& console = g_console;
  if (!console.initialised) return HostWait::kGone;
  for (;;) {
    if (BreakPressed()) return TakeBreak();
    if (ConsoleKeys().count > 0) {
      // What waits behind is taken in first, so that a Ctrl-C typed ahead counts.
      DWORD waiting = 0;
      if (GetNumberOfConsoleInputEvents(console.input, &waiting) && waiting > 0) {
        if (!ReadConsoleKeys()) return HostWait::kGone;
        if (BreakPressed()) return TakeBreak();
      }
      return HostWait::kKey;
    }
    HANDLE waits[] = {console.input, console.break_event};
    DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) continue;
    if (woken != WAIT_OBJECT_0 || !ReadConsoleKeys()) return HostWait::kGone;
  }
}

void EraseEcho(std::size_t count) {
  for (; count > 0 && TakeBackCell(); --count) {
  }
}

bool TerminalSpeaksUtf8() {
  return false;
}

ConsoleStart InitConsole() {
  ConsoleState& console = g_console;
  if (console.initialised) return ConsoleStart::kReady;
  console.input = GetStdHandle(STD_INPUT_HANDLE);
  console.output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleMode(console.input, &console.user_input_mode) ||
      !GetConsoleMode(console.output, &console.user_output_mode) ||
      !GetConsoleScreenBufferInfo(console.output, &info)) {
    std::fputs("Standard input and output must be a console.\n", stderr);
    return ConsoleStart::kNoTerminal;
  }
  if (!FitScreen()) {
    Text<kTextMax> line;
    SayTooSmall(info.srWindow.Right - info.srWindow.Left + 1, WindowRows(info), kColumns, kRowsMin,
                line);
    std::fprintf(stderr, "%s\n", CString(line));
    return ConsoleStart::kTooSmall;
  }
  console.break_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (console.break_event == nullptr) {
    GiveSizeBack();
    std::fputs("The console cannot be set up.\n", stderr);
    return ConsoleStart::kNoTerminal;
  }
  console.user_attribute = info.wAttributes;
  console.attribute = static_cast<WORD>(AttributeUnderCursor(info.wAttributes) &
                                        (kBackgroundBits | kForegroundBits));
  console.user_input_cp = GetConsoleCP();
  console.user_output_cp = GetConsoleOutputCP();
  SetConsoleCP(kCodePage);
  SetConsoleOutputCP(kCodePage);
  ResetConsoleInput();
  InterlockedExchange(&g_break_pressed, 0);
  InterlockedExchange(&g_child_running, 0);
  SetConsoleCtrlHandler(OnControl, TRUE);
  TakeModes();
  console.initialised = true;
  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(RestoreConsole) == 0;
  return ConsoleStart::kReady;
}

void RestoreConsole() {
  ConsoleState& console = g_console;
  if (!console.initialised) return;
  GiveModesBack();
  SetConsoleCP(console.user_input_cp);
  SetConsoleOutputCP(console.user_output_cp);
  GiveSizeBack();
  SetConsoleCtrlHandler(OnControl, FALSE);
  CloseHandle(console.break_event);
  console.break_event = nullptr;
  console.initialised = false;
}

void ClearScreen() {
  ConsoleState& console = g_console;
  DWORD written = 0;
  // A buffer of the screen's own size is cleared at once; a wider one row by row.
  if (console.whole_buffer) {
    DWORD cells = static_cast<DWORD>(kColumns * console.rows);
    FillConsoleOutputCharacterW(console.output, L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(console.output, console.attribute, cells, COORD{0, 0}, &written);
    PlaceCursor(COORD{0, 0});
    return;
  }
  for (int row = 1; row <= console.rows; ++row) {
    COORD start = CellAt(1, row);
    FillConsoleOutputCharacterW(console.output, L' ', kScreenColumns, start, &written);
    FillConsoleOutputAttribute(console.output, console.attribute, kScreenColumns, start, &written);
  }
  PlaceCursor(CellAt(1, 1));
}

void MoveCursor(int column, int row) {
  column = column < 1 ? 1 : (column > kScreenColumns ? kScreenColumns : column);
  row = row < 1 ? 1 : (row > g_console.rows ? g_console.rows : row);
  PlaceCursor(CellAt(column, row));
}

void SetForegroundColour(int colour) {
  ConsoleState& console = g_console;
  console.attribute = static_cast<WORD>((console.attribute & kBackgroundBits) |
                                        (static_cast<WORD>(colour) & kForegroundBits));
  SetConsoleTextAttribute(console.output, console.attribute);
}

// Every byte but the four the PC's text output acts on is a glyph, control
// bytes included.
void WriteText(std::string_view text) {
  WalkText(text, WriteGlyphRun, StepLeft, StepDown, CarriageReturn);
}

void EndLine() {
  WriteGlyphs(L"\r\n", 2);
}

void PutScreenImage(const unsigned char (&image)[kScreenImageBytes]) {
  for (DWORD cell = 0; cell < kCells; ++cell) {
    g_image_cells[cell].Char.UnicodeChar = static_cast<wchar_t>(GlyphOfCp437(image[2 * cell]));
    g_image_cells[cell].Attributes = image[2 * cell + 1];
  }
  COORD top_left = CellAt(1, 1);
  // Row 25 is kept out of a window of 24.
  COORD bottom_right = CellAt(kScreenColumns, g_console.rows);
  SMALL_RECT region{top_left.X, top_left.Y, bottom_right.X, bottom_right.Y};
  WriteConsoleOutputW(g_console.output, g_image_cells, COORD{kColumns, kRows}, COORD{0, 0},
                      &region);
}

void SuspendConsole() {
  if (!g_console.initialised) return;
  InterlockedExchange64(&g_child_started_at, Now());
  InterlockedExchange(&g_child_running, 1);
  GiveModesBack();
}

void ResumeConsole() {
  ConsoleState& console = g_console;
  if (!console.initialised) return;
  // A child may have resized the console; what it left on the screen stays,
  // and writing goes on from where its cursor is.
  FitScreen();
  TakeModes();
  ResetEvent(console.break_event);
  InterlockedExchange64(&g_child_ended_at, Now());
  InterlockedExchange(&g_child_running, 0);
}

void DropHostInput() {
  if (!g_console.initialised) return;
  FlushConsoleInputBuffer(g_console.input);
}

// The console shows code page 437, whose bytes 80h-9Fh are letters.
ControlSpelling TerminalControlSpelling() {
  return ControlSpelling::kSevenBit;
}

std::size_t ConvertTerminalCharacter(std::string_view, char32_t code_point,
                                     char (&out)[kTerminalCharacterMax]) {
  unsigned char byte = '?';
  if (!Cp437OfGlyph(code_point, byte)) byte = '?';
  out[0] = static_cast<char>(byte);
  return 1;
}

}  // namespace mw
