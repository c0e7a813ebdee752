// mailwax --check: what mailwax would find when started in the current
// folder, one line per item, each ok or what is wrong and how to mend it.
// It reads what mailwax reads and changes nothing.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw {

// Writes the report on standard output; gives 0 only when every item is ok.
int CheckSetup();
// The same for MultiMail with mailwax-mm: ~/.mailwax/mailwax.cfg and what it
// names, and MultiMail's own settings, but not the files mailwax-mm makes.
int CheckMultiMailSetup();

// gpg's colon listing of secret keys, fed line by line: the keys it names
// and whether each can sign.
inline constexpr std::size_t kKeysShownMax = 5;
struct SecretKey {
  Text<64> fingerprint;
  Text<kTextMax> user_id;  // the first one, as gpg lists it, unescaped
  bool can_sign = false;
  bool can_encrypt = false;
};
struct SecretKeyList {
  SecretKey keys[kKeysShownMax];
  std::size_t shown = 0;
  std::size_t count = 0;  // every key listed, shown or not
  std::size_t signing = 0;
};
void TakeKeyListLine(SecretKeyList& list, std::string_view line);

}  // namespace mw
