// What the items of mailwax --check share: what the items before found, and
// the report's line forms.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/text.h"
#include "shell/shell_state.h"

namespace mw {

enum class Verdict : unsigned char { kOk, kWrong, kNotChecked };

struct Check {
  ShellState shell;
  // For MultiMail: mailwax-mm's mailwax.cfg, and the files it makes itself
  // not asked for.
  bool multimail = false;
  bool has_base = false;
  bool has_config = false;
  // The program in the PGP folder answered as mailwax's front; gpg is then
  // behind it, and not PGP 2.x with a key ring of its own.
  bool front_is_ours = false;
  Text<kTextMax> front;
  bool has_gpg = false;
  Text<kTextMax> gpg;
  Text<kTextMax> gpg_home;  // gpg's key ring folder, as gpg names it
  // The key the front encrypts to as well: the first the user ID names.
  bool has_self = false;
  Text<64> self_key;
  bool self_can_encrypt = false;
  int wrong = 0;
};

// "ok", "FIX" or "--", then the pieces, as one line.
void WriteItem(Check& check, Verdict verdict, std::initializer_list<std::string_view> pieces);
// A line under an item: how to mend it, or what it lists.
void WriteHint(std::initializer_list<std::string_view> pieces);
// A hint that is a command: `command`, then `word` quoted for the shell.
void WriteHintCommand(std::string_view command, std::string_view word);

// Runs the program found in the PGP folder with --version, to learn whether
// it is mailwax's front.
void IdentifyFront(Check& check);
// The gpg side: gpg found and its version, the secret key for the user ID,
// and whom Encrypt encrypts to.
void CheckGpg(Check& check);
void CheckSecretKey(Check& check);
void CheckEncryptToSelf(Check& check);
// MultiMail's side: its .mmailrc, as far as what reaches mailwax goes.
void CheckMultiMailSettings(Check& check);

}  // namespace mw
