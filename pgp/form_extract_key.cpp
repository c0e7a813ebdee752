// -kxa: the armored public key of a user ID into FILE's ".asc".
#include "pgp/gpg_run.h"
#include "pgp/pgp_forms.h"

namespace mw::pgp {
namespace {

void TakeKeyList(void* context, const char* bytes, std::size_t size) {
  FeedKeyList(*static_cast<KeyListReader*>(context), bytes, size);
}

// The one key -kxa extracts: the first that matches the user ID, or with
// none given the first secret key, which gpg would sign with. gpg --export
// itself would give every match, or with no name the whole ring.
bool FindKeyToExtract(const Job& job, Text<64>& fingerprint) {
  const bool named = job.user_id.length > 0;
  const char* const arguments[] = {CString(job.gpg),
                                   "--batch",
                                   "--with-colons",
                                   named ? "--list-keys" : "--list-secret-keys",
                                   named ? "--" : nullptr,
                                   job.user_id.bytes,
                                   nullptr};
  KeyListReader reader;
  if (!ReportStart(RunGpg(job, arguments, nullptr, {&reader, TakeKeyList}))) return false;
  fingerprint = reader.fingerprint;
  if (fingerprint.length > 0) return true;
  if (named) return ReportOutcome(Outcome::kNothingExported, job) == kExitDone;
  ReportFailure("no secret key in your key ring, so no default key to extract");
  return false;
}

}  // namespace

int ExtractKey(const PgpCommand& command) {
  Job job;
  if (!PrepareJob(job, command, false) || !TakeOutputName(job, OutputKind::kArmored)) {
    return kExitFailed;
  }
  Text<64> fingerprint;
  if (!FindKeyToExtract(job, fingerprint)) return kExitFailed;
  GpgCommand gpg;
  StartCommand(gpg, job);
  AddArguments(gpg, {"--armor", "--output", "-", "--export", CString(fingerprint)});
  return RunIntoOutput(job, gpg, FileCreate::kShared);
}

}  // namespace mw::pgp
