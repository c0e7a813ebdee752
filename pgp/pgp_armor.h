// What the first armored block of a file holds: the decrypt form is handed
// keys too, which gpg --decrypt would only call unexpected data.
#pragma once

#include <cstddef>

#include "platform/text.h"

namespace mw::pgp {

enum class ArmorKind : unsigned char {
  kNone,       // no "-----BEGIN PGP" line yet
  kPublicKey,  // a public key block
  kOther,      // a message, a signed message, a signature
};

struct ArmorScanner {
  Text<48> head;  // the start of the current line, enough to name the block
  ArmorKind kind = ArmorKind::kNone;
};

void FeedArmor(ArmorScanner& scanner, const char* bytes, std::size_t size);
// Judges a last line that had no line end.
void FinishArmor(ArmorScanner& scanner);

}  // namespace mw::pgp
