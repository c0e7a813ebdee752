#include "shell/child_program.h"

#include "platform/console.h"

namespace mw {

ChildEnd RunChildProgram(std::string_view path, std::string_view tail) {
  SuspendConsole();
  const ChildEnd end = RunProgram(path, tail);
  ResumeConsole();
  // Keys typed while the child ran were meant for it (a pass phrase gpg did
  // not ask for, its agent having it): none may reach the menu.
  FlushConsoleInput();
  return end;
}

}  // namespace mw
