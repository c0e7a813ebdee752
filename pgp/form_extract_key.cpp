// -kxa: the armored public key of a user ID into FILE's ".asc".
#include "pgp/gpg_run.h"
#include "pgp/pgp_forms.h"

namespace mw::pgp {
namespace {

// The one key -kxa extracts: the first that matches the user ID, or with
// none given the first secret key, which gpg would sign with. gpg --export
// itself would give every match, or with no name the whole ring.
bool FindKeyToExtract(const Job& job, Text<64>& fingerprint) {
  KeyListing listing;
  if (!ListFirstKey(job, job.user_id, false, listing)) return false;
  if (listing.count > 0) fingerprint = listing.keys[0].fingerprint;
  if (fingerprint.length > 0) return true;
  if (job.user_id.length > 0) return ReportOutcome(Outcome::kNothingExported, job) == kExitDone;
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
