// mailwax-mm: what a MultiMail user names as the editor, so that mailwax
// works on MultiMail's letters.
#include "mm/editor_handoff.h"
#include "mm/mailwax_mm.h"
#include "platform/process.h"
#include "platform/program_info.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: mailwax-mm LETTER-FILE\n"
    "       mailwax-mm --help | --version\n"
    "\n"
    "Runs mailwax on a letter of the MultiMail mail reader: set\n"
    "\"editor: mailwax-mm\" in ~/.mmailrc. It reads mailwax.cfg from\n"
    "~/.mailwax/ (written by mailwax-install --multimail), works on a copy in\n"
    "a private folder beside the letter, and puts the result back only when\n"
    "mailwax changed it.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "See mailwax-mm(1).\n";

}  // namespace

// The first use that applies gives the exit code: an information request, then standing in as
// mailwax's editor, then a letter from MultiMail.
int main(int argc, char** argv) {
  mw::InfoRequest request = mw::TakeInfoRequest(argc, argv);
  if (request != mw::InfoRequest::kNone)
    return mw::AnswerInfoRequest(request, "mailwax-mm", kUsage);
  // mailwax starts this same program again as its editor, so this test comes before the letter is
  // taken; otherwise that inner start would run mailwax on the private copy.
  if (mw::mm::IsEditorHandOff()) {
    mw::Text<mw::kTextMax> file;
    if (!mw::TakeProgramArgument(argc, argv, file)) return 1;
    return mw::mm::RunEditorHandOff(mw::View(file));
  }
  mw::Text<mw::kTextMax> letter;
  if (!mw::TakeProgramArgument(argc, argv, letter)) {
    mw::WriteError("mailwax-mm: the letter's path is longer than 255 characters\n");
    return 1;
  }
  // A string_view must not be made from a null argv[0]; given an empty path, FindMailwax skips the
  // look beside the program and searches by name.
  return mw::mm::RunMailwaxMm(argc > 0 && argv[0] != nullptr ? argv[0] : "", mw::View(letter));
}
