// pgp: a stand-in for PGP 2.x's pgp.exe that mailwax runs, done with GnuPG.
#include <cstddef>

#include "pgp/pgp_command.h"
#include "pgp/pgp_front.h"
#include "pgp/pgp_job.h"
#include "platform/program_info.h"

namespace {

// AnswerInfoRequest gets this text for the information switches; a command that fits no form gets
// UsageLine() instead. The exit codes named here are kExitDone, kExitFailed and kExitUsage, so a
// change to those must be made here too.
constexpr std::string_view kUsage =
    "Usage: pgp -sta FILE -u ID            clear-sign FILE as ID into FILE's .asc\n"
    "       pgp -seaw FILE RCPT -u ID      sign as ID, encrypt for RCPT, then wipe FILE\n"
    "       pgp -kxa ID FILE               ID's armored public key into FILE's .asc\n"
    "       pgp -ka FILE                   add the keys in FILE to the key ring\n"
    "       pgp FILE                       decrypt or verify FILE\n"
    "       pgp --help | --version\n"
    "\n"
    "mailwax's stand-in for PGP 2.x's pgp.exe: mailwax runs it from the PGP folder\n"
    "that mailwax.cfg names, and it does the work with GnuPG (gpg on PATH). An\n"
    "empty ID after -u means gpg's default key. Exit codes: 0 done, 1 failed,\n"
    "2 not one of the forms.\n"
    "\n"
    "RCPT names one recipient or several: separate them with commas (Bob Example,\n"
    "carol@example.org), or give mail addresses, fingerprints and key IDs alone,\n"
    "separated by blanks (bob@example.org carol@example.org). A name with blanks in\n"
    "it, such as Bob Example, is always one recipient. Each must name exactly one\n"
    "key that can encrypt; where it names several, they are listed and nothing is\n"
    "encrypted: answer with the fingerprint of the one you mean.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace mw::pgp;
  // Looked for before the words are parsed, so an information request starts no form.
  mw::InfoRequest request = mw::TakeInfoRequest(argc, argv);
  if (request != mw::InfoRequest::kNone) return mw::AnswerInfoRequest(request, "pgp", kUsage);
  PgpCommand command;
  // The program's own name is not counted: "pgp -ka FILE" has argc 3 and gives 2 words. An argc of
  // 0 gives 0, where the plain subtraction would wrap to a huge count.
  const std::size_t count = argc > 0 ? static_cast<std::size_t>(argc - 1) : 0;
  switch (ParseCommand(count, argv + 1, command)) {
    case ParseError::kNone:
      // The job keeps a pointer to `command`, which stays valid because main's frame outlasts the
      // run.
      return RunCommand(command);
    case ParseError::kNoRecipient:
      ReportLine("pgp: no recipient given: encrypt for whom?");
      return kExitUsage;
    case ParseError::kTooLong:
      // The limit is written out in this text, not taken from kTextMax.
      ReportLine("pgp: a file name or user ID is longer than 255 characters");
      return kExitUsage;
    case ParseError::kUsage:
      break;
  }
  ReportLine(UsageLine());
  return kExitUsage;
}
