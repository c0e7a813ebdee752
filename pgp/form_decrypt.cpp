// FILE alone: each armored block decrypted or its signature verified, the
// kept outputs joined into FILE without its extension.
#include "config/working_names.h"
#include "pgp/file_pieces.h"
#include "pgp/gpg_run.h"
#include "pgp/pgp_forms.h"
#include "pgp/verdicts.h"
#include "platform/process.h"

namespace mw::pgp {
namespace {

BlockVerdict g_verdicts[kMaxArmorBlocks];

// The block's keys, and the ring's among them; static, for their size.
KeyListing g_block_keys;
KeyListing g_ring_keys;

template <std::size_t N>
bool HasText(const Text<N>* texts, std::size_t count, std::string_view text) {
  for (std::size_t i = 0; i < count; ++i) {
    if (View(texts[i]) == text) return true;
  }
  return false;
}

// The ring's copy of a key holds all the block has of it: each subkey and
// user ID, and its revocation or expiry. A block that adds a revocation, a
// new subkey or a renewal is no key "in the ring already", though its
// fingerprint is there; one listed only in part cannot be told so.
bool HoldsAllOf(const ListedKey& ring, const ListedKey& block) {
  if (block.more_user_ids || block.subkey_count == kListedSubkeysMax) return false;
  if ((block.validity == 'r') != (ring.validity == 'r')) return false;
  if ((block.validity == 'e') != (ring.validity == 'e')) return false;
  for (std::size_t i = 0; i < block.subkey_count; ++i) {
    if (!HasText(ring.subkeys, ring.subkey_count, View(block.subkeys[i]))) return false;
  }
  for (std::size_t i = 0; i < block.user_id_count; ++i) {
    if (!HasText(ring.user_ids, ring.user_id_count, View(block.user_ids[i]))) return false;
  }
  return true;
}

// Every key of the block is in the ring already, whole (see HoldsAllOf;
// others' certifications on it are not compared). False when one could not
// be told.
[[nodiscard]] bool AreAllInRing(const Job& job, const KeyListing& block) {
  if (block.count == 0 || block.overflow) return false;
  g_ring_keys = KeyListing{};
  if (!ListRingKeysApart(job, block, g_ring_keys)) return false;
  for (std::size_t i = 0; i < block.count; ++i) {
    const std::string_view fingerprint = View(block.keys[i].fingerprint);
    bool found = false;
    for (std::size_t k = 0; !found && k < g_ring_keys.count; ++k) {
      found = !fingerprint.empty() && View(g_ring_keys.keys[k].fingerprint) == fingerprint &&
              HoldsAllOf(g_ring_keys.keys[k], block.keys[i]);
    }
    if (!found) return false;
  }
  return true;
}

[[nodiscard]] BlockKind KindOfKeys(const Job& job, const KeyListing& block) {
  if (block.secret) return BlockKind::kSecretKey;
  return AreAllInRing(job, block) ? BlockKind::kKnownKey : BlockKind::kPublicKey;
}

// PGP offered to add a key handed to it as a message; here the key is shown
// and the user pointed to the command that adds it, where the ring lacks it.
// A key is no failure, but a secret one is said to be secret, whatever its
// armor says.
int ShowKeys(const Job& job, const char* path, BlockVerdict& verdict) {
  KeyListing& listing = g_block_keys;
  listing = KeyListing{};
  if (!ListKeysIn(job, path, listing)) return kExitFailed;
  verdict.kind = KindOfKeys(job, listing);
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--show-keys", "--", path});
  if (!ReportStart(RunGpg(job, gpg, nullptr))) return kExitFailed;
  if (verdict.kind == BlockKind::kSecretKey) {
    ReportLine("pgp: this is a SECRET key, not a message: with it, anyone can sign and");
    ReportLine("pgp: decrypt as its owner. Pass it on to no one (Get a Public Key adds none).");
  } else if (verdict.kind == BlockKind::kKnownKey) {
    ReportLine("pgp: this is a public key, not a message; your key ring has it already");
  } else {
    ReportLine("pgp: this is a public key, not a message: add it with Get a Public Key");
  }
  return kExitDone;
}

// What the blocks' outputs add up to: a head that says what each block came
// to, then the blocks' texts in their order, each between two marks.
struct JoinedOutput {
  JoinedFile joined;
  Text<kTextMax> temporary;
};

// "----- pgp: block 2 of 3, line 14: VERDICT ---": the verdict padded with
// dashes to the longest there is, so that the line's length is known before
// its verdict.
void MakeHeadLine(const ArmorSplitter& splitter, std::size_t index, std::string_view verdict,
                  Text<kTextMax>& line) {
  Text<kTextMax> name;
  NameBlock(splitter, index, name);
  // Never cut, as asserted below.
  AssignHead(line, "----- pgp: ");
  AppendHead(line, View(name));
  AppendHead(line, ": ");
  AppendHead(line, verdict);
  AppendHead(line, ' ');
  const std::size_t longest = LongestMarkVerdict();
  for (std::size_t pad = verdict.size(); pad < longest; ++pad) AppendHead(line, '-');
  AppendHead(line, "--\r\n");
}
static_assert(sizeof("----- pgp: block 32 of 32, line 18446744073709551615: ") + 48 + 8 < kTextMax,
              "a head line holds its block's name and the longest verdict");

// The head stands above all text, so no text can put a verdict of its own
// before it; it is written first with every block not reached, and again
// over itself, the same size, once each block has its verdict.
void WriteHead(JoinedOutput& joined, const ArmorSplitter& splitter, bool again) {
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < splitter.count; ++i) {
    Text<kTextMax> line;
    MakeHeadLine(splitter, i, MarkVerdict(g_verdicts[i]), line);
    if (again) {
      OverwriteJoined(joined.joined, offset, View(line));
    } else {
      AppendBytes(joined.joined, View(line));
    }
    offset += line.length;
  }
}

// Where each block's text starts, and after it what its signature came to,
// so that an unsigned or forged part cannot pass for part of a signed one.
void StartBlockText(JoinedOutput& joined, const ArmorSplitter& splitter, std::size_t index) {
  JoinedFile& file = joined.joined;
  if (file.last != '\n') AppendBytes(file, "\r\n");
  Text<kTextMax> name;
  NameBlock(splitter, index, name);
  const std::string_view pieces[] = {"----- pgp: ", View(name), " -----\r\n"};
  for (std::string_view piece : pieces) AppendBytes(file, piece);
}

void EndBlockText(JoinedOutput& joined, std::size_t index) {
  JoinedFile& file = joined.joined;
  if (file.last != '\n') AppendBytes(file, "\r\n");
  char number[kDecimalMax];
  const std::string_view pieces[] = {"----- pgp: end of block ", FormatDecimal(index + 1, number),
                                     ": ", MarkVerdict(g_verdicts[index]), " -----\r\n"};
  for (std::string_view piece : pieces) AppendBytes(file, piece);
}

// A summary line too long for the screen goes on in rows indented deeper
// than any line's first.
constexpr std::string_view kContinuedRow = "pgp:       ";

// One block's lines in the summary.
void ReportVerdict(std::string_view name, const BlockVerdict& verdict) {
  SummaryText text;
  DescribeSummary(verdict, text);
  ReportRows("pgp:   ", kContinuedRow, {name, ": ", View(text.verdict)});
  for (std::size_t i = 0; i < text.detail_count; ++i)
    ReportRows("pgp:     ", kContinuedRow, {View(text.details[i])});
}

// The notes that the verdicts call for, each once, in their order.
struct Notes {
  bool called[static_cast<unsigned>(SummaryNote::kCount)] = {};
};

void ReportNotes(const Notes& notes) {
  for (unsigned note = 1; note < static_cast<unsigned>(SummaryNote::kCount); ++note) {
    if (!notes.called[note]) continue;
    std::string_view lines[3];
    std::size_t count = 0;
    ListNoteLines(static_cast<SummaryNote>(note), lines, count);
    for (std::size_t i = 0; i < count; ++i) ReportLine("pgp: ", lines[i]);
  }
}

// Under mailwax-mm, MultiMail quoted the letter: it wraps a line of text at
// a word once the next word would reach the width (MakeChain in
// interfac/letterw.cc), and cuts a line with no blank there. A BAD block's
// signed text that shows such a break may be the reader's doing, not a
// forger's.
struct Rewrap {
  std::size_t width = 0;
  bool in_text = false;       // past the headers, before the signature
  bool after_header = false;  // the headers' empty line is next
  std::size_t last = 0;       // the length of the line before, 0 for none
  Text<48> head;              // the start of the line being read
  std::size_t length = 0;
  std::size_t first_word = 0;  // the length of its first word
  bool word_ended = false;
  bool seen = false;
};

void EndRewrapLine(Rewrap& rewrap) {
  std::string_view head = View(rewrap.head);
  if (rewrap.in_text && head.starts_with("-----BEGIN PGP SIGNATURE")) rewrap.in_text = false;
  if (rewrap.in_text) {
    bool cut = rewrap.length >= rewrap.width;
    bool wrapped = rewrap.last > 0 && rewrap.first_word > 0 &&
                   rewrap.last + 1 + rewrap.first_word >= rewrap.width;
    rewrap.seen = rewrap.seen || cut || wrapped;
    rewrap.last = rewrap.length;
  } else if (rewrap.after_header && rewrap.length == 0) {
    rewrap.in_text = true;
    rewrap.after_header = false;
  }
  if (head.starts_with("-----BEGIN PGP SIGNED MESSAGE")) rewrap.after_header = true;
  Clear(rewrap.head);
  rewrap.length = rewrap.first_word = 0;
  rewrap.word_ended = false;
}

bool TakeRewrapBytes(void* context, const char* bytes, std::size_t size) {
  auto& rewrap = *static_cast<Rewrap*>(context);
  for (std::size_t i = 0; i < size; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      EndRewrapLine(rewrap);
      continue;
    }
    if (c == '\r') continue;
    (void)AppendChar(rewrap.head, c);  // a cut head still tells the markers
    ++rewrap.length;
    rewrap.word_ended = rewrap.word_ended || c == ' ' || c == '\t';
    if (!rewrap.word_ended) ++rewrap.first_word;
  }
  return true;
}

// The QuoteWrapCols and text width mailwax-mm passed on; false outside it.
bool ReadQuoteWrap(Text<kTextMax>& cols, std::size_t& width) {
  Text<kTextMax> value;
  if (!ReadEnvironment(kQuoteWrapVariable, cols) || !ReadEnvironment(kQuoteWidthVariable, value)) {
    return false;
  }
  width = 0;
  for (char c : View(value)) {
    if (c < '0' || c > '9' || width > 1000) return false;
    width = width * 10 + static_cast<std::size_t>(c - '0');
  }
  return width > 0;
}

// Whether a BAD block's text shows lines broken where MultiMail rewraps.
bool ShowsRewrap(const Job& job, const ArmorBlock& block, std::size_t width) {
  Rewrap rewrap;
  rewrap.width = width;
  FileReader reader;
  if (OpenPlainFile(View(job.input), reader.file) != PlainOpen::kOpened) return false;
  bool read = ReadPiece(reader, block.begin, block.end, {&rewrap, TakeRewrapBytes});
  CloseAfterReading(reader.file);
  return read && rewrap.seen;
}

void ReportRewrap(const Job& job, const ArmorSplitter& splitter) {
  Text<kTextMax> cols;
  std::size_t width = 0;
  if (!ReadQuoteWrap(cols, width)) return;
  for (std::size_t i = 0; i < splitter.count; ++i) {
    if (g_verdicts[i].outcome != Outcome::kBadSignature) continue;
    if (!ShowsRewrap(job, splitter.blocks[i], width)) continue;
    Text<kTextMax> name;
    NameBlock(splitter, i, name);
    ReportRows("pgp: ", kContinuedRow,
               {View(name), " has lines broken where MultiMail rewraps quoted text (QuoteWrapCols ",
                View(cols), "): its rewrapping may be why the signature is BAD"});
  }
}

// The last lines of a Verify or Decrypt: one per block, and the lines no
// block covers, so that a BAD block that scrolled away is seen, and a
// "P.S." after a signed block is not taken as signed.
void ReportSummary(const ArmorSplitter& splitter) {
  ReportLine("pgp: summary:");
  Notes notes;
  for (std::size_t i = 0; i < splitter.count; ++i) {
    Text<kTextMax> name;
    NameBlock(splitter, i, name);
    ReportVerdict(View(name), g_verdicts[i]);
    notes.called[static_cast<unsigned>(NoteFor(g_verdicts[i]))] = true;
  }
  ReportNotes(notes);
  if (splitter.outside_lines == 0) return;
  char count[kDecimalMax];
  char first[kDecimalMax];
  ReportRows("pgp: ", kContinuedRow,
             {FormatDecimal(splitter.outside_lines, count),
              splitter.outside_lines == 1 ? " line stands" : " lines stand",
              " outside every PGP block (the first at line ",
              FormatDecimal(splitter.first_outside_line, first), "): no signature covers ",
              splitter.outside_lines == 1 ? "it" : "them"});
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

void TakeVerdict(const GpgRun& run, BlockVerdict& verdict) {
  verdict.taken = run.end.started;
  verdict.outcome = run.judgement.outcome;
  verdict.signature = run.signature;
  verdict.unprotected = run.unprotected && run.judgement.keep_output;
}

// What the block's own lines tell: gpg says only "invalid clearsig header",
// on the terminal, of a header added to a signed message's head.
void TakeArmor(const ArmorBlock& block, BlockVerdict& verdict) {
  verdict.unsigned_lines = block.unsigned_lines;
  verdict.first_unsigned_line = block.first_unsigned_line;
  verdict.changed_head_line = block.changed_head_line;
  if (block.changed_head_line > 0 && verdict.outcome == Outcome::kUncheckedOther) {
    verdict.outcome = Outcome::kUncheckedChangedHead;
  }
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
  const std::uint64_t size_before = file.size;
  const char last_before = file.last;
  StartBlockText(joined, splitter, index);
  GpgRun run;
  RunIntoFileWithTries(job, gpg, file.file, file.size, AllowBlockText(file), run);
  TakeVerdict(run, g_verdicts[index]);
  TakeArmor(splitter.blocks[index], g_verdicts[index]);
  int result = kExitFailed;
  if (!KeepRun(job, run, result)) {
    // The run has written out all it gave, the mark before it too.
    if (!CutFile(file.file.handle, size_before)) file.file.failed = true;
    file.size = size_before;
    file.last = last_before;
    return result;
  }
  file.size += run.added;
  if (run.added > 0) file.last = run.last;
  file.any = file.any || run.added > 0;
  EndBlockText(joined, index);
  return ReportOutcome(run.judgement.outcome, job);
}

// A block that is all of FILE is read where it stands.
[[nodiscard]] bool IsAllOfFile(const ArmorSplitter& splitter, const ArmorBlock& block) {
  return !splitter.overflow && block.begin == 0 && block.end == splitter.offset;
}

// False when FILE could not be read on; `done` turns false on any failure.
// The block's copy holds nothing FILE does not hold, and FILE stays: it is
// removed, not wiped.
bool TakeBlock(const Job& job, const ArmorSplitter& splitter, std::size_t index, FileReader& reader,
               JoinedOutput& joined, bool& done) {
  const ArmorBlock& block = splitter.blocks[index];
  Text<kTextMax> copy;
  const bool whole = IsAllOfFile(splitter, block);
  if (whole) {
    copy = job.input;
  } else if (!CopyBlock(reader, block, View(job.output), copy)) {
    done = false;
    ReportFailure("cannot copy a block of ", View(job.input));
    return false;
  }
  BlockVerdict& verdict = g_verdicts[index];
  const int result = block.kind == ArmorKind::kKey
                         ? ShowKeys(job, CString(copy), verdict)
                         : DecryptBlock(job, CString(copy), joined, splitter, index);
  if (block.kind == ArmorKind::kKey) verdict.taken = true;
  if (!whole) (void)DeleteFile(View(copy));  // FILE holds it still
  done = result == kExitDone && done;
  return true;
}

// Nothing armored: binary PGP data, or no PGP at all, which gpg tells. gpg
// decrypts FILE into a temporary beside the output, which is renamed into
// its place if kept.
int DecryptUnarmored(const Job& job) {
  GpgCommand gpg;
  StartCommand(gpg, job);
  AddArguments(gpg, {"--max-output", kGpgOutputLimit, "--output", "-", "--decrypt", "--",
                     CString(job.input)});
  GpgRun run;
  const int result = RunIntoOutput(job, gpg, FileCreate::kPrivate, kDecryptedMax, &run);
  if (CaughtSignal() != 0 || !run.end.started || run.judgement.outcome == Outcome::kNoMessage) {
    return result;
  }
  BlockVerdict verdict;
  TakeVerdict(run, verdict);
  ReportLine("pgp: summary:");
  ReportVerdict("the whole file, not armored", verdict);
  Notes notes;
  notes.called[static_cast<unsigned>(NoteFor(verdict))] = true;
  ReportNotes(notes);
  return result;
}

// Each block on its own, as PGP took them one after the other; the output
// gets every block output that was kept, and exists only if one was. The
// blocks share one allowance: past it, no block is taken on and nothing is
// written.
int DecryptBlocks(const Job& job, const ArmorSplitter& splitter) {
  JoinedOutput joined;
  FileHandle made;
  if (!CreateTemporaryBeside(View(job.output), made, joined.temporary)) {
    return ReportFailure("cannot create a file beside ", View(job.output));
  }
  TakeOutputFile(joined.joined.file, made);
  for (BlockVerdict& verdict : g_verdicts) verdict = BlockVerdict{};
  WriteHead(joined, splitter, false);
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
  if (CaughtSignal() == 0) {
    ReportSummary(splitter);
    ReportRewrap(job, splitter);
  }
  if (reader.file.native >= 0) CloseAfterReading(reader.file);
  done = ReportOverflow(splitter) && done;
  JoinedFile& file = joined.joined;
  const bool keep = file.any && !too_large;
  if (keep) WriteHead(joined, splitter, true);
  if (!PlaceOutput(job, file.file, View(joined.temporary), keep)) return kExitFailed;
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
  if (splitter.count == 0) return DecryptUnarmored(job);
  return DecryptBlocks(job, splitter);
}

}  // namespace mw::pgp
