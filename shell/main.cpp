// mailwax: the mail reader runs it as the editor of a reply.
#include <cstdio>

#include "platform/console.h"
#include "platform/process.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  mw::Text<mw::kTextMax> message_file_path;
  if (!mw::TakeProgramArgument(argc, argv, message_file_path)) {
    std::fputs("mailwax: the message file's path is longer than 255 characters\n", stderr);
    return 1;
  }
  if (mw::InitConsole() != mw::ConsoleStart::kReady) return 1;
  int exit_code = mw::RunShell(mw::View(message_file_path));
  mw::RestoreConsole();
  return exit_code;
}
