// The job of one command: gpg found, FILE and PGP's output name taken, and
// the lines on the terminal that report how it went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "pgp/gpg_status.h"
#include "pgp/pgp_armor.h"
#include "pgp/pgp_command.h"
#include "pgp/pgp_names.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/text.h"

namespace mw::pgp {

// What one command works on, kept together for the reports.
struct Job {
  const PgpCommand* command = nullptr;
  Text<kTextMax> gpg;
  Text<kTextMax> input;   // the host path of FILE
  Text<kTextMax> output;  // PGP's name for the result
  Utf8Text user_id;
  Utf8Text recipient;
};

// Finds gpg and FILE; with `needs_input`, FILE must be readable.
[[nodiscard]] bool PrepareJob(Job& job, const PgpCommand& command, bool needs_input);
// PGP's name for the form's output, beside FILE.
[[nodiscard]] bool TakeOutputName(Job& job, OutputKind kind);

// One line to the terminal (stderr) from its pieces, the line end added.
void ReportLine(std::string_view first, std::string_view second = {}, std::string_view third = {},
                std::string_view fourth = {});
// A line of the report from `lead` and the pieces, broken into rows at
// blanks so that mailwax's 80-column screen cuts no word; each row after the
// first begins with `indent`.
void ReportRows(std::string_view lead, std::string_view indent,
                std::initializer_list<std::string_view> pieces);
// "pgp: ", the text and its subject; gives kExitFailed.
int ReportFailure(std::string_view text, std::string_view subject = {});
// Wipes a file the front made (a copy of FILE's text or of a block, an
// output not kept); one that cannot be wiped is said, for what it held may
// still be on the disk.
void WipeCopy(std::string_view name);
// The line an outcome calls for; gives the exit code it comes to.
// `key`: the key the run was about, for the outcome's command line.
int ReportOutcome(Outcome outcome, const Job& job, std::string_view key = {});
// False, and said, when gpg could not be started.
[[nodiscard]] bool ReportStart(const ChildEnd& end);
// "block 2 of 3, line 14": a block of FILE as the reports name it.
void NameBlock(const ArmorSplitter& splitter, std::size_t index, Text<kTextMax>& name);
// Which report belongs to which block, where FILE holds several.
void ReportBlock(const ArmorSplitter& splitter, std::size_t index);
// False, and said, when FILE held more blocks than were taken.
[[nodiscard]] bool ReportOverflow(const ArmorSplitter& splitter);

}  // namespace mw::pgp
