#include "pgp/pgp_front.h"

#include "pgp/pgp_forms.h"
#include "platform/process.h"

namespace mw::pgp {
namespace {

struct FormRunner {
  PgpForm form;
  int (*run)(const PgpCommand&);
};

constexpr FormRunner kRunners[] = {
    {PgpForm::kClearSign, SignText},    {PgpForm::kSignEncrypt, SignAndEncrypt},
    {PgpForm::kExtractKey, ExtractKey}, {PgpForm::kDecrypt, DecryptOrVerify},
    {PgpForm::kAddKey, AddKeys},
};

}  // namespace

int RunCommand(const PgpCommand& command) {
  // pinentry asks on the terminal that GPG_TTY names; a user who never set
  // it still has one.
  NameTerminalFor("GPG_TTY");
  // A hangup or a kill while gpg asks for the pass phrase must not leave
  // the plain-text copy behind, nor gpg reading the terminal.
  CatchEndingSignals();
  // Past ulimit -f a write fails, and the plain text written so far is wiped.
  FailWritesPastSizeLimit();
  for (const FormRunner& runner : kRunners) {
    if (runner.form != command.form) continue;
    const int result = runner.run(command);
    EndByCaughtSignal();
    return result;
  }
  return kExitUsage;
}

}  // namespace mw::pgp
