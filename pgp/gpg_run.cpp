#include "pgp/gpg_run.h"

#include "pgp/mark_guard.h"
#include "pgp/pgp_line_ends.h"

namespace mw::pgp {
namespace {

// gpg writes its status lines to the channel this option names.
constexpr const char* kStatusOption = "--status-fd";
// gpg asking by itself gives one try; PGP gave three.
constexpr int kPassPhraseTries = 3;

// The buffer of the one output the front writes at a time: gpg's stdout,
// after the line-end conversion, and the front's own marks around it.
unsigned char g_output[256 * 1024];
// How much is written before the disk is asked to start on it, so that the
// sync before the rename has little left to wait for.
constexpr std::size_t kWriteBackStep = 1u << 20;

// gpg's stdout on its way through the line-end conversion into the output.
struct OutputFile {
  ByteFile* file = nullptr;
  CrLfState line_ends;
  std::size_t bytes = 0;                    // gpg's, before the conversion
  std::uint64_t allowance = kDecryptedMax;  // what the converted text may come to
  bool too_large = false;                   // more than the allowance: nothing more is written
  std::uint64_t added = 0;                  // converted bytes handed on
  char last = '\n';
  bool guarded = false;  // a decrypted text, whose mark-like lines are flagged
  MarkGuard guard;
  EncryptedTo* recipients = nullptr;  // where an encrypted text's recipients are read, if anywhere
};

bool PutOutput(void* context, const char* bytes, std::size_t size) {
  auto& output = *static_cast<OutputFile*>(context);
  // The bytes written count, not gpg's: a text of bare line ends doubles.
  if (size > output.allowance - output.added) {
    output.too_large = true;
    return false;
  }
  output.last = bytes[size - 1];
  output.added += size;
  // A failed write stays in the file, which the run's end gives; gpg is
  // read to its end all the same.
  (void)PutBytes(*output.file, bytes, size);
  return true;
}

bool PutGuarded(void* context, const char* bytes, std::size_t size) {
  auto& output = *static_cast<OutputFile*>(context);
  return GuardMarks(output.guard, bytes, size, {&output, PutOutput});
}

// Past the allowance gpg is stopped: a small compressed message would keep
// it inflating long after nothing more is written.
bool TakeOutput(void* context, const char* bytes, std::size_t size) {
  auto& output = *static_cast<OutputFile*>(context);
  if (output.too_large) return false;
  if (output.recipients != nullptr) FeedEncryptedMessage(*output.recipients, bytes, size);
  // PutOutput says false only past the allowance, which `output.too_large`
  // keeps; a failed write stays in the file, which the run's end gives.
  (void)PassInCrLf(output.line_ends, bytes, size,
                   {&output, output.guarded ? PutGuarded : PutOutput});
  output.bytes += size;
  return !output.too_large;
}

bool TakePackets(void* context, const char* bytes, std::size_t size) {
  FeedPacketListing(*static_cast<PacketFacts*>(context), bytes, size);
  return true;
}

bool TakeKeyList(void* context, const char* bytes, std::size_t size) {
  FeedKeyListing(*static_cast<KeyListing*>(context), bytes, size);
  return true;
}

struct StatusSink {
  StatusReader reader;
  GpgStatus* status = nullptr;
};

bool TakeStatus(void* context, const char* bytes, std::size_t size) {
  auto& sink = *static_cast<StatusSink*>(context);
  FeedStatus(sink.reader, bytes, size, *sink.status);
  return true;
}

// A run's stdout on its way through the CR LF conversion into a file, and
// its status lines.
struct FileRun {
  OutputFile output;
  GpgStatus status;
  StatusSink sink;
};

// `file` takes at most `allowance` bytes of the run's output.
void StartFileRun(const Job& job, ByteFile& file, std::uint64_t allowance, FileRun& state) {
  state.output.file = &file;
  state.output.allowance = allowance;
  state.output.guarded = job.command->form == PgpForm::kDecrypt;
  state.sink.status = &state.status;
}

// What the run that ended so came to.
GpgRun FinishFileRun(const Job& job, FileRun& state, const ChildEnd& end) {
  OutputFile& output = state.output;
  GpgRun run;
  run.end = end;
  // PutOutput says false only past the allowance, which `output.too_large`
  // keeps; a failed write stays in the file, which the run's end gives.
  if (output.guarded && !output.too_large) (void)FinishMarks(output.guard, {&output, PutOutput});
  run.written = FlushBytes(*output.file);
  run.judgement =
      JudgeRun(job.command->form, state.status, {run.end.exited, run.end.exit_code, output.bytes});
  run.signature = SpeakingSignature(state.status);
  run.refused = state.status.refused;
  run.unprotected = state.status.unprotected;
  run.added = output.added;
  run.last = output.last;
  // gpg itself says DECRYPTION_OKAY of a text cut at its --max-output.
  if (output.too_large) run.judgement = {Outcome::kTooLarge, false};
  return run;
}

// The child a command runs as: its status lines into `sink` unless that is
// null, its stdout on the terminal or into `output` when that has a `take`.
// False, said, when the command was too long to build whole.
bool MakeChild(const Job& job, GpgCommand& command, StatusSink* sink, ByteSink output,
               PipedChild& child) {
  // A command run again for another try is already closed.
  if (command.count == 0 || command.items[command.count - 1] != nullptr) {
    AddArgument(command, nullptr);
  }
  if (command.overflow) {
    ReportFailure("internal error: too many gpg arguments");
    return false;
  }
  child.program = CString(job.gpg);
  child.arguments = command.items;
  child.output = output;
  if (sink != nullptr) {
    child.status = {sink, TakeStatus};
    child.status_option = kStatusOption;
  }
  return true;
}

// Runs gpg with its stdout through the CR LF conversion into `file`, which
// takes at most `allowance` bytes of it.
GpgRun RunIntoFile(const Job& job, GpgCommand& command, ByteFile& file, std::uint64_t allowance) {
  FileRun state;
  StartFileRun(job, file, allowance, state);
  PipedChild child;
  ChildEnd end;
  if (MakeChild(job, command, &state.sink, {&state.output, TakeOutput}, child)) {
    end = RunPipedChild(child);
  }
  return FinishFileRun(job, state, end);
}

bool NoteSaid(void* context, const char*, std::size_t) {
  *static_cast<bool*>(context) = true;
  return true;
}

}  // namespace

void TakeOutputFile(ByteFile& file, FileHandle handle) {
  TakeForWriting(file, handle, g_output, sizeof g_output, kWriteBackStep);
}

void AddArgument(GpgCommand& command, const char* item) {
  if (command.count < kMaxArguments + 1) {
    command.items[command.count++] = item;
  } else {
    command.overflow = true;
  }
}

// An offline tool tells no one whom its user writes to: no key is looked up
// by mail address (Web Key Directory) or fetched for a signature, and the
// dirmngr, which would go on line, is never started. gpg.conf cannot turn
// these back on: the command line comes after it.
// The user IDs the front hands gpg are UTF-8 whatever the locale; gpg would
// read them in the locale's set (Latin-1 under LC_ALL=C) and find no key.
void StartQuery(GpgCommand& command, const Job& job) {
  AddArguments(command, {CString(job.gpg), "--utf8-strings", "--auto-key-locate", "clear,local",
                         "--no-auto-key-retrieve", "--disable-dirmngr"});
}

// Besides the status lines, which every run sends to their pipe: no
// question whether to overwrite, which gpg would otherwise ask of a file it
// writes, and the pass phrase asked by gpg itself on the terminal. The
// agent's pinentry outlives a gpg ended by Ctrl-C: it stays on the
// terminal, taking keys from mailwax, and spins once the terminal is gone.
void StartCommand(GpgCommand& command, const Job& job) {
  StartQuery(command, job);
  AddArguments(command, {"--yes", "--pinentry-mode", "loopback"});
}

void AddLocalUser(GpgCommand& command, const Job& job) {
  if (job.user_id.length == 0) return;  // gpg's default key
  AddArgument(command, "--local-user");
  AddArgument(command, job.user_id.bytes);
}

ChildEnd RunGpg(const Job& job, GpgCommand& command, GpgStatus* status, ByteSink output) {
  StatusSink sink{{}, status};
  PipedChild child;
  if (!MakeChild(job, command, status != nullptr ? &sink : nullptr, output, child)) return {};
  return RunPipedChild(child);
}

bool ListFirstKey(const Job& job, const Utf8Text& user_id, bool secret, KeyListing& listing) {
  const bool named = user_id.length > 0;
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(
      gpg, {"--batch", "--with-colons", secret || !named ? "--list-secret-keys" : "--list-keys"});
  if (named) AddArguments(gpg, {"--", user_id.bytes});
  return ListKeysWith(job, gpg, listing);
}

bool ListKeysIn(const Job& job, const char* path, KeyListing& listing) {
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--batch", "--with-colons", "--show-keys", "--", path});
  return ListKeysWith(job, gpg, listing);
}

bool ListKeysWith(const Job& job, GpgCommand& command, KeyListing& listing) {
  return ReportStart(RunListing(job, command, listing));
}

ChildEnd RunListing(const Job& job, GpgCommand& command, KeyListing& listing) {
  return RunGpg(job, command, nullptr, {&listing, TakeKeyList});
}

bool ListRingKeysApart(const Job& job, const KeyListing& fingerprints, KeyListing& listing) {
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--batch", "--with-colons", "--list-keys", "--"});
  for (std::size_t i = 0; i < fingerprints.count; ++i) {
    if (fingerprints.keys[i].fingerprint.length > 0) {
      AddArgument(gpg, CString(fingerprints.keys[i].fingerprint));
    }
  }
  PipedChild child;
  if (!MakeChild(job, gpg, nullptr, {&listing, TakeKeyList}, child)) return false;
  child.apart = true;
  return ReportStart(RunPipedChild(child));
}

bool ListPackets(const Job& job, const char* path, PacketFacts& facts) {
  GpgCommand gpg;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--batch", "--list-packets", "--", path});
  return ReportStart(RunGpg(job, gpg, nullptr, {&facts, TakePackets}));
}

bool RunBesideListing(const Job& job, GpgCommand& listing_command, KeyListing& listing,
                      ChildEnd& listed, GpgCommand& command, ApartRun& apart) {
  FileHandle made;
  if (!CreateTemporaryBeside(View(job.output), made, apart.output.name)) {
    ReportFailure("cannot create a file beside ", View(job.output));
    return false;
  }
  TakeOutputFile(apart.output.file, made);
  static FileRun state;
  state = FileRun{};
  StartFileRun(job, apart.output.file, kNoOutputLimit, state);
  state.output.recipients = &apart.recipients;
  PipedChild children[2];
  ChildEnd ends[2];
  const bool made_both =
      MakeChild(job, command, &state.sink, {&state.output, TakeOutput}, children[0]) &&
      MakeChild(job, listing_command, nullptr, {&listing, TakeKeyList}, children[1]);
  children[0].apart = true;
  children[0].error = {&apart.said, NoteSaid};
  // The run first: it takes longer than the listing.
  if (made_both) RunPipedChildren(children, 2, ends);
  listed = ends[1];
  apart.run = FinishFileRun(job, state, ends[0]);
  apart.status = state.status;
  return true;
}

bool RunWithTries(const Job& job, GpgCommand& command, std::uint64_t allowance, TriedOutput& output,
                  GpgRun& run) {
  for (int attempt = 1;; ++attempt) {
    FileHandle made;
    if (!CreateTemporaryBeside(View(job.output), made, output.name)) {
      ReportFailure("cannot create a file beside ", View(job.output));
      return false;
    }
    TakeOutputFile(output.file, made);
    run = RunIntoFile(job, command, output.file, allowance);
    const bool again = run.end.started && run.judgement.outcome == Outcome::kBadPassphrase;
    if (!again || attempt == kPassPhraseTries) return true;
    CloseDiscarded(output.file.handle);
    WipeCopy(View(output.name));
  }
}

void RunIntoFileWithTries(const Job& job, GpgCommand& command, ByteFile& file, std::uint64_t start,
                          std::uint64_t allowance, GpgRun& run) {
  for (int attempt = 1;; ++attempt) {
    run = RunIntoFile(job, command, file, allowance);
    const bool again = run.end.started && run.judgement.outcome == Outcome::kBadPassphrase;
    if (!again || attempt == kPassPhraseTries) return;
    // The run has written out all it gave.
    if (!CutFile(file.handle, start)) {
      run.written = false;
      return;
    }
  }
}

bool KeepRun(const Job& job, const GpgRun& run, int& result) {
  if (run.end.started && run.judgement.keep_output && run.written) return true;
  if (!ReportStart(run.end)) {
    result = kExitFailed;
  } else if (!run.judgement.keep_output) {
    result = ReportOutcome(run.judgement.outcome, job, View(run.refused));
  } else {
    result = ReportFailure("cannot write ", View(job.output));
  }
  return false;
}

bool PlaceOutput(const Job& job, ByteFile& file, std::string_view temporary, bool keep) {
  const bool synced = !keep || SyncByteFile(file);
  const bool written = CloseByteFile(file) && synced;
  if (!keep || !written) {
    WipeCopy(temporary);
    if (written) return true;
    ReportFailure("cannot write ", View(job.output));
    return false;
  }
  if (!RenameFile(temporary, View(job.output))) {
    WipeCopy(temporary);
    ReportFailure("cannot put the output in place (something is in its way): ", View(job.output));
    return false;
  }
  return true;
}

int RunIntoOutput(const Job& job, GpgCommand& command, FileCreate mode, std::uint64_t allowance,
                  GpgRun* taken) {
  TriedOutput output;
  GpgRun own;
  GpgRun& run = taken != nullptr ? *taken : own;
  if (!RunWithTries(job, command, allowance, output, run)) return kExitFailed;
  return FinishOutput(job, output, run, mode);
}

int FinishOutput(const Job& job, TriedOutput& output, const GpgRun& run, FileCreate mode) {
  int result = kExitFailed;
  const bool keep = KeepRun(job, run, result);
  // Clear-signed text must not become writable by others through a umask
  // of 000, nor readable where FILE was not.
  constexpr unsigned kWidestShared = 0644;
  // Where FILE is gone, or its mode cannot be given, the output stays the
  // owner's alone: never wider.
  if (keep && mode == FileCreate::kShared)
    (void)CopyFileMode(View(job.input), output.file.handle, kWidestShared);
  if (!PlaceOutput(job, output.file, View(output.name), keep)) return kExitFailed;
  return keep ? ReportOutcome(run.judgement.outcome, job) : result;
}

}  // namespace mw::pgp
