// The keys an Encrypt names to gpg, from one listing of the ring: each
// recipient's one key that can encrypt, and the sender's own. A recipient
// that names no key, only keys that cannot encrypt, or several that can, is
// said so, and nothing is encrypted.
#pragma once

#include "pgp/gpg_run.h"
#include "pgp/key_listing.h"
#include "pgp/pgp_job.h"
#include "pgp/recipients.h"

namespace mw::pgp {

// The keys as the listing gave them, each recipient's in order, gpg handed
// each by its fingerprint.
struct EncryptKeys {
  const ListedKey* listed[kRecipientsMax] = {};
  std::size_t count = 0;
  // The sender's own; none: gpg finds no key to sign with, or it cannot encrypt.
  const ListedKey* own_key = nullptr;
};

// The listing of every key the names of an Encrypt may mean, the sender's
// user ID among them, and how its run ended.
struct NamedListing {
  GpgCommand command;
  KeyListing keys;
  ChildEnd end;
};

// The recipients of the job's answer; false, said, when there are none, or
// more or longer than the front takes.
[[nodiscard]] bool TakeRecipientNames(const Job& job, RecipientList& names);
// The listing's command, to be run.
void StartNamedListing(const Job& job, const RecipientList& names, NamedListing& listing);
// The keys, from the listing once it has run (`keys` points into it); false,
// said, when nothing may be encrypted.
[[nodiscard]] bool TakeEncryptKeys(const Job& job, const RecipientList& names,
                                   const NamedListing& listing, EncryptKeys& keys);
// The listing run, and its keys taken.
[[nodiscard]] bool FindEncryptKeys(const Job& job, const RecipientList& names,
                                   NamedListing& listing, EncryptKeys& keys);

}  // namespace mw::pgp
