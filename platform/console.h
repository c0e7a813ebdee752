// The 80 x 25 colour text screen and the keyboard.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
// A character byte and an attribute byte for every cell, row by row.
inline constexpr std::size_t kScreenImageBytes = 2 * kScreenColumns * kScreenRows;
static_assert(kScreenImageBytes == 4000, "the text screen image is 4000 bytes");
// What a read line lets the user type.
inline constexpr std::size_t kConsoleLineMax = 126;

inline constexpr unsigned char kKeyEnter = 13;
inline constexpr unsigned char kKeyBackspace = 8;
inline constexpr unsigned char kKeyEscape = 27;

enum class ConsoleStart : unsigned char {
  kReady,
  kNoTerminal,  // standard input or output is not a terminal
  kTooSmall,    // the terminal has fewer than 80 columns or 25 rows
};

// Takes the terminal for the run. Anything but kReady leaves it untouched and
// has already said why on standard error.
[[nodiscard]] ConsoleStart InitConsole();
// Gives the terminal back as the user had it; safe to call more than once.
void RestoreConsole();

void ClearScreen();
// column 1-80, row 1-25.
void MoveCursor(int column, int row);
// 0-15; the background stays, blinking goes off.
void SetForegroundColour(int colour);
void WriteText(std::string_view text);
void EndLine();
void PutScreenImage(const unsigned char (&image)[kScreenImageBytes]);

// Reads give false when the run has to end now: after Ctrl-Break (the console
// has written "^C" and ended the line) or when the terminal has gone away.
// ConsoleEndCode then tells the exit code.
// A key is a byte; an extended key is a zero, then its scan code at the next read.
[[nodiscard]] bool ReadKey(unsigned char& key);
// Echoed line editing; Enter ends it and goes to column 1 of the next row.
[[nodiscard]] bool ReadLine(Text<kConsoleLineMax>& line);
int ConsoleEndCode();

// Whether the terminal speaks UTF-8, as the locale tells (read once a run);
// false where the host's console has a set of its own.
[[nodiscard]] bool TerminalSpeaksUtf8();

// Around a child program: the terminal in the mode the user had, then taken back.
// After resuming, the screen holds what the child left on it.
void SuspendConsole();
void ResumeConsole();
// Drops every key typed so far and not yet read: after a child program, keys
// meant for it (a pass phrase it did not ask for) must not reach the menu.
void FlushConsoleInput();

}  // namespace mw
