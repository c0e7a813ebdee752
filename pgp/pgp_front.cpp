#include "pgp/pgp_front.h"

#include <cstddef>
#include <iterator>
#include <string_view>

#include "pgp/gpg_host.h"
#include "pgp/gpg_status.h"
#include "pgp/pgp_armor.h"
#include "pgp/pgp_cp437.h"
#include "pgp/pgp_line_ends.h"
#include "pgp/pgp_names.h"

namespace mw::pgp {
namespace {

constexpr std::string_view kPrefix = "pgp: ";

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

// Options every run shares: status lines on their pipe, and no question
// whether to overwrite, which gpg would otherwise ask of a file it writes.
void StartCommand(GpgCommand& command, const char* gpg) {
  AddArgument(command, gpg);
  AddArgument(command, "--status-fd");
  AddArgument(command, "3");
  AddArgument(command, "--yes");
}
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
  if (FindOnPath("gpg", job.gpg)) return true;
  ReportFailure("gpg (GnuPG) was not found on PATH: install the gnupg package");
  return false;
}

bool TakeInputPath(Job& job) {
  if (!ConvertDosPath(View(job.command->file), job.input)) {
    ReportFailure("the file name is too long: ", View(job.command->file));
    return false;
  }
  ResolveCase(job.input);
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

// Runs gpg with its stdout into a temporary file beside the output, which
// then takes the output's place if the run is judged complete.
int RunIntoOutput(const Job& job, GpgCommand& command, FileAccess access) {
  OutputFile output;
  Text<kTextMax> temporary;
  if (!CreateTempBeside(View(job.output), access, output.file, temporary)) {
    return ReportFailure("cannot create a file beside ", View(job.output));
  }
  AddArgument(command, nullptr);
  if (command.overflow) {
    WipeFile(CString(temporary));
    return ReportFailure("internal error: too many gpg arguments");
  }
  StatusSink status;
  const ChildEnd end =
      RunChild(CString(job.gpg), command.items, {&output, TakeOutput}, {&status, TakeStatus});
  const bool written = CloseHostFile(output.file) && !output.failed;
  const Judgement judgement =
      JudgeRun(job.command->form, status.status, {end.exited, end.exit_code, output.bytes});
  if (!end.started || !judgement.keep_output || !written) {
    WipeFile(CString(temporary));
    if (!ReportStart(end)) return kExitFailed;
    if (!judgement.keep_output) return ReportOutcome(judgement.outcome, job);
    return ReportFailure("cannot write ", View(job.output));
  }
  if (!ReplaceFile(CString(temporary), CString(job.output))) {
    WipeFile(CString(temporary));
    return ReportFailure("cannot replace ", View(job.output));
  }
  return ReportOutcome(judgement.outcome, job);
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
  if (!CopyDosText(job, copy)) return ReportFailure("cannot copy the text of ", View(job.input));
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
  if (!CopyDosText(job, copy)) return ReportFailure("cannot copy the text of ", View(job.input));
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

ArmorKind ScanArmor(const Job& job) {
  HostFile file;
  ArmorScanner scanner;
  if (!OpenForReading(CString(job.input), file)) return ArmorKind::kNone;
  static char buffer[4096];
  for (long long got;
       scanner.kind == ArmorKind::kNone && (got = ReadSome(file, buffer, sizeof buffer)) > 0;) {
    FeedArmor(scanner, buffer, static_cast<std::size_t>(got));
  }
  FinishArmor(scanner);
  CloseHostFile(file);
  return scanner.kind;
}

// PGP offered to add a key handed to it as a message; here the key is shown
// and the user pointed to the command that adds it. A key is no failure.
int ShowKeys(const Job& job) {
  const char* const arguments[] = {CString(job.gpg), "--show-keys", "--", CString(job.input),
                                   nullptr};
  StatusSink status;
  if (!ReportStart(RunChild(CString(job.gpg), arguments, {}, {&status, TakeStatus}))) {
    return kExitFailed;
  }
  ReportLine(kPrefix, "this is a public key, not a message: add it with Get a Public Key");
  return kExitDone;
}

int DecryptMessage(const PgpCommand& command) {
  Job job;
  if (!PrepareJob(job, command, OutputKind::kPlain, true)) return kExitFailed;
  if (ScanArmor(job) == ArmorKind::kPublicKey) return ShowKeys(job);
  GpgCommand gpg;
  StartCommand(gpg, CString(job.gpg));
  const char* const options[] = {"--output", "-", "--decrypt", "--", CString(job.input)};
  for (const char* option : options) AddArgument(gpg, option);
  return RunIntoOutput(job, gpg, FileAccess::kPrivate);
}

int AddKeys(const PgpCommand& command) {
  Job job;
  job.command = &command;
  if (!FindGpg(job) || !TakeInputPath(job) || !CheckReadable(job)) return kExitFailed;
  const char* const arguments[] = {CString(job.gpg),   "--status-fd", "3", "--import", "--",
                                   CString(job.input), nullptr};
  StatusSink status;
  const ChildEnd end = RunChild(CString(job.gpg), arguments, {}, {&status, TakeStatus});
  if (!ReportStart(end)) return kExitFailed;
  const Judgement judgement = JudgeRun(command.form, status.status, {end.exited, end.exit_code, 0});
  return ReportOutcome(judgement.outcome, job);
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
