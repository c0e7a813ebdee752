// install: asks four questions and writes mailwax.cfg in the current directory.
#include "installer/installer.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/host_words.h"
#include "platform/process.h"
#include "platform/program_info.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: mailwax-install [--multimail]\n"
    "       mailwax-install --help | --version\n"
    "\n"
    "Asks for your text editor, the Blue Wave folder, the PGP folder and your\n"
    "user ID, and writes them to mailwax.cfg in the current folder. Run it in\n"
    "the folder from which the mail reader starts mailwax; then check the\n"
    "setup there with mailwax --check.\n"
    "\n"
    "  --multimail  write it to ~/.mailwax/ instead, where mailwax-mm reads it\n"
    "\n"
    "See mailwax-install(1).\n";

// mailwax-mm reads the user's mailwax.cfg from one folder of their own.
bool EnterSettingsFolder() {
  mw::Text<mw::kTextMax> folder;
  if (!mw::FindUserSettingsFolder(folder)) {
    mw::WriteError("mailwax-install: ");
    mw::WriteError(mw::kHostWords.no_settings_folder);
    mw::WriteError(": there is no settings folder to write mailwax.cfg into\n");
    return false;
  }
  // The installer writes mailwax.cfg by its bare name, so this change of directory decides where
  // the file lands. It holds for the rest of the process.
  if (mw::CreateOwnFolder(mw::View(folder)) && mw::ChangeDirectory(mw::View(folder))) return true;
  mw::WriteError("mailwax-install: cannot make or enter ");
  mw::WriteError(mw::View(folder));
  mw::WriteError("\n");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that --help or --version is answered without making a folder or setting up the
  // console.
  mw::InfoRequest request = mw::TakeInfoRequest(argc, argv);
  if (request != mw::InfoRequest::kNone) {
    return mw::AnswerInfoRequest(request, "mailwax-install", kUsage);
  }
  // The folder is entered before the dialogue, so a failure here ends the run before the user has
  // answered four questions. Without --multimail the current folder stays as it is.
  if (mw::IsOnlyArgument(argc, argv, "--multimail") && !EnterSettingsFolder()) return 1;
  if (mw::InitConsole() != mw::ConsoleStart::kReady) return 1;
  // The code is kept until RestoreConsole has run, which must follow the dialogue whether it
  // succeeded, failed or was broken off.
  int exit_code = mw::RunInstaller();
  mw::RestoreConsole();
  return exit_code;
}
