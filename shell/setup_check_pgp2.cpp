// mailwax --check on DOS: PGP 2.x itself is the PGP there, with a key ring of
// its own, and DOS runs one program at a time, so nothing is asked of it.
#include "shell/setup_check_report.h"

namespace mw {

void IdentifyFront(Check& check) {
  check.front_is_ours = false;
}

void CheckGpg(Check& check) {
  WriteItem(check, Verdict::kNotChecked, {"gpg: on DOS the PGP folder holds PGP 2.x itself"});
}

void CheckSecretKey(Check&) {}

void CheckEncryptToSelf(Check&) {}

void CheckMultiMailSettings(Check& check) {
  WriteItem(check, Verdict::kNotChecked, {"MultiMail: mailwax-mm is not built for DOS"});
}

}  // namespace mw
