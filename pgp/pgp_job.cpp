#include "pgp/pgp_job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"
#include "platform/report_rows.h"
#include "platform/terminal_charset.h"
#include "platform/visible_text.h"

namespace mw::pgp {
namespace {

constexpr std::string_view kPrefix = "pgp: ";

// The result may view the job's own texts, so it must not outlive the job.
std::string_view NameSubject(Subject subject, const Job& job) {
  switch (subject) {
    case Subject::kNone:
      break;
    case Subject::kFile:
      return View(job.input);
    case Subject::kUserId:
      return job.user_id.length == 0 ? "the default key" : View(job.user_id);
    case Subject::kRecipient:
      return View(job.recipient);
  }
  return {};
}

// The front runs in the reply folder, where a relative GNUPGHOME would name
// a key ring that anyone who can write there could plant.
bool CheckKeyRingFolder() {
  const char* home = std::getenv("GNUPGHOME");
  // An unset or empty variable names no folder, so there is nothing to refuse.
  if (home == nullptr || *home == '\0' || IsAbsoluteHostPath(home)) return true;
  ReportFailure("GNUPGHOME must be an absolute path, not ", home);
  return false;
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
  FileHandle file;
  if (OpenFileForReading(View(job.input), file)) {
    CloseAfterReading(file);
    return true;
  }
  ReportFailure("cannot read ", View(job.input));
  return false;
}

}  // namespace

bool PrepareJob(Job& job, const PgpCommand& command, bool needs_input) {
  // Only the pointer is kept, so the command must outlive the job. It is set first because
  // TakeInputPath reads FILE through it.
  job.command = &command;
  ConvertToUtf8(command.user_id, job.user_id);
  ConvertToUtf8(command.recipient, job.recipient);
  // The order matters: the first failure ends the chain, so one line is reported, and
  // CheckReadable needs the host path that TakeInputPath sets.
  if (!CheckKeyRingFolder() || !FindGpg(job) || !TakeInputPath(job)) return false;
  return !needs_input || CheckReadable(job);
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
  // Reached by kTooLong through its break.
  ReportFailure("the output name would be too long for ", View(job.input));
  return false;
}

// stderr is unbuffered, and on Windows in text mode: each LF goes out as CR LF.
// The pieces name paths and user IDs from outside: a control code in one is
// shown escaped, never acted on by the terminal.
void ReportLine(std::string_view first, std::string_view second, std::string_view third,
                std::string_view fourth) {
  static ControlSpelling spelling = ControlSpelling::kEightBit;
  static bool known = false;
  if (!known) spelling = TerminalControlSpelling();
  known = true;
  // gpg's UTF-8 in the terminal's set, as gpg writes it, and control codes
  // from outside escaped in it.
  const std::string_view pieces[] = {first, second, third, fourth};
  for (std::string_view piece : pieces) {
    ConvertForTerminal(piece, &spelling, [](void* context, std::string_view converted) {
      SplitVisible(converted, *static_cast<ControlSpelling*>(context), nullptr,
                   [](void*, std::string_view shown) {
                     std::fwrite(shown.data(), 1, shown.size(), stderr);
                   });
    });
  }
  std::fputc('\n', stderr);
}

void ReportRows(std::string_view lead, std::string_view indent,
                std::initializer_list<std::string_view> pieces) {
  char joined[4 * kTextMax];
  std::size_t length = 0;
  for (std::string_view piece : pieces) {
    const std::size_t count =
        piece.size() < sizeof joined - length ? piece.size() : sizeof joined - length;
    if (count == 0) continue;  // an empty piece may have no bytes at all to copy from
    std::memcpy(joined + length, piece.data(), count);
    length += count;
  }
  std::string_view rest(joined, length);
  std::string_view first = lead;
  while (!rest.empty()) {
    const std::size_t used = CountColumns(first);
    const std::size_t width = used < kReportColumns ? kReportColumns - used : 1;
    ReportLine(first, TakeReportRow(rest, width));
    first = indent;
  }
}

// A path or a name as the subject goes on in a further row where it is long.
int ReportFailure(std::string_view text, std::string_view subject) {
  ReportRows(kPrefix, kPrefix, {text, subject});
  return kExitFailed;
}

void WipeCopy(std::string_view name) {
  if (!WipeFile(name))
    ReportRows(kPrefix, kPrefix,
               {"could not wipe ", name, ": what it held may still be on the disk"});
}

int ReportOutcome(Outcome outcome, const Job& job, std::string_view key) {
  const OutcomeText& text = DescribeOutcome(outcome);
  // A pinentry killed by Ctrl-C leaves the cursor inside its box.
  if (outcome == Outcome::kInterrupted) std::fputs("\r\n", stderr);
  const std::string_view subject = NameSubject(text.subject, job);
  // A long subject (a recipient, a user ID) goes on in a further row.
  if (!text.text.empty()) ReportRows(kPrefix, kPrefix, {text.text, subject, text.after});
  if (!text.hint.empty()) ReportRows(kPrefix, kPrefix, {text.hint, subject, text.hint_end});
  if (!text.command.empty() && !key.empty()) ReportLine(kPrefix, "  ", text.command, key);
  return text.success ? kExitDone : kExitFailed;
}

bool ReportStart(const ChildEnd& end) {
  if (end.started) return true;
  // After a signal nothing starts; the run that it broke off has said so.
  if (CaughtSignal() == 0) ReportFailure("gpg could not be started");
  return false;
}

static_assert(sizeof "block  of , line " + 3 * kDecimalMax <= kTextMax, "a block's name fits");
void NameBlock(const ArmorSplitter& splitter, std::size_t index, Text<kTextMax>& name) {
  char number[kDecimalMax];
  char count[kDecimalMax];
  char line[kDecimalMax];
  const std::string_view pieces[] = {"block ",  FormatDecimal(index + 1, number),
                                     " of ",    FormatDecimal(splitter.count, count),
                                     ", line ", FormatDecimal(splitter.blocks[index].line, line)};
  Clear(name);
  for (std::string_view piece : pieces) AppendHead(name, piece);  // never cut, as asserted
}

void ReportBlock(const ArmorSplitter& splitter, std::size_t index) {
  // A lone block needs no heading, as its reports can mean no other.
  if (splitter.count + (splitter.overflow ? 1 : 0) < 2) return;
  Text<kTextMax> heading;
  NameBlock(splitter, index, heading);
  ReportLine(kPrefix, View(heading), ":");
}

bool ReportOverflow(const ArmorSplitter& splitter) {
  if (!splitter.overflow) return true;
  char digits[kDecimalMax];
  ReportLine(kPrefix, "more than ", FormatDecimal(kMaxArmorBlocks, digits),
             " armored blocks; the rest were left alone");
  return false;
}

}  // namespace mw::pgp
