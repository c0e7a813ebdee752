#include "shell/pgp_runner.h"

#include "config/shell_config.h"
#include "config/working_names.h"
#include "platform/file_system.h"
#include "shell/child_program.h"
#include "shell/reply_assembler.h"

namespace mw {
namespace {

// The reply folder as it stood once the run's start had judged it; kept
// out of the run's state, which on DOS would then take room while a child
// runs.
HeldFolder g_reply_folder;
// Whether the message lay in that folder then: Sign, Encrypt and Post key
// hand PGP its path, which must go on leading there.
bool g_message_in_reply_folder = false;

enum class Piece : unsigned char { kText, kMessagePath, kUserId, kRecipientId, kBaseDirectory };

struct TailPiece {
  Piece piece;
  std::string_view text;
};

struct TailForm {
  PgpRun run;
  // Six is the length of the longest form, Encrypt; a longer one needs a larger array, and count
  // must match the pieces listed.
  TailPiece pieces[6];
  int count;
};

constexpr TailForm kTails[] = {
    {PgpRun::kSign,
     {{Piece::kText, " -sta "},
      {Piece::kMessagePath, {}},
      {Piece::kText, " -u "},
      {Piece::kUserId, {}}},
     4},
    {PgpRun::kEncrypt,
     {{Piece::kText, " -seaw "},
      {Piece::kMessagePath, {}},
      {Piece::kText, " "},
      {Piece::kRecipientId, {}},
      {Piece::kText, " -u "},
      {Piece::kUserId, {}}},
     6},
    {PgpRun::kPostKey,
     {{Piece::kText, " -kxa "},
      {Piece::kUserId, {}},
      {Piece::kText, " "},
      {Piece::kMessagePath, {}}},
     4},
    {PgpRun::kDecrypt, {{Piece::kText, kStagedWord}}, 1},
    {PgpRun::kVerify, {{Piece::kText, kStagedWord}}, 1},
    {PgpRun::kGetKey,
     {{Piece::kText, " -ka "},
      {Piece::kBaseDirectory, {}},
      {Piece::kText, "reply\\"},
      {Piece::kText, kStagedName}},
     4},
};

std::string_view PieceText(const ShellState& state, const TailPiece& piece) {
  switch (piece.piece) {
    case Piece::kText:
      return piece.text;
    case Piece::kMessagePath:
      return View(state.message_file_path);
    case Piece::kUserId:
      return View(state.config.user_id);
    case Piece::kRecipientId:
      return View(state.recipient_id);
    case Piece::kBaseDirectory:
      return View(state.blue_wave_base_directory);
  }
  // Reached only by a value that is none of the five enumerators.
  return {};
}

}  // namespace

bool BuildPgpTail(const ShellState& state, PgpRun run, Text<kTextMax>& tail) {
  Clear(tail);
  bool whole = true;
  for (const TailForm& form : kTails) {
    if (form.run != run) continue;
    // Append stands before && so that each piece is tried even after one has failed, while a
    // single failure still makes the result false.
    for (int i = 0; i < form.count; ++i)
      whole = Append(tail, PieceText(state, form.pieces[i])) && whole;
  }
  return whole;
}

static_assert(kBlueWaveBaseMax + sizeof "reply" <= kTextMax, "the reply folder's path fits");
void BuildReplyDirectory(const ShellState& state, Text<kTextMax>& directory) {
  CopyText(directory, state.blue_wave_base_directory);
  AppendHead(directory, "reply");  // never cut, as asserted
}

bool CanEnterReplyDirectory(const ShellState& state) {
  Text<kTextMax> directory;
  // Its "." is reached only through the folder itself, so a folder that
  // exists but cannot be searched fails here as it would fail to be entered.
  BuildReplyDirectory(state, directory);
  return Append(directory, "\\.") && IsDirectory(View(directory));
}

// The message's folder as its path names it, "." added so that a link to
// the folder is followed; the current folder for a bare name.
bool BuildMessageFolder(const ShellState& state, Text<kTextMax>& folder) {
  return Assign(folder, FolderOf(View(state.message_file_path))) && Append(folder, ".");
}

void HoldReplyDirectory(const ShellState& state) {
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  g_message_in_reply_folder = false;
  if (!HoldFolderThere(View(directory), g_reply_folder)) return;
  Text<kTextMax> folder;
  g_message_in_reply_folder = BuildMessageFolder(state, folder) && Append(directory, "\\.") &&
                              IsSameFile(View(folder), View(directory));
}

MessageFolder CheckMessageFolder(const ShellState& state) {
  if (!g_message_in_reply_folder) return MessageFolder::kElsewhere;
  Text<kTextMax> folder;
  return BuildMessageFolder(state, folder) && IsStillAt(View(folder), g_reply_folder)
             ? MessageFolder::kHeld
             : MessageFolder::kSwapped;
}

bool EnterReplyDirectory(const ShellState& state) {
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  if (g_reply_folder.native >= 0) return EnterHeldFolder(g_reply_folder, View(directory));
  return ChangeDirectory(View(directory));
}

int ForEachExposed(const ShellState& state, void* context,
                   void (*take)(void* context, std::string_view what, std::string_view host,
                                const ExposureReport& report)) {
  Text<kTextMax> reply;
  BuildReplyDirectory(state, reply);
  struct Named {
    std::string_view what;
    std::string_view path;
  };
  const Named names[] = {
      {"bwave200.cfg", kBlueWaveConfigName},
      {"mailwax.cfg", kShellConfigName},
      {"the Blue Wave folder", View(state.blue_wave_base_directory)},
      {"the reply folder", View(reply)},
  };
  int count = 0;
  for (const Named& named : names) {
    Text<kTextMax> host;
    ExposureReport report;
    if (!ToHostPath(named.path, host) || !DescribeExposure(View(host), report)) continue;
    take(context, named.what, View(host), report);
    ++count;
  }
  return count;
}

bool BuildPgpProgram(const ShellState& state, Text<kTextMax>& program) {
  CopyText(program, state.config.pgp_directory);
  return Append(program, "pgp.exe");
}

ChildEnd RunPgp(ShellState& state, PgpRun run) {
  // PGP reads, replaces or removes the message by its name; the rewrite
  // compares what stands there afterwards with the file the command held.
  ReleaseMessageFile();
  bool whole = BuildPgpTail(state, run, state.selection);
  Text<kTextMax> program;
  whole = BuildPgpProgram(state, program) && whole;
  if (!whole) return ChildEnd{false, false, -1, false};
  return RunChildProgram(View(program), View(state.selection));
}

}  // namespace mw
