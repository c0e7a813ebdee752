// FILE alone: each armored block decrypted or its signature verified, the
// kept outputs joined into FILE without its extension.
#include "pgp/file_pieces.h"
#include "pgp/gpg_run.h"
#include "pgp/pgp_forms.h"

namespace mw::pgp {
namespace {

// PGP offered to add a key handed to it as a message; here the key is shown
// and the user pointed to the command that adds it. A key is no failure.
int ShowKeys(const Job& job, const char* path) {
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--show-keys", "--", path});
  if (!ReportStart(RunGpg(job, gpg, nullptr))) return kExitFailed;
  ReportLine("pgp: this is a public key, not a message: add it with Get a Public Key");
  return kExitDone;
}

// What the blocks' outputs add up to: the output, in the order of the blocks.
struct JoinedOutput {
  JoinedFile joined;
  Text<kTextMax> temporary;
};

// One message or signed message: its output beside the joined one first,
// since a failed run's output must not reach the joined output.
int DecryptBlock(const Job& job, const char* path, JoinedOutput& joined) {
  GpgCommand gpg;
  StartCommand(gpg, job);
  AddArguments(gpg, {"--max-output", kGpgOutputLimit, "--output", "-", "--decrypt", "--", path});
  TriedOutput output;
  GpgRun run;
  if (!RunWithTries(job, gpg, output, run)) return kExitFailed;
  const bool closed = CloseFile(output.file);
  int result = kExitFailed;
  if (KeepRun(job, run, result) && closed) {
    AppendFile(joined.joined, View(output.name));
    result = ReportOutcome(run.judgement.outcome, job);
  }
  WipeFile(View(output.name));
  return closed ? result : ReportFailure("cannot write ", View(job.output));
}

// False when FILE could not be read on; `done` turns false on any failure.
// The block's copy holds nothing FILE does not hold, and FILE stays: it is
// removed, not wiped.
bool TakeBlock(const Job& job, const ArmorBlock& block, FileReader& reader, JoinedOutput& joined,
               bool& done) {
  Text<kTextMax> copy;
  if (!CopyBlock(reader, block, View(job.output), copy)) {
    done = false;
    ReportFailure("cannot copy a block of ", View(job.input));
    return false;
  }
  const int result = block.kind == ArmorKind::kPublicKey ? ShowKeys(job, CString(copy))
                                                         : DecryptBlock(job, CString(copy), joined);
  DeleteFile(View(copy));
  done = result == kExitDone && done;
  return true;
}

// gpg decrypts `path` into a temporary beside the output, which is renamed
// into its place if kept.
int DecryptInto(const Job& job, const char* path) {
  GpgCommand gpg;
  StartCommand(gpg, job);
  AddArguments(gpg, {"--max-output", kGpgOutputLimit, "--output", "-", "--decrypt", "--", path});
  return RunIntoOutput(job, gpg, FileCreate::kPrivate);
}

// One message alone in FILE: its output is renamed into place rather than
// joined. When the message is all of FILE, gpg reads FILE itself.
bool IsSingleMessage(const ArmorSplitter& splitter) {
  return splitter.count == 1 && !splitter.overflow &&
         splitter.blocks[0].kind != ArmorKind::kPublicKey;
}

int DecryptSingle(const Job& job, const ArmorSplitter& splitter) {
  const ArmorBlock& block = splitter.blocks[0];
  if (block.begin == 0 && block.end == splitter.offset) return DecryptInto(job, CString(job.input));
  FileReader reader;
  if (!OpenFileForReading(View(job.input), reader.file)) {
    return ReportFailure("cannot read ", View(job.input));
  }
  Text<kTextMax> copy;
  const bool copied = CopyBlock(reader, block, View(job.output), copy);
  CloseFile(reader.file);
  if (!copied) return ReportFailure("cannot copy a block of ", View(job.input));
  const int result = DecryptInto(job, CString(copy));
  DeleteFile(View(copy));  // as in TakeBlock
  return result;
}

// Each block on its own, as PGP took them one after the other; the output
// gets every block output that was kept, and exists only if one was.
int DecryptBlocks(const Job& job, const ArmorSplitter& splitter) {
  JoinedOutput joined;
  if (!CreateTemporaryBeside(View(job.output), joined.joined.file, joined.temporary)) {
    return ReportFailure("cannot create a file beside ", View(job.output));
  }
  FileReader reader;
  bool done = OpenFileForReading(View(job.input), reader.file);
  if (!done) ReportFailure("cannot read ", View(job.input));
  // A failed block does not keep the later ones from their turn.
  bool readable = done;
  for (std::size_t i = 0; readable && CaughtSignal() == 0 && i < splitter.count; ++i) {
    ReportBlock(splitter, i);
    readable = TakeBlock(job, splitter.blocks[i], reader, joined, done);
  }
  if (reader.file.native >= 0) CloseFile(reader.file);
  done = ReportOverflow(splitter) && done;
  JoinedFile& file = joined.joined;
  // On the disk before it takes the old one's place, as every output.
  const bool synced = !file.any || file.failed || SyncFile(file.file);
  file.failed = !CloseFile(file.file) || !synced || file.failed;
  if (!file.any || file.failed) {
    WipeFile(View(joined.temporary));
    if (file.failed) return ReportFailure("cannot write ", View(job.output));
    return done ? kExitDone : kExitFailed;
  }
  if (!RenameFile(View(joined.temporary), View(job.output))) {
    WipeFile(View(joined.temporary));
    return ReportFailure("cannot put the output in place (something is in its way): ",
                         View(job.output));
  }
  return done ? kExitDone : kExitFailed;
}

}  // namespace

int DecryptOrVerify(const PgpCommand& command) {
  Job job;
  if (!PrepareJob(job, command, true) || !TakeOutputName(job, OutputKind::kPlain)) {
    return kExitFailed;
  }
  static ArmorSplitter splitter;
  if (!SplitArmor(View(job.input), splitter)) return ReportFailure("cannot read ", View(job.input));
  // Nothing armored is binary PGP data, or no PGP at all, which gpg tells.
  if (splitter.count == 0) return DecryptInto(job, CString(job.input));
  if (IsSingleMessage(splitter)) return DecryptSingle(job, splitter);
  return DecryptBlocks(job, splitter);
}

}  // namespace mw::pgp
