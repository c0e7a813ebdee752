// The console before InitConsole (as in these tests, without a terminal):
// the process runner and the shell's code may still call it.
#include <gtest/gtest.h>

#include "platform/console.h"

namespace mw {
namespace {

TEST(ConsoleWithoutTerminalTest, ReadsEndTheRunAndTheRestIsHarmless) {
  SuspendConsole();
  ResumeConsole();
  ClearScreen();
  WriteText("text");
  EndLine();
  RestoreConsole();
  RestoreConsole();
  unsigned char key = 'x';
  EXPECT_FALSE(ReadKey(key));
  Text<kConsoleLineMax> line;
  EXPECT_FALSE(ReadLine(line));
  EXPECT_EQ(ConsoleEndCode(), 1);
}

}  // namespace
}  // namespace mw
