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

// What each block came to, for the summary at the end.
struct BlockVerdict {
  bool taken = false;   // gpg ran on it
  bool is_key = false;  // a public key, listed
  Outcome outcome = Outcome::kGpgFailed;
  Text<kTextMax> signer;
};

// What the blocks' outputs add up to: the output, in the order of the blocks.
struct JoinedOutput {
  JoinedFile joined;
  Text<kTextMax> temporary;
  bool marked = false;  // each block's text is headed by a line naming it
};

BlockVerdict g_verdicts[kMaxArmorBlocks];

// A verdict in a few words: the summary's lines on the terminal name the
// signer (in gpg's UTF-8); the marks in the output, a CP437 text, do not.
void DescribeVerdict(const BlockVerdict& verdict, bool with_signer, Text<kTextMax>& text) {
  struct Words {
    Outcome outcome;
    std::string_view summary;  // the signer follows where it ends in "from "
    std::string_view mark;
  };
  static constexpr Words kWords[] = {
      {Outcome::kGoodSignature, "good signature from ", "good signature"},
      {Outcome::kBadSignature, "BAD signature from ", "NO good signature: a BAD one"},
      {Outcome::kUnsigned, "NO signature", "NO good signature: none"},
      {Outcome::kUncheckedSignature, "signature NOT checked: the signer's key is not in your ring",
       "NO good signature: not checked"},
      {Outcome::kExpiredSignature, "good but EXPIRED signature from ",
       "NO good signature: an expired one"},
      {Outcome::kExpiredKeySignature, "good signature by an EXPIRED key, from ",
       "NO good signature: by an expired key"},
      {Outcome::kRevokedKeySignature, "signature by a REVOKED key, from ",
       "NO good signature: by a revoked key"},
  };
  Clear(text);
  if (verdict.is_key) {
    Assign(text, "a public key (add it with Get a Public Key)");
    return;
  }
  for (const Words& entry : kWords) {
    if (entry.outcome != verdict.outcome) continue;
    if (!with_signer) {
      Assign(text, entry.mark);
      return;
    }
    Assign(text, entry.summary);
    if (entry.summary.ends_with("from ")) Append(text, View(verdict.signer));
    return;
  }
  Assign(text, verdict.taken ? "not read: see above" : "not reached");
}

// "block 2 of 3, line 14: " and the verdict.
void DescribeBlock(const ArmorSplitter& splitter, std::size_t index, bool with_signer,
                   Text<kTextMax>& line) {
  NameBlock(splitter, index, line);
  Append(line, ": ");
  Text<kTextMax> verdict;
  DescribeVerdict(g_verdicts[index], with_signer, verdict);
  Append(line, View(verdict));
}

// Where a text holds several blocks, the output says where each one's text
// starts, and after it what its signature came to, so that an unsigned or
// forged part cannot pass for part of a signed one.
void StartBlockText(JoinedOutput& joined, const ArmorSplitter& splitter, std::size_t index) {
  JoinedFile& file = joined.joined;
  if (file.last != '\n') AppendBytes(file, "\r\n");
  if (!joined.marked) return;
  Text<kTextMax> name;
  NameBlock(splitter, index, name);
  const std::string_view pieces[] = {"----- pgp: ", View(name), " -----\r\n"};
  for (std::string_view piece : pieces) AppendBytes(file, piece);
}

void EndBlockText(JoinedOutput& joined, std::size_t index) {
  JoinedFile& file = joined.joined;
  if (file.last != '\n') AppendBytes(file, "\r\n");
  if (!joined.marked) return;
  Text<kTextMax> verdict;
  DescribeVerdict(g_verdicts[index], false, verdict);
  Text<32> number;
  AppendDecimal(number, index + 1);
  const std::string_view pieces[] = {"----- pgp: end of block ", View(number), ": ", View(verdict),
                                     " -----\r\n"};
  for (std::string_view piece : pieces) AppendBytes(file, piece);
}

// The last lines of a Verify: one per block, and the lines no block covers,
// so that a BAD block that scrolled away is seen, and a "P.S." after a
// signed block is not taken as signed.
void ReportSummary(const ArmorSplitter& splitter) {
  if (splitter.count >= 2) {
    ReportLine("pgp: summary:");
    for (std::size_t i = 0; i < splitter.count; ++i) {
      Text<kTextMax> line;
      DescribeBlock(splitter, i, true, line);
      ReportLine("pgp:   ", View(line));
    }
  }
  if (splitter.outside_lines == 0) return;
  Text<kTextMax> line;
  AppendDecimal(line, splitter.outside_lines);
  Append(line, splitter.outside_lines == 1 ? " line stands" : " lines stand");
  Append(line, " outside every PGP block (the first at line ");
  AppendDecimal(line, splitter.first_outside_line);
  Append(line, "): no signature covers them");
  ReportLine("pgp: ", View(line));
}

// A mark is one of the front's lines: a text and its frame. The blocks'
// texts leave room for the marks after them, so that the joined output,
// marks and all, stays within what one decryption may write.
constexpr std::size_t kMarkMax = kTextMax + 64;
static_assert(sizeof("\r\n----- pgp: end of block : -----\r\n") + 20 < kMarkMax - kTextMax,
              "the end mark's frame and number fit beside its verdict");
constexpr std::size_t kMarksRoom = 2 * kMarkMax;  // a block's end mark, the next one's start

std::uint64_t AllowBlockText(const JoinedFile& file) {
  const std::uint64_t taken = file.size + kMarksRoom;
  return taken < kDecryptedMax ? kDecryptedMax - taken : 0;
}

// One message or signed message: gpg writes its text straight into the
// joined output, once; a run that is not kept is cut off again (overwritten,
// then cut), its mark with it.
int DecryptBlock(const Job& job, const char* path, JoinedOutput& joined,
                 const ArmorSplitter& splitter, std::size_t index) {
  GpgCommand gpg;
  StartCommand(gpg, job);
  AddArguments(gpg, {"--max-output", kGpgOutputLimit, "--output", "-", "--decrypt", "--", path});
  JoinedFile& file = joined.joined;
  const JoinedFile before = file;
  StartBlockText(joined, splitter, index);
  GpgRun run;
  RunIntoFileWithTries(job, gpg, file.file, file.size, AllowBlockText(file), run);
  g_verdicts[index].taken = run.end.started;
  g_verdicts[index].outcome = run.judgement.outcome;
  g_verdicts[index].signer = run.signer;
  int result = kExitFailed;
  if (!KeepRun(job, run, result)) {
    file.failed = !CutFile(file.file, before.size) || file.failed;
    file.size = before.size;
    file.last = before.last;
    return result;
  }
  file.size += run.added;
  if (run.added > 0) file.last = run.last;
  file.any = file.any || run.added > 0;
  EndBlockText(joined, index);
  return ReportOutcome(run.judgement.outcome, job);
}

// False when FILE could not be read on; `done` turns false on any failure.
// The block's copy holds nothing FILE does not hold, and FILE stays: it is
// removed, not wiped.
bool TakeBlock(const Job& job, const ArmorSplitter& splitter, std::size_t index, FileReader& reader,
               JoinedOutput& joined, bool& done) {
  const ArmorBlock& block = splitter.blocks[index];
  Text<kTextMax> copy;
  if (!CopyBlock(reader, block, View(job.output), copy)) {
    done = false;
    ReportFailure("cannot copy a block of ", View(job.input));
    return false;
  }
  g_verdicts[index].is_key = block.kind == ArmorKind::kPublicKey;
  const int result = block.kind == ArmorKind::kPublicKey
                         ? ShowKeys(job, CString(copy))
                         : DecryptBlock(job, CString(copy), joined, splitter, index);
  (void)DeleteFile(View(copy));  // FILE holds it still
  done = result == kExitDone && done;
  return true;
}

// gpg decrypts `path` into a temporary beside the output, which is renamed
// into its place if kept.
int DecryptInto(const Job& job, const char* path) {
  GpgCommand gpg;
  StartCommand(gpg, job);
  AddArguments(gpg, {"--max-output", kGpgOutputLimit, "--output", "-", "--decrypt", "--", path});
  return RunIntoOutput(job, gpg, FileCreate::kPrivate, kDecryptedMax);
}

// The one block copied out of FILE for gpg.
int DecryptPart(const Job& job, const ArmorBlock& block) {
  FileReader reader;
  if (!OpenFileForReading(View(job.input), reader.file)) {
    return ReportFailure("cannot read ", View(job.input));
  }
  Text<kTextMax> copy;
  const bool copied = CopyBlock(reader, block, View(job.output), copy);
  CloseAfterReading(reader.file);
  if (!copied) return ReportFailure("cannot copy a block of ", View(job.input));
  const int result = DecryptInto(job, CString(copy));
  (void)DeleteFile(View(copy));  // as in TakeBlock
  return result;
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
  const int result = DecryptPart(job, block);
  if (CaughtSignal() == 0) ReportSummary(splitter);
  return result;
}

// Each block on its own, as PGP took them one after the other; the output
// gets every block output that was kept, and exists only if one was. The
// blocks share one allowance: past it, no block is taken on and nothing is
// written, as of a single message.
int DecryptBlocks(const Job& job, const ArmorSplitter& splitter) {
  JoinedOutput joined;
  if (!CreateTemporaryBeside(View(job.output), joined.joined.file, joined.temporary)) {
    return ReportFailure("cannot create a file beside ", View(job.output));
  }
  joined.marked = splitter.count >= 2;
  for (BlockVerdict& verdict : g_verdicts) verdict = BlockVerdict{};
  FileReader reader;
  bool done = OpenFileForReading(View(job.input), reader.file);
  if (!done) ReportFailure("cannot read ", View(job.input));
  // A failed block does not keep the later ones from their turn; one past
  // the allowance ends the run.
  bool readable = done;
  bool too_large = false;
  for (std::size_t i = 0; readable && !too_large && CaughtSignal() == 0 && i < splitter.count;
       ++i) {
    ReportBlock(splitter, i);
    readable = TakeBlock(job, splitter, i, reader, joined, done);
    too_large = g_verdicts[i].outcome == Outcome::kTooLarge;
  }
  if (CaughtSignal() == 0) ReportSummary(splitter);
  if (reader.file.native >= 0) CloseAfterReading(reader.file);
  done = ReportOverflow(splitter) && done;
  JoinedFile& file = joined.joined;
  const bool keep = file.any && !too_large;
  if (!PlaceOutput(job, file.file, View(joined.temporary), keep, file.failed)) return kExitFailed;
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
