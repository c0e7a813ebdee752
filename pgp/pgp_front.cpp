#include "pgp/pgp_front.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "pgp/gpg_host.h"
#include "pgp/gpg_status.h"
#include "pgp/pgp_armor.h"
#include "pgp/pgp_cp437.h"
#include "pgp/pgp_line_ends.h"
#include "pgp/pgp_names.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace mw::pgp {
namespace {

constexpr std::string_view kPrefix = "pgp: ";

template <std::size_t N>
void AppendNumber(Text<N>& text, std::uint64_t number) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  Append(text, std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

// The longest gpg command line the forms build.
constexpr std::size_t kMaxArguments = 24;

struct GpgCommand {
  const char* items[kMaxArguments + 1] = {};  // room for the closing null
  std::size_t count = 0;
  bool overflow = false;  // an argument was left out: the command must not run
};

void AddArgument(GpgCommand& command, const char* item) {
  if (command.count < kMaxArguments + 1) {
    command.items[command.count++] = item;
  } else {
    command.overflow = true;
  }
}

// Options every run shares: status lines on their pipe, no question
// whether to overwrite, which gpg would otherwise ask of a file it writes,
// and the pass phrase asked by gpg itself on the terminal. The agent's
// pinentry outlives a gpg ended by Ctrl-C: it stays on the terminal,
// taking keys from mailwax, and spins once the terminal is gone.
void StartCommand(GpgCommand& command, const char* gpg) {
  const char* const options[] = {gpg, "--status-fd", "3", "--yes", "--pinentry-mode", "loopback"};
  for (const char* option : options) AddArgument(command, option);
}

// gpg asking by itself gives one try; PGP gave three.
constexpr int kPassPhraseTries = 3;
static_assert(kStatusFd == 3, "the status fd named to gpg is the one the host opens");

// gpg's stdout on its way through the line-end conversion into the
// temporary file that becomes the output.
struct OutputFile {
  HostFile file;
  CrLfState line_ends;
  std::size_t bytes = 0;
  bool failed = false;
};

void TakeOutput(void* context, const char* bytes, std::size_t size) {
  auto& output = *static_cast<OutputFile*>(context);
  constexpr std::size_t kSlice = 2048;
  static char converted[MaxCrLfOutput(kSlice)];
  for (std::size_t done = 0; done < size; done += kSlice) {
    const std::size_t slice = size - done < kSlice ? size - done : kSlice;
    const std::size_t count = ConvertToCrLf(output.line_ends, bytes + done, slice, converted);
    output.failed = !WriteAll(output.file, converted, count) || output.failed;
  }
  output.bytes += size;
}

struct StatusSink {
  StatusReader reader;
  GpgStatus status;
};

void TakeStatus(void* context, const char* bytes, std::size_t size) {
  auto& sink = *static_cast<StatusSink*>(context);
  FeedStatus(sink.reader, bytes, size, sink.status);
}

void TakeKeyList(void* context, const char* bytes, std::size_t size) {
  FeedKeyList(*static_cast<KeyListReader*>(context), bytes, size);
}

// What one command works on, kept together for the reports.
struct Job {
  const PgpCommand* command = nullptr;
  Text<kTextMax> gpg;
  Text<kTextMax> input;   // the host path of FILE
  Text<kTextMax> output;  // PGP's name for the result
  Utf8Text user_id;
  Utf8Text recipient;
};

void ReportSubject(std::string_view text, Subject subject, const Job& job) {
  const std::string_view file = View(job.input);
  const std::string_view user_id = View(job.user_id);
  switch (subject) {
    case Subject::kNone:
      ReportLine(kPrefix, text);
      return;
    case Subject::kFile:
      ReportLine(kPrefix, text, file);
      return;
    case Subject::kUserId:
      if (user_id.empty()) {
        ReportLine(kPrefix, text, "the default key");
      } else {
        ReportLine(kPrefix, text, user_id);
      }
      return;
    case Subject::kRecipient:
      ReportLine(kPrefix, text, View(job.recipient));
      return;
  }
}

int ReportOutcome(Outcome outcome, const Job& job) {
  const OutcomeText& text = DescribeOutcome(outcome);
  // A pinentry killed by Ctrl-C leaves the cursor inside its box.
  if (outcome == Outcome::kInterrupted) ReportLine("\r");
  if (!text.text.empty()) ReportSubject(text.text, text.subject, job);
  return text.success ? kExitDone : kExitFailed;
}

int ReportFailure(std::string_view text, std::string_view subject = {}) {
  ReportLine(kPrefix, text, subject);
  return kExitFailed;
}

bool FindGpg(Job& job) {
  if (FindProgram("gpg", job.gpg)) return true;
  ReportFailure("gpg (GnuPG) was not found on PATH: install the gnupg package");
  return false;
}

// mailwax hands over DOS paths; the host's own rules find the file.
bool TakeInputPath(Job& job) {
  if (!ToHostPath(View(job.command->file), job.input)) {
    ReportFailure("the file name is too long: ", View(job.command->file));
    return false;
  }
  return true;
}

bool CheckReadable(const Job& job) {
  HostFile file;
  if (OpenForReading(CString(job.input), file)) {
    CloseHostFile(file);
    return true;
  }
  ReportFailure("cannot read ", View(job.input));
  return false;
}

bool TakeOutputName(Job& job, OutputKind kind) {
  switch (MakeOutputName(View(job.input), kind, job.output)) {
    case NameResult::kOk:
      return true;
    case NameResult::kNoExtension:
      ReportFailure("the file has no extension to take off for the output: ", View(job.input));
      return false;
    case NameResult::kNoName:
      ReportFailure("no file name in ", View(job.input));
      return false;
    case NameResult::kTooLong:
      break;
  }
  ReportFailure("the output name would be too long for ", View(job.input));
  return false;
}

// Sets the job up for a form that reads FILE and writes PGP's output name.
bool PrepareJob(Job& job, const PgpCommand& command, OutputKind kind, bool needs_input) {
  job.command = &command;
  ConvertToUtf8(command.user_id, job.user_id);
  ConvertToUtf8(command.recipient, job.recipient);
  if (!FindGpg(job) || !TakeInputPath(job)) return false;
  if (needs_input && !CheckReadable(job)) return false;
  return TakeOutputName(job, kind);
}

bool ReportStart(const ChildEnd& end) {
  if (end.started) return true;
  ReportFailure("gpg could not be started");
  return false;
}

struct GpgRun {
  ChildEnd end;
  Judgement judgement;
  bool written = false;  // every output byte reached the file
};

// Runs gpg with its stdout through the CR LF conversion into `file`.
GpgRun RunIntoFile(const Job& job, GpgCommand& command, HostFile& file) {
  GpgRun run;
  // A command run again for another try is already closed.
  if (command.count == 0 || command.items[command.count - 1] != nullptr) {
    AddArgument(command, nullptr);
  }
  if (command.overflow) {
    ReportFailure("internal error: too many gpg arguments");
    return run;
  }
  OutputFile output;
  output.file = file;
  StatusSink status;
  run.end = RunChild(CString(job.gpg), command.items, {&output, TakeOutput}, {&status, TakeStatus});
  file = output.file;
  run.written = !output.failed;
  run.judgement =
      JudgeRun(job.command->form, status.status, {run.end.exited, run.end.exit_code, output.bytes});
  return run;
}

// Reports a run whose output is not kept; false when there is nothing to keep.
bool KeepRun(const Job& job, const GpgRun& run, int& result) {
  if (run.end.started && run.judgement.keep_output && run.written) return true;
  if (!ReportStart(run.end)) {
    result = kExitFailed;
  } else if (!run.judgement.keep_output) {
    result = ReportOutcome(run.judgement.outcome, job);
  } else {
    result = ReportFailure("cannot write ", View(job.output));
  }
  return false;
}

// Runs gpg with its stdout into a new temporary file beside the output,
// again while the pass phrase was wrong and tries are left. `temporary`
// holds the last try's output, closed; false when none could be made.
bool RunWithTries(const Job& job, GpgCommand& command, FileAccess access, Text<kTextMax>& temporary,
                  GpgRun& run, bool& closed) {
  for (int attempt = 1;; ++attempt) {
    HostFile file;
    if (!CreateTempBeside(View(job.output), access, file, temporary)) {
      ReportFailure("cannot create a file beside ", View(job.output));
      return false;
    }
    run = RunIntoFile(job, command, file);
    closed = CloseHostFile(file);
    const bool again = run.end.started && run.judgement.outcome == Outcome::kBadPassphrase;
    if (!again || attempt == kPassPhraseTries) return true;
    WipeFile(CString(temporary));
  }
}

// Runs gpg into a temporary file beside the output, which then takes the
// output's place if the run is judged complete.
int RunIntoOutput(const Job& job, GpgCommand& command, FileAccess access) {
  Text<kTextMax> temporary;
  GpgRun run;
  bool closed = false;
  if (!RunWithTries(job, command, access, temporary, run, closed)) return kExitFailed;
  int result = kExitFailed;
  if (!KeepRun(job, run, result) || !closed) {
    WipeFile(CString(temporary));
    return closed ? result : ReportFailure("cannot write ", View(job.output));
  }
  if (!ReplaceFile(CString(temporary), CString(job.output))) {
    WipeFile(CString(temporary));
    return ReportFailure("cannot replace ", View(job.output));
  }
  return ReportOutcome(run.judgement.outcome, job);
}

// A DOS text ends at its first Ctrl-Z, which is no part of what is signed;
// the private copy beside the output is what gpg reads.
bool CopyDosText(const Job& job, Text<kTextMax>& copy) {
  HostFile from;
  HostFile to;
  if (!OpenForReading(CString(job.input), from)) return false;
  if (!CreateTempBeside(View(job.output), FileAccess::kPrivate, to, copy)) {
    CloseHostFile(from);
    return false;
  }
  static char buffer[4096];
  bool copied = true;
  for (;;) {
    const long long got = ReadSome(from, buffer, sizeof buffer);
    if (got <= 0) {
      copied = got == 0 && copied;
      break;
    }
    const auto size = static_cast<std::size_t>(got);
    const std::size_t text = MeasureDosText(buffer, size);
    copied = WriteAll(to, buffer, text) && copied;
    if (text < size) break;
  }
  CloseHostFile(from);
  copied = CloseHostFile(to) && copied;
  if (!copied) WipeFile(CString(copy));
  return copied;
}

void AddLocalUser(GpgCommand& command, const Job& job) {
  if (job.user_id.length == 0) return;  // gpg's default key
  AddArgument(command, "--local-user");
  AddArgument(command, job.user_id.bytes);
}

int SignText(const PgpCommand& command) {
  Job job;
  if (!PrepareJob(job, command, OutputKind::kArmored, true)) return kExitFailed;
  Text<kTextMax> copy;
  if (!CopyDosText(job, copy)) {
    return ReportFailure("cannot copy the text of ", View(job.input));
  }
  GpgCommand gpg;
  StartCommand(gpg, CString(job.gpg));
  const char* const options[] = {"--armor", "--textmode", "--clearsign"};
  for (const char* option : options) AddArgument(gpg, option);
  AddLocalUser(gpg, job);
  AddArgument(gpg, "--output");
  AddArgument(gpg, "-");
  AddArgument(gpg, "--");  // a name may begin with a dash
  AddArgument(gpg, CString(copy));
  const int result = RunIntoOutput(job, gpg, FileAccess::kShared);
  WipeFile(CString(copy));
  return result;
}

int SignAndEncrypt(const PgpCommand& command) {
  Job job;
  if (!PrepareJob(job, command, OutputKind::kArmored, true)) return kExitFailed;
  Text<kTextMax> copy;
  if (!CopyDosText(job, copy)) {
    return ReportFailure("cannot copy the text of ", View(job.input));
  }
  // The message records FILE's own name, not the copy's.
  Text<kTextMax> name;
  Assign(name, TakeFileName(View(job.input)));
  GpgCommand gpg;
  StartCommand(gpg, CString(job.gpg));
  const char* const options[] = {"--armor",     "--sign",      "--encrypt",        "--set-filename",
                                 CString(name), "--recipient", job.recipient.bytes};
  for (const char* option : options) AddArgument(gpg, option);
  AddLocalUser(gpg, job);
  AddArgument(gpg, "--output");
  AddArgument(gpg, "-");
  AddArgument(gpg, "--");  // a name may begin with a dash
  AddArgument(gpg, CString(copy));
  const int result = RunIntoOutput(job, gpg, FileAccess::kShared);
  WipeFile(CString(copy));
  // The plain text goes only once its armored form is in place; an output
  // named as the input has already replaced it.
  if (result == kExitDone && View(job.input) != View(job.output) && !WipeFile(CString(job.input))) {
    return ReportFailure("encrypted, but could not wipe ", View(job.input));
  }
  return result;
}

// The one key -kxa extracts: the first that matches the user ID, or with
// none given the first secret key, which gpg would sign with. gpg --export
// itself would give every match, or with no name the whole ring.
bool FindKeyToExtract(const Job& job, Text<64>& fingerprint) {
  const bool named = job.user_id.length > 0;
  const char* const arguments[] = {CString(job.gpg),
                                   "--batch",
                                   "--with-colons",
                                   named ? "--list-keys" : "--list-secret-keys",
                                   named ? "--" : nullptr,
                                   job.user_id.bytes,
                                   nullptr};
  KeyListReader reader;
  StatusSink status;
  const ChildEnd end =
      RunChild(CString(job.gpg), arguments, {&reader, TakeKeyList}, {&status, TakeStatus});
  if (!ReportStart(end)) return false;
  fingerprint = reader.fingerprint;
  if (fingerprint.length > 0) return true;
  if (named) return ReportOutcome(Outcome::kNothingExported, job) == kExitDone;
  ReportFailure("no secret key in your key ring, so no default key to extract");
  return false;
}

int ExtractKey(const PgpCommand& command) {
  Job job;
  if (!PrepareJob(job, command, OutputKind::kArmored, false)) return kExitFailed;
  Text<64> fingerprint;
  if (!FindKeyToExtract(job, fingerprint)) return kExitFailed;
  GpgCommand gpg;
  StartCommand(gpg, CString(job.gpg));
  const char* const options[] = {"--armor", "--output", "-", "--export", CString(fingerprint)};
  for (const char* option : options) AddArgument(gpg, option);
  return RunIntoOutput(job, gpg, FileAccess::kShared);
}

// Finds the armored blocks of FILE; false when it cannot be read.
bool SplitArmor(const Job& job, ArmorSplitter& splitter) {
  splitter = ArmorSplitter{};
  HostFile file;
  if (!OpenForReading(CString(job.input), file)) return false;
  static char buffer[4096];
  long long got = 0;
  while ((got = ReadSome(file, buffer, sizeof buffer)) > 0) {
    FeedArmor(splitter, buffer, static_cast<std::size_t>(got));
  }
  FinishArmor(splitter);
  CloseHostFile(file);
  return got == 0;
}

// FILE read front to back, one block after the other.
struct BlockReader {
  HostFile file;
  std::uint64_t at = 0;
};

// Copies the bytes from `begin` to `end` into `to`, skipping what lies before.
bool CopyRange(BlockReader& reader, std::uint64_t begin, std::uint64_t end, HostFile& to) {
  static char buffer[4096];
  while (reader.at < end) {
    const std::uint64_t want = end - reader.at;
    const std::size_t size = want < sizeof buffer ? static_cast<std::size_t>(want) : sizeof buffer;
    const long long got = ReadSome(reader.file, buffer, size);
    if (got <= 0) return false;
    const auto count = static_cast<std::uint64_t>(got);
    const std::uint64_t from = begin > reader.at ? begin - reader.at : 0;
    if (from < count) {
      const auto skip = static_cast<std::size_t>(from);
      if (!WriteAll(to, buffer + skip, static_cast<std::size_t>(got) - skip)) return false;
    }
    reader.at += count;
  }
  return true;
}

// One block into a private file of its own beside `beside`, for gpg to read.
bool CopyBlock(BlockReader& reader, const ArmorBlock& block, std::string_view beside,
               Text<kTextMax>& copy) {
  HostFile to;
  if (!CreateTempBeside(beside, FileAccess::kPrivate, to, copy)) return false;
  bool copied = CopyRange(reader, block.begin, block.end, to);
  copied = CloseHostFile(to) && copied;
  if (!copied) WipeFile(CString(copy));
  return copied;
}

// Which report belongs to which block, where a file holds several.
void ReportBlock(const ArmorSplitter& splitter, std::size_t index) {
  if (splitter.count + (splitter.overflow ? 1 : 0) < 2) return;
  Text<64> heading;
  Assign(heading, "block ");
  AppendNumber(heading, index + 1);
  Append(heading, " of ");
  AppendNumber(heading, splitter.count);
  Append(heading, ", line ");
  AppendNumber(heading, splitter.blocks[index].line);
  Append(heading, ":");
  ReportLine(kPrefix, View(heading));
}

bool ReportOverflow(const ArmorSplitter& splitter) {
  if (!splitter.overflow) return true;
  Text<80> line;
  Assign(line, "more than ");
  AppendNumber(line, kMaxArmorBlocks);
  Append(line, " armored blocks; the rest were left alone");
  ReportLine(kPrefix, View(line));
  return false;
}

// PGP offered to add a key handed to it as a message; here the key is shown
// and the user pointed to the command that adds it. A key is no failure.
int ShowKeys(const Job& job, const char* path) {
  const char* const arguments[] = {CString(job.gpg), "--show-keys", "--", path, nullptr};
  StatusSink status;
  if (!ReportStart(RunChild(CString(job.gpg), arguments, {}, {&status, TakeStatus}))) {
    return kExitFailed;
  }
  ReportLine(kPrefix, "this is a public key, not a message: add it with Get a Public Key");
  return kExitDone;
}

// What the blocks' outputs add up to: `work`, in the order of the blocks.
struct JoinedOutput {
  HostFile file;
  Text<kTextMax> temporary;
  bool any = false;  // a block's output was kept
  char last = '\n';  // the last byte kept, so that outputs never share a line
  bool failed = false;
};

// Appends a kept block output, read back from its own file.
void JoinOutput(JoinedOutput& joined, const char* path) {
  HostFile from;
  if (!OpenForReading(path, from)) {
    joined.failed = true;
    return;
  }
  if (joined.last != '\n') joined.failed = !WriteAll(joined.file, "\r\n", 2) || joined.failed;
  static char buffer[4096];
  long long got = 0;
  while ((got = ReadSome(from, buffer, sizeof buffer)) > 0) {
    const auto size = static_cast<std::size_t>(got);
    joined.failed = !WriteAll(joined.file, buffer, size) || joined.failed;
    joined.last = buffer[size - 1];
    joined.any = true;
  }
  joined.failed = got < 0 || joined.failed;
  CloseHostFile(from);
}

// One message or signed message: its output beside the joined one first,
// since a failed run's output must not reach `work`.
int DecryptBlock(const Job& job, const char* path, JoinedOutput& joined) {
  GpgCommand gpg;
  StartCommand(gpg, CString(job.gpg));
  const char* const options[] = {"--output", "-", "--decrypt", "--", path};
  for (const char* option : options) AddArgument(gpg, option);
  Text<kTextMax> temporary;
  GpgRun run;
  bool closed = false;
  if (!RunWithTries(job, gpg, FileAccess::kPrivate, temporary, run, closed)) return kExitFailed;
  int result = kExitFailed;
  const bool kept = KeepRun(job, run, result) && closed;
  if (kept) {
    JoinOutput(joined, CString(temporary));
    result = ReportOutcome(run.judgement.outcome, job);
  }
  WipeFile(CString(temporary));
  return closed ? result : ReportFailure("cannot write ", View(job.output));
}

// False when FILE could not be read on; `done` turns false on any failure.
bool TakeBlock(const Job& job, const ArmorBlock& block, BlockReader& reader, JoinedOutput& joined,
               bool& done) {
  Text<kTextMax> copy;
  if (!CopyBlock(reader, block, View(job.output), copy)) {
    done = false;
    ReportFailure("cannot copy a block of ", View(job.input));
    return false;
  }
  const int result = block.kind == ArmorKind::kPublicKey ? ShowKeys(job, CString(copy))
                                                         : DecryptBlock(job, CString(copy), joined);
  WipeFile(CString(copy));
  done = result == kExitDone && done;
  return true;
}

// Each block on its own, as PGP took them one after the other; `work` gets
// every output that was kept, and exists only if one was.
int DecryptBlocks(const Job& job, const ArmorSplitter& splitter) {
  JoinedOutput joined;
  if (!CreateTempBeside(View(job.output), FileAccess::kPrivate, joined.file, joined.temporary)) {
    return ReportFailure("cannot create a file beside ", View(job.output));
  }
  BlockReader reader;
  bool done = OpenForReading(CString(job.input), reader.file);
  if (!done) ReportFailure("cannot read ", View(job.input));
  // A failed block does not keep the later ones from their turn.
  bool readable = done;
  for (std::size_t i = 0; readable && i < splitter.count; ++i) {
    ReportBlock(splitter, i);
    readable = TakeBlock(job, splitter.blocks[i], reader, joined, done);
  }
  CloseHostFile(reader.file);
  done = ReportOverflow(splitter) && done;
  joined.failed = !CloseHostFile(joined.file) || joined.failed;
  if (!joined.any || joined.failed) {
    WipeFile(CString(joined.temporary));
    if (joined.failed) return ReportFailure("cannot write ", View(job.output));
    return done ? kExitDone : kExitFailed;
  }
  if (!ReplaceFile(CString(joined.temporary), CString(job.output))) {
    WipeFile(CString(joined.temporary));
    return ReportFailure("cannot replace ", View(job.output));
  }
  return done ? kExitDone : kExitFailed;
}

int DecryptMessage(const PgpCommand& command) {
  Job job;
  if (!PrepareJob(job, command, OutputKind::kPlain, true)) return kExitFailed;
  static ArmorSplitter splitter;
  if (!SplitArmor(job, splitter)) return ReportFailure("cannot read ", View(job.input));
  if (splitter.count > 0) return DecryptBlocks(job, splitter);
  // Nothing armored: binary PGP data, or no PGP at all, which gpg tells.
  GpgCommand gpg;
  StartCommand(gpg, CString(job.gpg));
  const char* const options[] = {"--output", "-", "--decrypt", "--", CString(job.input)};
  for (const char* option : options) AddArgument(gpg, option);
  return RunIntoOutput(job, gpg, FileAccess::kPrivate);
}

// gpg's count of the keys it processed, added or already known.
std::uint32_t ImportKeys(const Job& job, const char* path) {
  const char* const arguments[] = {CString(job.gpg), "--status-fd", "3", "--import", "--", path,
                                   nullptr};
  StatusSink status;
  const ChildEnd end = RunChild(CString(job.gpg), arguments, {}, {&status, TakeStatus});
  if (!ReportStart(end)) return 0;
  return status.status.key_count;
}

// A key block among other blocks: gpg --import of the whole file loses
// every key once one block has no END line, so each goes on its own.
bool ImportKeyBlock(const Job& job, const ArmorBlock& block, BlockReader& reader) {
  Text<kTextMax> copy;
  if (!CopyBlock(reader, block, View(job.input), copy)) {
    ReportFailure("cannot copy a block of ", View(job.input));
    return false;
  }
  const std::uint32_t keys = ImportKeys(job, CString(copy));
  WipeFile(CString(copy));
  if (keys > 0) return true;
  Text<64> line;
  Assign(line, "no key could be added from the key block at line ");
  AppendNumber(line, block.line);
  ReportLine(kPrefix, View(line));
  return false;
}

int AddKeyBlocks(const Job& job, const ArmorSplitter& splitter) {
  BlockReader reader;
  if (!OpenForReading(CString(job.input), reader.file)) {
    return ReportFailure("cannot read ", View(job.input));
  }
  bool done = true;
  for (std::size_t i = 0; i < splitter.count; ++i) {
    if (splitter.blocks[i].kind != ArmorKind::kPublicKey) continue;
    done = ImportKeyBlock(job, splitter.blocks[i], reader) && done;
  }
  CloseHostFile(reader.file);
  done = ReportOverflow(splitter) && done;
  return done ? kExitDone : kExitFailed;
}

bool HoldsKeyBlock(const ArmorSplitter& splitter) {
  for (std::size_t i = 0; i < splitter.count; ++i) {
    if (splitter.blocks[i].kind == ArmorKind::kPublicKey) return true;
  }
  return false;
}

int AddKeys(const PgpCommand& command) {
  Job job;
  job.command = &command;
  if (!FindGpg(job) || !TakeInputPath(job) || !CheckReadable(job)) return kExitFailed;
  static ArmorSplitter splitter;
  if (!SplitArmor(job, splitter)) return ReportFailure("cannot read ", View(job.input));
  if (HoldsKeyBlock(splitter)) return AddKeyBlocks(job, splitter);
  // No armored key: a binary key file, or nothing gpg can take.
  const std::uint32_t keys = ImportKeys(job, CString(job.input));
  return ReportOutcome(keys > 0 ? Outcome::kDone : Outcome::kNoKeysFound, job);
}

struct FormRunner {
  PgpForm form;
  int (*run)(const PgpCommand&);
};

constexpr FormRunner kRunners[] = {
    {PgpForm::kClearSign, SignText},    {PgpForm::kSignEncrypt, SignAndEncrypt},
    {PgpForm::kExtractKey, ExtractKey}, {PgpForm::kDecrypt, DecryptMessage},
    {PgpForm::kAddKey, AddKeys},
};

}  // namespace

int RunCommand(const PgpCommand& command) {
  for (const FormRunner& runner : kRunners) {
    if (runner.form == command.form) return runner.run(command);
  }
  return kExitUsage;
}

}  // namespace mw::pgp
