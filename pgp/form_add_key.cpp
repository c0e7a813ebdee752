// -ka: the keys of FILE added to the key ring, each key block on its own.
#include <cstdint>

#include "pgp/file_pieces.h"
#include "pgp/gpg_run.h"
#include "pgp/pgp_forms.h"

namespace mw::pgp {
namespace {

// gpg's count of the keys it processed, added or already known.
std::uint32_t ImportKeys(const Job& job, const char* path) {
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--import", "--", path});
  GpgStatus status;
  if (!ReportStart(RunGpg(job, gpg, &status))) return 0;
  return status.key_count;
}

// gpg imports a secret key as readily as a public one; Get a Public Key must
// never add a second secret "Alice" to the ring, whatever the armor says.
bool RefuseSecretKeys(const Job& job, const char* path, std::uint64_t line) {
  KeyListReader reader;
  if (!ListKeysIn(job, path, reader)) return true;
  if (!reader.secret) return false;
  Text<kTextMax> what;
  if (line > 0) {
    Assign(what, "the key block at line ");
    AppendDecimal(what, line);
  } else {
    Assign(what, View(job.input));
  }
  ReportLine("pgp: ", View(what),
             " holds a secret key, which is not added: Get a Public Key adds public keys only");
  return true;
}

// A key block among other blocks: gpg --import of the whole file loses
// every key once one block has no END line, so each goes on its own.
bool ImportKeyBlock(const Job& job, const ArmorBlock& block, FileReader& reader) {
  Text<kTextMax> copy;
  if (!CopyBlock(reader, block, View(job.input), copy)) {
    ReportFailure("cannot copy a block of ", View(job.input));
    return false;
  }
  if (RefuseSecretKeys(job, CString(copy), block.line)) {
    WipeCopy(View(copy));
    return false;
  }
  const std::uint32_t keys = ImportKeys(job, CString(copy));
  WipeCopy(View(copy));
  if (keys > 0) return true;
  Text<64> line;
  Assign(line, "no key could be added from the key block at line ");
  AppendDecimal(line, block.line);
  ReportFailure(View(line));
  return false;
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
  const std::uint32_t keys = ImportKeys(job, CString(job.input));
  return ReportOutcome(keys > 0 ? Outcome::kDone : Outcome::kNoKeysFound, job);
}

}  // namespace mw::pgp
