// -sta and -seaw: FILE's text clear-signed, or signed and encrypted, into
// FILE's ".asc".
#include "pgp/file_pieces.h"
#include "pgp/gpg_run.h"
#include "pgp/pgp_forms.h"

namespace mw::pgp {
namespace {

// What gpg reads: FILE, or the private copy of its text beside the output
// when a Ctrl-Z ends it early.
struct SignedText {
  Text<kTextMax> path;
  bool copied = false;
};

bool PrepareSigning(Job& job, const PgpCommand& command, SignedText& text) {
  if (!PrepareJob(job, command, true) || !TakeOutputName(job, OutputKind::kArmored)) return false;
  if (TakeDosText(View(job.input), View(job.output), text.path, text.copied)) return true;
  ReportFailure("cannot copy the text of ", View(job.input));
  return false;
}

// A copy holds the plain text: it goes the way FILE's would.
void DropCopy(const SignedText& text) {
  if (text.copied) WipeCopy(View(text.path));
}

// The signing key, then the text to read; a name may begin with a dash.
void FinishCommand(GpgCommand& gpg, const Job& job, const SignedText& text) {
  AddLocalUser(gpg, job);
  AddArguments(gpg, {"--output", "-", "--", CString(text.path)});
}

// The sender can read their own reply again, as with mail programs' "encrypt
// to self": it is encrypted to the signing key too, where that key can
// encrypt. Only a key whose secret is in the ring is one's own, so another
// key of the same name never gets the text. gpg.conf's no-encrypt-to turns
// this off.
bool AddSelf(GpgCommand& gpg, const Job& job, Text<64>& self) {
  KeyListing listing;
  if (!ListFirstKey(job, job.user_id, true, listing)) return false;
  // gpg says what is wrong with the signer.
  if (listing.count == 0 || listing.keys[0].fingerprint.length == 0) return true;
  if (!CanEncrypt(listing.keys[0])) {
    ReportFailure(
        "your key cannot encrypt, so only the recipient can read the reply: ",
        job.user_id.length == 0 ? std::string_view("the default key") : View(job.user_id));
    return true;
  }
  self = listing.keys[0].fingerprint;
  AddArguments(gpg, {"--encrypt-to", CString(self)});
  return true;
}

}  // namespace

int SignText(const PgpCommand& command) {
  Job job;
  SignedText text;
  if (!PrepareSigning(job, command, text)) return kExitFailed;
  GpgCommand gpg;
  StartCommand(gpg, job);
  AddArguments(gpg, {"--armor", "--textmode", "--clearsign"});
  FinishCommand(gpg, job, text);
  const int result = RunIntoOutput(job, gpg, FileCreate::kShared);
  DropCopy(text);
  return result;
}

int SignAndEncrypt(const PgpCommand& command) {
  Job job;
  SignedText text;
  if (!PrepareSigning(job, command, text)) return kExitFailed;
  // The message records FILE's own name, not the copy's.
  Text<kTextMax> name;
  Assign(name, TakeFileName(View(job.input)));
  GpgCommand gpg;
  StartCommand(gpg, job);
  AddArguments(gpg, {"--armor", "--sign", "--encrypt", "--set-filename", CString(name),
                     "--recipient", job.recipient.bytes});
  Text<64> self;
  if (!AddSelf(gpg, job, self)) {
    DropCopy(text);
    return kExitFailed;
  }
  FinishCommand(gpg, job, text);
  const int result = RunIntoOutput(job, gpg, FileCreate::kShared);
  DropCopy(text);
  // The plain text goes only once its armored form is durably in place; an
  // output named as the input has already replaced it.
  if (result == kExitDone && View(job.input) != View(job.output) && !WipeFile(View(job.input))) {
    return ReportFailure("encrypted, but could not wipe ", View(job.input));
  }
  return result;
}

}  // namespace mw::pgp
