// gpg's command lines and their runs: the options every run shares, its
// output through the CR LF conversion into a temporary file, the pass
// phrase's tries, and whether what a run wrote is kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pgp/encrypted_to.h"
#include "pgp/gpg_status.h"
#include "pgp/key_listing.h"
#include "pgp/pgp_job.h"
#include "platform/byte_file.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"

namespace mw::pgp {

// The longest gpg command line the forms build.
inline constexpr std::size_t kMaxArguments = 44;
static_assert(kMaxArguments < kPipedArgumentsMax, "every command line the forms build can run");

// The most one decryption may write, its line ends turned CR LF, all its
// blocks together: far more than any mail reply, far less than a small
// message that inflates to fill the disk.
inline constexpr std::size_t kDecryptedMax = 16 * 1024 * 1024;
static_assert(kDecryptedMax == 16u << 20, "the line that reports it says 16 MiB");
// gpg's own limit, past ours, so that it stops soon after the front does.
inline constexpr const char* kGpgOutputLimit = "33554432";
// What a signed or exported text may come to: as much as gpg writes. Its
// size follows the text the user gave, which no small message can inflate.
inline constexpr std::uint64_t kNoOutputLimit = UINT64_MAX;

struct GpgCommand {
  const char* items[kMaxArguments + 1] = {};  // room for the closing null
  std::size_t count = 0;
  bool overflow = false;  // an argument was left out: the command must not run
};

void AddArgument(GpgCommand& command, const char* item);
template <std::size_t N>
void AddArguments(GpgCommand& command, const char* const (&items)[N]) {
  for (const char* item : items) AddArgument(command, item);
}
// gpg and the options every run shares: it never goes on line by itself.
void StartQuery(GpgCommand& command, const Job& job);
// A query, and what a form's run adds: no question whether to overwrite,
// the pass phrase asked by gpg on the terminal.
void StartCommand(GpgCommand& command, const Job& job);
// The signing key the user named; none: gpg's default key.
void AddLocalUser(GpgCommand& command, const Job& job);

// gpg run with the command: its status lines into `status` unless that is
// null, its stdout on the terminal or into `output` when that has a `take`.
// A command too long to build whole does not run, and says so.
ChildEnd RunGpg(const Job& job, GpgCommand& command, GpgStatus* status, ByteSink output = {});

// The first key in the ring that matches the user ID, of those with a secret
// key only where `secret`; no user ID: the first secret key, the one gpg
// signs with unless gpg.conf names another. False, said, when gpg did not
// start.
[[nodiscard]] bool ListFirstKey(const Job& job, const Utf8Text& user_id, bool secret,
                                KeyListing& listing);
// The keys in a key file, as gpg lists them without adding them; false,
// said, when gpg did not start.
[[nodiscard]] bool ListKeysIn(const Job& job, const char* path, KeyListing& listing);
// A listing command the caller built, its records into `listing`.
[[nodiscard]] bool ListKeysWith(const Job& job, GpgCommand& command, KeyListing& listing);
// The same, giving how the listing ended, unsaid.
[[nodiscard]] ChildEnd RunListing(const Job& job, GpgCommand& command, KeyListing& listing);
// The keys of the ring that `fingerprints` name, apart from the terminal, so
// that gpg says nothing of one the ring lacks; false, said, when gpg did not
// start.
[[nodiscard]] bool ListRingKeysApart(const Job& job, const KeyListing& fingerprints,
                                     KeyListing& listing);
// The packets of a key file, as gpg reads them; false, said, when gpg did
// not start.
[[nodiscard]] bool ListPackets(const Job& job, const char* path, PacketFacts& facts);

struct GpgRun {
  ChildEnd end;
  Judgement judgement;
  bool written = false;      // every output byte reached the file
  SignatureSeen signature;   // the one that speaks for the run
  Text<kTextMax> refused;    // the recipient gpg refused
  bool unprotected = false;  // a message without integrity protection
  std::uint64_t added = 0;   // the bytes it wrote, its line ends turned CR LF
  char last = '\n';          // the last of them
};

// Takes a file that gpg's output is to go into, through the front's one
// output buffer: the front writes one output at a time.
void TakeOutputFile(ByteFile& file, FileHandle handle);

// The last try's output, in a temporary file beside the job's output.
struct TriedOutput {
  Text<kTextMax> name;
  ByteFile file;  // still open, so that it can be made durable; all written out
};

// Runs gpg with its stdout into a new temporary file beside the output,
// again while the pass phrase was wrong and tries are left; a run that would
// write more than `allowance` bytes is judged too large. False when no
// temporary could be made, said.
[[nodiscard]] bool RunWithTries(const Job& job, GpgCommand& command, std::uint64_t allowance,
                                TriedOutput& output, GpgRun& run);

// A run beside a listing, apart from the terminal: its one try's output in
// a temporary file beside the job's output, whom that output is encrypted
// to, its status lines, and whether it said anything on its standard error.
struct ApartRun {
  TriedOutput output;
  GpgRun run;
  EncryptedTo recipients;
  GpgStatus status;
  bool said = false;
};

// Runs the listing and `command` at once: the listing's records into
// `listing` (how it ended into `listed`), `command` apart from the terminal,
// with nothing to ask the user, its stdout into a new temporary file beside
// the output. False when no temporary could be made, said; a command too
// long to build runs nothing, said.
[[nodiscard]] bool RunBesideListing(const Job& job, GpgCommand& listing_command,
                                    KeyListing& listing, ChildEnd& listed, GpgCommand& command,
                                    ApartRun& apart);

// Runs gpg with its stdout into `file`, which stands at `start`, again while
// the pass phrase was wrong and tries are left, a try's output cut off
// before the next. A run that would write more than `allowance` bytes is
// judged too large. The last try's output stays for the caller to keep or
// cut.
void RunIntoFileWithTries(const Job& job, GpgCommand& command, ByteFile& file, std::uint64_t start,
                          std::uint64_t allowance, GpgRun& run);

// Reports a run whose output is not kept; false when there is nothing to
// keep, with `result` the exit code.
[[nodiscard]] bool KeepRun(const Job& job, const GpgRun& run, int& result);

// Ends an output written into `temporary`. One kept is synced, for it must be
// on the disk before it takes the old one's place (a wipe of the plain text
// may follow at once, and must never last where the output did not), and
// renamed over the job's output, which makes its new name durable too; one
// not kept, or not written whole, is wiped. Gives false, having said why,
// when it could not be written or put in place.
[[nodiscard]] bool PlaceOutput(const Job& job, ByteFile& file, std::string_view temporary,
                               bool keep);

// Ends a run's output, written into `output`: it takes the job's output's
// place, durably, if the run is judged complete, else it is wiped and the
// run's outcome said; gives the exit code. A shared output takes FILE's
// mode, never wider than rw-r--r--; a private one, or one whose FILE is
// gone, stays the owner's alone.
int FinishOutput(const Job& job, TriedOutput& output, const GpgRun& run, FileCreate mode);

// Runs gpg into a temporary file beside the output, which then takes the
// output's place, durably, if the run is judged complete. A shared output
// takes FILE's mode, never wider than rw-r--r--; a private one, or one
// whose FILE is gone, stays the owner's alone. The output may come to
// `allowance` bytes. `taken`, where given, gets the run.
int RunIntoOutput(const Job& job, GpgCommand& command, FileCreate mode,
                  std::uint64_t allowance = kNoOutputLimit, GpgRun* taken = nullptr);

}  // namespace mw::pgp
