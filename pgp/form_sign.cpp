// -sta and -seaw: FILE's text clear-signed, or signed and encrypted, into
// FILE's ".asc".
#include "pgp/encrypt_keys.h"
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

// A reply that is wholly one clear-signed message of the signing key's (a
// signed reply taken up again to mend it, as MultiMail's E does) is signed
// afresh: signing it as it stands would sign the old armor, dash-escaped
// into the new text. Only blank lines may stand around the block, and after
// it mailwax's tagline and MultiMail's tear line, which such a reply carries.
constexpr std::string_view kTaglineStart = "~~~ Mailwax ";
constexpr std::string_view kMultiMailTearStart = "--- MultiMail/";

struct Surroundings {
  const ArmorBlock* block = nullptr;
  bool only_allowed = true;
  Text<32> head;  // the start of the line being read
  bool line_blank = true;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

void EndSurroundingLine(Surroundings& around) {
  std::string_view head = View(around.head);
  bool allowed =
      around.line_blank || head.starts_with(kTaglineStart) || head.starts_with(kMultiMailTearStart);
  around.only_allowed = around.only_allowed && allowed;
  Clear(around.head);
  around.line_blank = true;
}

bool TakeSurrounding(void* context, const char* bytes, std::size_t size) {
  auto& around = *static_cast<Surroundings*>(context);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') {
      EndSurroundingLine(around);
      continue;
    }
    around.line_blank = around.line_blank && IsBlank(bytes[i]);
    if (!IsBlank(bytes[i]) || around.head.length > 0) (void)AppendChar(around.head, bytes[i]);
  }
  return around.only_allowed;
}

bool IsWhollyOneSignedMessage(std::string_view path) {
  static ArmorSplitter splitter;
  splitter = ArmorSplitter{};
  if (!SplitArmor(path, splitter) || splitter.count != 1 || splitter.overflow) return false;
  const ArmorBlock& block = splitter.blocks[0];
  if (block.kind != ArmorKind::kSigned || !block.closed) return false;
  Surroundings around;
  FileReader reader;
  if (OpenPlainFile(path, reader.file) != PlainOpen::kOpened) return false;
  bool read = ReadPiece(reader, 0, block.begin, {&around, TakeSurrounding});
  // Before the block only blank lines: a tagline or tear line there is text.
  bool before_blank = around.only_allowed && around.head.length == 0;
  bool after = read && ReadPiece(reader, block.end, kToTheEnd, {&around, TakeSurrounding});
  CloseAfterReading(reader.file);
  EndSurroundingLine(around);
  return before_blank && after && around.only_allowed;
}

// The signing key's primary key and subkeys, as the key IDs a signature
// names (the last 16 digits of a fingerprint).
bool IsSigningKeys(const Job& job, std::string_view key_id) {
  static KeyListing listing;
  listing = KeyListing{};
  if (key_id.size() != 16 || !ListFirstKey(job, job.user_id, true, listing) || listing.count == 0) {
    return false;
  }
  return EndsAnyFingerprint(listing.keys[0], key_id);
}

// The old message's text, as gpg gives it back, into a private file beside
// the output: `fresh` names it when the message is the signing key's own.
bool TakeOwnSignedText(const Job& job, const SignedText& text, SignedText& fresh) {
  if (!IsWhollyOneSignedMessage(View(text.path))) return false;
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--output", "-", "--decrypt", "--", CString(text.path)});
  TriedOutput output;
  GpgRun run;
  if (!RunWithTries(job, gpg, kNoOutputLimit, output, run)) return false;
  bool own = run.written && IsSigningKeys(job, View(run.signature.key_id));
  bool kept = CloseByteFile(output.file);
  if (!own || !kept) {
    WipeCopy(View(output.name));
    return false;
  }
  ReportRows("pgp: ", "     ",
             {"the reply is one message signed by your key: its text is signed afresh, "
              "without the old armor"});
  fresh.path = output.name;
  fresh.copied = true;
  return true;
}

// The signing key, then the text to read; a name may begin with a dash.
void FinishCommand(GpgCommand& gpg, const Job& job, const SignedText& text) {
  AddLocalUser(gpg, job);
  AddArguments(gpg, {"--output", "-", "--", CString(text.path)});
}

void StartEncryption(GpgCommand& gpg, const Text<kTextMax>& name) {
  AddArguments(gpg, {"--armor", "--sign", "--encrypt", "--set-filename", CString(name)});
}

// gpg is handed each key by its fingerprint, so that it picks none of
// several in silence.
int EncryptForKeys(const Job& job, const EncryptKeys& keys, const Text<kTextMax>& name,
                   const SignedText& text) {
  GpgCommand gpg;
  StartCommand(gpg, job);
  StartEncryption(gpg, name);
  for (std::size_t i = 0; i < keys.count; ++i) {
    AddArguments(gpg, {"--recipient", CString(keys.listed[i]->fingerprint)});
  }
  const ListedKey* own = keys.own_key;
  if (own != nullptr && own->fingerprint.length > 0) {
    AddArguments(gpg, {"--encrypt-to", CString(own->fingerprint)});
  }
  FinishCommand(gpg, job, text);
  return RunIntoOutput(job, gpg, FileCreate::kShared);
}

// The same run with the names as the user gave them and the sender's user
// ID for encrypt to self, to go beside the listing of those names. It asks
// nothing: no question about a key, and a pass phrase only from the agent's
// cache; where it would have to ask, it fails.
void StartForNames(GpgCommand& gpg, const Job& job, const RecipientList& names,
                   const Text<kTextMax>& name, const SignedText& text) {
  StartQuery(gpg, job);
  AddArguments(gpg, {"--batch", "--yes", "--pinentry-mode", "error"});
  StartEncryption(gpg, name);
  for (std::size_t i = 0; i < names.count; ++i) {
    AddArguments(gpg, {"--recipient", CString(names.names[i])});
  }
  AddArguments(gpg, {"--encrypt-to", job.user_id.bytes});
  FinishCommand(gpg, job, text);
}

static_assert(kConsideredMax >= 2 * (kRecipientsMax + 1) && kSessionKeysMax >= kRecipientsMax + 1,
              "a run for as many names as the front takes can stand for the run for their keys");

// The run for the names stands for the run for the keys chosen from the
// listing only where it ended well and said nothing, gpg considered no key
// but those, and its output is encrypted to exactly them: gpg took no other
// key for a name (one that came into the ring after the listing), nor
// another's key that gives the sender's name for encrypt to self.
bool StandsForChosenKeys(const ApartRun& apart, const EncryptKeys& keys) {
  const GpgRun& run = apart.run;
  if (!run.end.started || !run.end.exited || run.end.exit_code != 0 || apart.said || !run.written ||
      !run.judgement.keep_output) {
    return false;
  }
  const ListedKey* chosen[kRecipientsMax + 1];
  std::size_t count = 0;
  bool own_among = false;
  for (std::size_t i = 0; i < keys.count; ++i) {
    chosen[count++] = keys.listed[i];
    own_among = own_among || keys.listed[i] == keys.own_key;
  }
  if (keys.own_key != nullptr && !own_among) chosen[count++] = keys.own_key;
  return ConsideredOnly(apart.status, chosen, count) &&
         IsEncryptedToExactly(apart.recipients, chosen, count);
}

// The listing and a run for the names at once, the run's output kept where
// it stands for the run for the keys the listing chose; where it does not,
// it is wiped and the keys chosen are run for, as without it. Nothing is
// encrypted where a name means no key or several.
int EncryptForNames(const Job& job, const RecipientList& names, const Text<kTextMax>& name,
                    const SignedText& text) {
  static NamedListing listing;
  static EncryptKeys keys;
  // No user ID: the sender's key is gpg's default, which no name gives.
  if (job.user_id.length == 0) {
    if (!FindEncryptKeys(job, names, listing, keys)) return kExitFailed;
    return EncryptForKeys(job, keys, name, text);
  }
  StartNamedListing(job, names, listing);
  static ApartRun apart;
  apart = ApartRun{};
  GpgCommand gpg;
  StartForNames(gpg, job, names, name, text);
  if (!RunBesideListing(job, listing.command, listing.keys, listing.end, gpg, apart)) {
    return kExitFailed;
  }
  const bool taken = TakeEncryptKeys(job, names, listing, keys);
  if (taken && StandsForChosenKeys(apart, keys)) {
    return FinishOutput(job, apart.output, apart.run, FileCreate::kShared);
  }
  CloseDiscarded(apart.output.file.handle);
  WipeCopy(View(apart.output.name));
  if (!taken) return kExitFailed;
  // Ctrl-C while the runs went on: nothing more runs.
  if (apart.run.end.started && !apart.run.end.exited) {
    return ReportOutcome(Outcome::kInterrupted, job);
  }
  return EncryptForKeys(job, keys, name, text);
}

}  // namespace

int SignText(const PgpCommand& command) {
  Job job;
  SignedText text;
  if (!PrepareSigning(job, command, text)) return kExitFailed;
  SignedText fresh;
  if (TakeOwnSignedText(job, text, fresh)) {
    DropCopy(text);
    text = fresh;
  }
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
  const std::string_view input = View(job.input);
  AssignPart(name, job.input, input.size() - TakeFileName(input).size());
  static RecipientList names;
  const int result =
      TakeRecipientNames(job, names) ? EncryptForNames(job, names, name, text) : kExitFailed;
  DropCopy(text);
  // The plain text goes only once its armored form is durably in place; an
  // output named as the input has already replaced it.
  if (result == kExitDone && View(job.input) != View(job.output) && !WipeFile(View(job.input))) {
    return ReportFailure("encrypted, but could not wipe ", View(job.input));
  }
  return result;
}

}  // namespace mw::pgp
