#include "shell/child_program.h"

#include "platform/console.h"

namespace mw {

ChildEnd RunChildProgram(std::string_view path, std::string_view tail) {
  SuspendConsole();
  const ChildEnd end = RunProgram(path, tail);
  ResumeConsole();
  return end;
}

}  // namespace mw
