// install: asks four questions and writes mailwax.cfg in the current directory.
#include "installer/installer.h"
#include "platform/console.h"
#include "platform/program_info.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: mailwax-install\n"
    "       mailwax-install --help | --version\n"
    "\n"
    "Asks for your text editor, the Blue Wave folder, the PGP folder and your\n"
    "user ID, and writes them to mailwax.cfg in the current folder. Run it in\n"
    "the folder from which the mail reader starts mailwax; then check the\n"
    "setup there with mailwax --check.\n"
    "\n"
    "See mailwax-install(1).\n";

}  // namespace

int main(int argc, char** argv) {
  mw::InfoRequest request = mw::TakeInfoRequest(argc, argv);
  if (request != mw::InfoRequest::kNone) {
    return mw::AnswerInfoRequest(request, "mailwax-install", kUsage);
  }
  if (mw::InitConsole() != mw::ConsoleStart::kReady) return 1;
  int exit_code = mw::RunInstaller();
  mw::RestoreConsole();
  return exit_code;
}
