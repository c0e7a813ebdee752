// install: asks four questions and writes mailwax.cfg in the current directory.
#include "installer/installer.h"
#include "platform/console.h"

int main() {
  if (mw::InitConsole() != mw::ConsoleStart::kReady) return 1;
  int exit_code = mw::RunInstaller();
  mw::RestoreConsole();
  return exit_code;
}
