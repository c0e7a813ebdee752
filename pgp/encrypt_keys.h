// The keys an Encrypt names to gpg, from one listing of the ring: each
// recipient's one key that can encrypt, and the sender's own. A recipient
// that names no key, only keys that cannot encrypt, or several that can, is
// said so, and nothing is encrypted.
#pragma once

#include "pgp/key_listing.h"
#include "pgp/pgp_job.h"
#include "pgp/recipients.h"

namespace mw::pgp {

struct EncryptKeys {
  Text<kFingerprintMax> recipients[kRecipientsMax];
  std::size_t count = 0;
  Text<kFingerprintMax> own;  // empty: gpg finds no key to sign with, or it cannot encrypt
};

// False, said, when nothing may be encrypted.
[[nodiscard]] bool FindEncryptKeys(const Job& job, EncryptKeys& keys);

}  // namespace mw::pgp
