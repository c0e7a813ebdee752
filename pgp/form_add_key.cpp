// -ka: the keys of FILE added to the key ring, each key block on its own.
// Every key gpg takes is named by its fingerprint and user IDs, with its
// validity; another key of the ring that gives one of its addresses is
// warned of, since anyone can make a key in anyone's name. When gpg adds
// nothing, the line says why.
#include <cstdint>

#include "pgp/file_pieces.h"
#include "pgp/gpg_run.h"
#include "pgp/key_listing.h"
#include "pgp/pgp_forms.h"

namespace mw::pgp {
namespace {

// The keys of the block as gpg lists them without adding them, and the
// ring's keys around one of them once added; static, for their size.
KeyListing g_shown;
KeyListing g_ring;

// What one key block, or a whole FILE, is called in the lines.
void NameSource(const Job& job, std::uint64_t line, Text<kTextMax>& what) {
  if (line == 0) {
    CopyText(what, job.input);
    return;
  }
  char digits[kDecimalMax];
  AssignLiteral(what, "the key block at line ");
  AppendHead(what, FormatDecimal(line, digits));  // never cut: a number after 22 bytes
}

// gpg imports a secret key as readily as a public one; Get a Public Key must
// never add a second secret "Alice" to the ring, whatever the armor says.
// True when the block is refused (or could not be listed).
bool RefuseSecretKeys(const Job& job, const char* path, std::uint64_t line) {
  g_shown = KeyListing{};
  if (!ListKeysIn(job, path, g_shown)) return true;
  if (!g_shown.secret) return false;
  Text<kTextMax> what;
  NameSource(job, line, what);
  ReportRows("pgp: ", "pgp: ",
             {View(what),
              " holds a secret key, which is not added: Get a Public Key adds public keys only"});
  return true;
}

bool ImportKeys(const Job& job, const char* path, GpgStatus& status) {
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--import", "--", path});
  return ReportStart(RunGpg(job, gpg, &status));
}

const ListedKey* FindKey(const KeyListing& listing, std::string_view fingerprint) {
  for (std::size_t i = 0; i < listing.count; ++i) {
    if (View(listing.keys[i].fingerprint) == fingerprint) return &listing.keys[i];
  }
  return nullptr;
}

// The names that find a user ID's other keys: its address in angle
// brackets (gpg's exact address search), or the whole ID exactly. False when
// it does not fit: a name cut short would find no key, or another's.
[[nodiscard]] bool MakeSearchName(std::string_view user_id, Text<kTextMax>& name) {
  const std::string_view address = MailAddress(user_id);
  if (address.empty()) {
    AssignLiteral(name, "=");
    return Append(name, user_id);
  }
  AssignLiteral(name, "<");
  return Append(name, address) && AppendChar(name, '>');
}

// The key and every key of the ring that gives one of its user IDs'
// addresses, or one of its user IDs where it has no address.
bool ListAround(const Job& job, const ListedKey& key) {
  static Text<kTextMax> names[kListedUserIdsMax];
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(
      gpg, {"--batch", "--quiet", "--with-colons", "--list-keys", "--", CString(key.fingerprint)});
  for (std::size_t i = 0; i < key.user_id_count; ++i) {
    if (MakeSearchName(View(key.user_ids[i]), names[i])) AddArgument(gpg, CString(names[i]));
  }
  g_ring = KeyListing{};
  return ListKeysWith(job, gpg, g_ring);
}

bool ShareUserId(std::string_view a, std::string_view b) {
  const std::string_view address = MailAddress(a);
  return address.empty() ? a == b : SameAddress(address, MailAddress(b));
}

void ReportValidity(const ListedKey& key) {
  if (IsValidated(key)) {
    ReportLine("pgp:   validated");
  } else if (key.validity == 'r') {
    ReportLine("pgp:   REVOKED by its owner: encrypt to it no more");
  } else if (key.validity == 'e') {
    ReportLine("pgp:   EXPIRED");
  } else {
    ReportLine("pgp:   NOT validated: compare the fingerprint with its owner by another way,");
    ReportLine("pgp:   then run: gpg --lsign-key ", View(key.fingerprint));
  }
}

// One warning for each other key that gives one of this key's names.
void ReportNamesakes(const ListedKey& key) {
  for (std::size_t i = 0; i < g_ring.count; ++i) {
    const ListedKey& other = g_ring.keys[i];
    if (View(other.fingerprint) == View(key.fingerprint)) continue;
    std::string_view shared;
    for (std::size_t u = 0; shared.empty() && u < key.user_id_count; ++u) {
      for (std::size_t v = 0; shared.empty() && v < other.user_id_count; ++v) {
        if (ShareUserId(View(key.user_ids[u]), View(other.user_ids[v]))) {
          const std::string_view address = MailAddress(View(key.user_ids[u]));
          shared = address.empty() ? View(key.user_ids[u]) : address;
        }
      }
    }
    if (shared.empty()) continue;
    ReportRows("pgp: ", "pgp:   ", {"WARNING: another key in your ring already has ", shared, ":"});
    ReportLine("pgp:   ", View(other.fingerprint),
               IsValidated(other) ? " (validated)" : " (NOT validated)");
    ReportLine("pgp:   compare fingerprints before you validate this one");
  }
}

// What IMPORT_OK said was new of a key: the line that names it, and the
// parts that came, where it was known before.
void DescribeImport(std::uint32_t reasons, std::string_view& what, Text<kTextMax>& parts) {
  constexpr std::uint32_t kNewKey = 1;
  Clear(parts);
  if ((reasons & kNewKey) != 0) {
    what = "added key ";
    return;
  }
  if (reasons == 0) {
    what = "already there, unchanged: ";
    return;
  }
  struct Part {
    std::uint32_t bit;
    std::string_view words;
  };
  static constexpr Part kParts[] = {{2, "user IDs"}, {4, "signatures"}, {8, "subkeys"}};
  what = "updated key ";
  // The table's words, which fit.
  AssignLiteral(parts, "new: ");
  for (const Part& part : kParts) {
    if ((reasons & part.bit) == 0) continue;
    if (parts.length > 5) AppendHead(parts, ", ");
    AppendHead(parts, part.words);
  }
}

void ReportImported(const Job& job, const KeyImported& imported) {
  std::string_view what;
  Text<kTextMax> parts;
  DescribeImport(imported.reasons, what, parts);
  ReportLine("pgp: ", what, View(imported.fingerprint));
  if (parts.length > 0) ReportLine("pgp:   ", View(parts));
  const ListedKey* shown = FindKey(g_shown, View(imported.fingerprint));
  if (shown == nullptr || !ListAround(job, *shown)) return;
  const ListedKey* key = FindKey(g_ring, View(imported.fingerprint));
  if (key == nullptr) return;
  for (std::size_t i = 0; i < key->user_id_count; ++i) {
    ReportRows("pgp:   ", "pgp:     ", {View(key->user_ids[i])});
  }
  if (key->more_user_ids) ReportLine("pgp:   and more user IDs");
  ReportValidity(*key);
  ReportNamesakes(*key);
}

// gpg took no key: the line says why, from its counts and, where they do not
// tell, from the packets of the block.
void ReportNothingAdded(const Job& job, const char* path, const GpgStatus& status,
                        std::uint64_t line) {
  Text<kTextMax> what;
  NameSource(job, line, what);
  if (CountOf(status, ImportCount::kSkippedPgp2) > 0) {
    ReportLine("pgp: nothing was added from ", View(what), ":");
    ReportLine("pgp:   it holds a PGP 2.x key (version 3), which GnuPG 2 cannot take. Ask its");
    ReportLine("pgp:   owner for a newer key; gpg1 (Debian's gnupg1) still reads old ones, but");
    ReportLine("pgp:   their MD5 signatures can be forged.");
    return;
  }
  if (CountOf(status, ImportCount::kWithoutUserId) > 0) {
    ReportLine("pgp: nothing was added from ", View(what), ":");
    PacketFacts facts;
    if (ListPackets(job, path, facts) && facts.md5_certification) {
      ReportLine("pgp:   its user ID is bound with MD5, which gpg refuses as forgeable. Ask its");
      ReportLine("pgp:   owner for a key made by a newer program.");
      return;
    }
    ReportLine("pgp:   it holds a key with no user ID that gpg accepts (no valid");
    ReportLine("pgp:   self-signature).");
    return;
  }
  ReportLine("pgp: no key could be added from ", View(what));
}

// True when gpg took a key; every key it took is named.
bool AddKeysIn(const Job& job, const char* path, std::uint64_t line) {
  GpgStatus status;
  if (!ImportKeys(job, path, status)) return false;
  for (std::size_t i = 0; i < status.import_count && i < kImportsMax; ++i) {
    ReportImported(job, status.imports[i]);
  }
  if (status.import_count > 0) return true;
  ReportNothingAdded(job, path, status, line);
  return false;
}

// A key block among other blocks: gpg --import of the whole file loses
// every key once one block has no END line, so each goes on its own.
bool ImportKeyBlock(const Job& job, const ArmorBlock& block, FileReader& reader) {
  Text<kTextMax> copy;
  if (!CopyBlock(reader, block, View(job.input), copy)) {
    ReportFailure("cannot copy a block of ", View(job.input));
    return false;
  }
  const bool added = !RefuseSecretKeys(job, CString(copy), block.line) &&
                     AddKeysIn(job, CString(copy), block.line);
  WipeCopy(View(copy));
  return added;
}

int AddKeyBlocks(const Job& job, const ArmorSplitter& splitter) {
  FileReader reader;
  if (!OpenFileForReading(View(job.input), reader.file)) {
    return ReportFailure("cannot read ", View(job.input));
  }
  bool done = true;
  for (std::size_t i = 0; CaughtSignal() == 0 && i < splitter.count; ++i) {
    if (splitter.blocks[i].kind != ArmorKind::kKey) continue;
    done = ImportKeyBlock(job, splitter.blocks[i], reader) && done;
  }
  CloseAfterReading(reader.file);
  done = ReportOverflow(splitter) && done;
  return done ? kExitDone : kExitFailed;
}

bool HoldsKeyBlock(const ArmorSplitter& splitter) {
  for (std::size_t i = 0; i < splitter.count; ++i) {
    if (splitter.blocks[i].kind == ArmorKind::kKey) return true;
  }
  return false;
}

}  // namespace

int AddKeys(const PgpCommand& command) {
  Job job;
  if (!PrepareJob(job, command, true)) return kExitFailed;
  static ArmorSplitter splitter;
  if (!SplitArmor(View(job.input), splitter)) return ReportFailure("cannot read ", View(job.input));
  if (HoldsKeyBlock(splitter)) return AddKeyBlocks(job, splitter);
  // No armored key: a binary key file, or nothing gpg can take.
  if (RefuseSecretKeys(job, CString(job.input), 0)) return kExitFailed;
  return AddKeysIn(job, CString(job.input), 0) ? kExitDone : kExitFailed;
}

}  // namespace mw::pgp
