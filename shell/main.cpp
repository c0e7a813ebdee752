// mailwax: the mail reader runs it as the editor of a reply.
#include "build_info.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/program_info.h"
#include "shell/reply_assembler.h"
#include "shell/setup_check.h"
#include "shell/shell.h"

namespace {

// Handed to AnswerInfoRequest as it stands. The two --check forms are matched by their exact
// spelling in main, so a change to either has to be made in both places.
constexpr std::string_view kUsage =
    "Usage: mailwax MESSAGE-FILE\n"
    "       mailwax --check [--multimail]\n"
    "       mailwax --help | --version\n"
    "\n"
    "The PGP menu for a reply: a Blue Wave-style mail reader runs mailwax as the\n"
    "editor of the reply MESSAGE-FILE. It reads mailwax.cfg (written by\n"
    "mailwax-install) and bwave200.cfg in the folder the reader starts it in.\n"
    "\n"
    "  --check    check the setup of the current folder as mailwax would find it:\n"
    "             bwave200.cfg, mailwax.cfg, the editor, the PGP front, gpg and\n"
    "             your secret key; changes nothing, exits 0 only when all is ok\n"
    "  --check --multimail\n"
    "             the same for MultiMail with mailwax-mm: ~/.mailwax/mailwax.cfg,\n"
    "             what it names, and ~/.mmailrc's editor, Charset, QuoteWrapCols\n"
    "             and UseTaglines\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "See mailwax(1).\n";

// Stops the build when the two drift apart: a tagline ending in 1.2 no longer compiles once the
// version is 1.3.
static_assert(mw::kTagline.ends_with(mw::kProgramVersion),
              "the tagline names the version --version gives");

}  // namespace

// Requests that need no menu are answered first and return before the console is set up; what is
// left is taken as the message file's path.
int main(int argc, char** argv) {
  mw::InfoRequest request = mw::TakeInfoRequest(argc, argv);
  if (request != mw::InfoRequest::kNone) return mw::AnswerInfoRequest(request, "mailwax", kUsage);
  if (mw::IsOnlyArgument(argc, argv, "--check")) return mw::CheckSetup();
  // The count is tested first, so both arguments exist when they are compared. --check with some
  // other second word matches neither form and goes on to TakeProgramArgument.
  if (argc == 3 && std::string_view(argv[1]) == "--check" &&
      std::string_view(argv[2]) == "--multimail") {
    return mw::CheckMultiMailSetup();
  }
  // A working file cut short by ulimit -f is removed like any that fails.
  mw::FailWritesPastSizeLimit();
  mw::Text<mw::kTextMax> message_file_path;
  if (!mw::TakeProgramArgument(argc, argv, message_file_path)) {
    mw::WriteError("mailwax: the message file's path is longer than 255 characters\n");
    return 1;
  }
  // The menu runs only on a console that reported ready, and RestoreConsole below is paired with
  // that start alone.
  if (mw::InitConsole() != mw::ConsoleStart::kReady) return 1;
  // The code is held in a variable so that the console is restored between the end of the menu and
  // the return.
  int exit_code = mw::RunShell(message_file_path);
  mw::RestoreConsole();
  return exit_code;
}
