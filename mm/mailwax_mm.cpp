#include "mm/mailwax_mm.h"

#include "config/mmailrc.h"
#include "config/shell_config.h"
#include "config/strict_modes.h"
#include "config/working_names.h"
#include "mm/editor_handoff.h"
#include "mm/letter_files.h"
#include "mm/mm_report.h"
#include "mm/packet_facts.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace mw::mm {
namespace {

// From the start folder and from the reply folder alike, the base folder
// "..\" followed by "reply" is the reply folder: mailwax and PGP reach it
// whichever of the two is current, and no path of any length or with blanks
// in it goes into a PGP command line.
constexpr char kBlueWaveField[] = "..\\";
// Joined with the copy's name and read from the start folder: a copy named "ann.001" reaches
// mailwax as "../reply/ann.001".
constexpr std::string_view kMessageFromStart = "../reply/";
constexpr std::string_view kMailwaxName = "mailwax.exe";
constexpr std::string_view kWorkingNames[] = {kCopyName, kStagedName, kPgpOutputName,
                                              kOldReplyTempName};

// How the letter's text goes to mailwax and back: MultiMail has it in the
// console's set (its Charset) and converts it into the area's set when it
// stores it; mailwax works in the area's set, which is what is signed and
// what the other end verifies.
struct Passage {
  TextSet text_set = TextSet::kCp437;  // the set mailwax works in
  int wrap_cols = 0;                   // MultiMail's QuoteWrapCols, as it takes it
  int text_width = 0;                  // the text it wrapped at, behind this letter's quotes
  ByteMap in;                          // the console's set into it
  ByteMap out;                         // and back
  PacketFacts facts;
  PacketWitness witness;  // the packet's letters, where there are some
  bool has_witness = false;
};

// Once made, the private folder is held and current: every name in it is
// reached from the hold, never through its path, which another folder could
// come to stand under; its path only names it in what is said.
struct Folder {
  Text<kTextMax> root;   // the private folder's path, closed by a separator
  Text<kTextMax> start;  // these from the folder itself
  Text<kTextMax> reply;
  Text<kTextMax> copy;
  Text<kTextMax> given;
  Text<kTextMax> back;
  HeldFolder held;
};

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Where the last part of a path begins: 5 for "mail/ann.001", 0 for a path without a separator.
std::size_t NameStart(std::string_view path) {
  std::size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1])) --at;
  return at;
}

// mailwax beside this program, as installed, or else on the search path.
bool FindMailwax(std::string_view own_path, Text<kTextMax>& found) {
  // Started by a bare name, `own_path` has no folder part and only the search path is left. A
  // folder too long for the buffer ends there as well.
  Text<kTextMax> beside;
  std::size_t folder_end = NameStart(own_path);
  if (folder_end > 0 && Assign(beside, Slice(own_path, 0, folder_end)) &&
      Append(beside, kMailwaxName) && FindProgram(View(beside), found)) {
    return true;
  }
  return FindProgram(kMailwaxName, found);
}

bool Join(Text<kTextMax>& out, std::string_view folder, std::string_view name,
          std::string_view more = {}) {
  return Assign(out, folder) && Append(out, name) && Append(out, more);
}

// The copy's whole path must fit too: a reply that cannot go back is said
// to be kept under it.
bool NameFolder(Folder& folder, std::string_view copy_name) {
  Text<kTextMax> whole_copy;
  return Join(folder.start, kStartFolder, "/") && Join(folder.reply, kReplyFolder, "/") &&
         Join(folder.copy, View(folder.reply), copy_name) && Assign(folder.given, kGivenName) &&
         Assign(folder.back, kBackName) && Join(whole_copy, View(folder.root), View(folder.copy));
}

bool WriteBlueWaveConfig(const Folder& folder) {
  Text<kTextMax> name;
  FileHandle file;
  if (!Join(name, View(folder.start), kBlueWaveConfigName)) return false;
  if (!CreateNewFile(View(name), FileCreate::kPrivate, file)) return false;
  // The size takes in the closing zero byte: three characters and the zero, four bytes.
  bool written = WriteBytes(file, kBlueWaveField, sizeof kBlueWaveField);
  return CloseFile(file) && written;
}

TextSet ConsoleSet(const MultiMailSettings& settings) {
  return settings.latin1_console ? TextSet::kLatin1 : TextSet::kCp437;
}

void PlanPassage(std::string_view letter, Passage& passage) {
  MultiMailSettings settings;
  Text<kTextMax> path;
  // Without a .mmailrc MultiMail goes by its defaults, and so does this.
  (void)ReadMultiMailSettings(settings, path);
  LetterQuoting quoting = ReadQuoting(letter);
  passage.wrap_cols = QuoteWrapColumns(settings);
  passage.text_width = QuotedTextMax(settings, quoting.internet) + 1;
  passage.facts = FindPacketFacts(letter, quoting.quoted, quoting.internet);
  TextSet console = ConsoleSet(settings);
  // Where the area's set cannot be told, the text stays as MultiMail has it.
  passage.text_set = passage.facts.set_known ? passage.facts.set : console;
  MapNothing(passage.in);
  MapNothing(passage.out);
  if (passage.text_set != console) {
    MapAsMultiMail(console, passage.in);
    MapAsMultiMail(passage.text_set, passage.out);
  }
  passage.has_witness = MakePacketWitness(passage.facts, passage.in, passage.witness);
}

// What mailwax is told: where the reply writer splits lines, and that
// mailwax-mm (`own`) stands in for the editor, which `editor` names.
bool PassFacts(const Passage& passage, std::string_view editor) {
  Text<16> split;
  if (passage.facts.split_from > 0 && (!AppendDecimal(split, passage.facts.split_from) ||
                                       !SetChildEnvironment(kSplitFromVariable, CString(split)))) {
    return false;
  }
  Text<16> cols;
  Text<16> width;
  if (!AppendDecimal(cols, static_cast<unsigned>(passage.wrap_cols)) ||
      !AppendDecimal(width, static_cast<unsigned>(passage.text_width)) ||
      !SetChildEnvironment(kQuoteWrapVariable, CString(cols)) ||
      !SetChildEnvironment(kQuoteWidthVariable, CString(width))) {
    return false;
  }
  return PassHandOff(editor, passage.text_set);
}

// The start folder with both configuration files, the reply folder, and
// the letter's copy in it. mailwax's editor is mailwax-mm (`own`), which
// runs the user's.
bool LayOut(const Folder& folder, std::string_view settings, std::string_view letter,
            std::string_view own, const Passage& passage, LetterCopy& copied) {
  copied = LetterCopy::kFailed;
  Text<kTextMax> from;
  Text<kTextMax> to;
  Text<kTextMax> editor;
  // Made by this run, never one that stood there.
  if (!CreateNewFolder(View(folder.start)) || !CreateNewFolder(View(folder.reply))) return false;
  if (!WriteBlueWaveConfig(folder)) return false;
  if (!Join(from, settings, kShellConfigName) || !Join(to, View(folder.start), kShellConfigName))
    return false;
  if (!CopyFileBytes(View(from), View(to), own, &editor) || !PassFacts(passage, View(editor)))
    return false;
  copied = CopyLetterIn(letter, View(folder.copy), View(folder.given), passage.in,
                        passage.has_witness ? &passage.witness.witness : nullptr);
  return copied == LetterCopy::kCopied;
}

// MultiMail takes a letter whose modification time moved on; one left as it
// was asks "Cancel this letter?". kNotWiped: put back, but the old letter's
// bytes could not be overwritten.
Wipe PutBack(const Folder& folder, std::string_view letter, const Passage& passage,
             const FileStamp& letter_before, const FileStamp& copy_before) {
  bool changed = !HoldSameBytes(View(folder.given), View(folder.copy));
  bool saved = !(StampFile(View(folder.copy)) == copy_before);
  if (!changed && !(saved && !letter_before.exists)) {
    // Saved as it was: MultiMail must see it saved, as after any editor.
    return !saved || MarkModifiedAfter(letter, letter_before) ? Wipe::kWiped : Wipe::kFailed;
  }
  if (!WriteWithLfEnds(View(folder.copy), View(folder.back), letter, passage.out)) {
    return Wipe::kFailed;
  }
  const Wipe put = ReplaceWipingOld(View(folder.back), letter);
  return put == Wipe::kFailed || MarkModifiedAfter(letter, letter_before) ? put : Wipe::kFailed;
}

// A settings file or a letter's folder that another user could change
// under the run (put in its own editor, swap the private folder) is
// refused with one line and the mend, as mailwax refuses its own.
bool RefuseExposed(std::string_view what, std::string_view path) {
  Text<kTextMax> host;
  ExposureReport report;
  if (!ToHostPath(path, host) || !DescribeExposure(View(host), report)) return false;
  Text<kTextMax> rest;
  (void)Assign(rest, View(report.problem));
  (void)Append(rest, ": nothing was done. Mend it: ");
  (void)Append(rest, View(report.mend));
  Report(what, View(host), " ", View(rest));
  return true;
}

int EndRunKeepingFolder(int exit_code) {
  if (HeldSignal() != 0) EndByHeldSignal(HeldSignal());
  return exit_code;
}

// What the private folder holds goes through the hold, wherever it was
// moved; the folder itself where its path still leads to it.
int EndRun(Folder& folder, int exit_code) {
  const Wipe removed = RemoveHeldFolder(folder.held, View(folder.root));
  if (removed == Wipe::kFailed) {
    Report("could not remove the private folder ", View(folder.root));
    exit_code = exit_code == 0 ? 1 : exit_code;
  } else if (removed == Wipe::kNotWiped) {
    Report("the private folder ", View(folder.root),
           " is removed, but not every copy in it could be overwritten: what they held may "
           "stay on the disk");
  }
  return EndRunKeepingFolder(exit_code);
}

// Another folder under the private folder's name (the real one moved aside)
// would give mailwax another's settings, or MultiMail another's letter.
bool ReportMovedAway(const Folder& folder) {
  if (IsStillAt(View(folder.root), folder.held)) return false;
  Report("the private folder ", View(folder.root),
         " was moved or replaced while mailwax ran: nothing was put back");
  return true;
}

int RunInFolder(Folder& folder, std::string_view mailwax, std::string_view own,
                std::string_view settings, std::string_view letter) {
  static Passage passage;
  PlanPassage(letter, passage);
  LetterCopy copied = LetterCopy::kFailed;
  if (!LayOut(folder, settings, letter, own, passage, copied)) {
    if (copied == LetterCopy::kNotPlain) {
      Report("the letter ", letter, " is not a plain file: nothing was done");
    } else {
      Report("could not copy the letter into ", View(folder.root));
    }
    return EndRun(folder, 1);
  }
  if (HeldSignal() != 0) return EndRun(folder, 1);
  FileStamp letter_before = StampFile(letter);
  FileStamp copy_before = StampFile(View(folder.copy));
  Text<kTextMax> message;
  if (!Join(message, kMessageFromStart, Slice(View(folder.copy), View(folder.reply).size())))
    return EndRun(folder, 1);
  if (ReportMovedAway(folder)) return EndRun(folder, 1);
  ProgramEnd end = RunProgramForEnd(mailwax, View(message), View(folder.start));
  if (!end.started) {
    Report("could not start ", mailwax);
    return EndRun(folder, 1);
  }
  if (ReportMovedAway(folder)) return EndRun(folder, 1);
  const Wipe put = PutBack(folder, letter, passage, letter_before, copy_before);
  if (put == Wipe::kFailed) {
    // The copy is the one place the reply as mailwax left it stands: the
    // private folder stays so that it is not lost.
    Text<kTextMax> kept;
    (void)Join(kept, View(folder.root), View(folder.copy));
    Report("could not put the reply back into ", letter, ": it is kept in ", View(kept));
    ReleaseFolder(folder.held);
    return EndRunKeepingFolder(1);
  }
  if (put == Wipe::kNotWiped) {
    Report("the reply is in ", letter,
           ", but the old letter's bytes could not be overwritten: they may stay on the disk");
  }
  return EndRun(folder, end.exit_code);
}

}  // namespace

std::string_view ChooseCopyName(std::string_view name) {
  bool plain = !name.empty() && name.size() <= 64 && name.front() != '-' && name.front() != '.';
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= ' ' || c == ':' || c == 0x7f) plain = false;
  }
  for (std::string_view working : kWorkingNames) {
    if (EqualsIgnoringCase(name, working)) plain = false;
  }
  return plain ? name : kStandInName;
}

// The programs and the letter are named whole before the private folder
// becomes the current one.
bool FindPrograms(std::string_view own_path, Text<kTextMax>& mailwax, Text<kTextMax>& own) {
  Text<kTextMax> found;
  if (!FindMailwax(own_path, found) || !MakePathWhole(View(found), mailwax)) {
    Report("cannot find mailwax beside mailwax-mm or on PATH");
    return false;
  }
  if (!FindProgram(own_path, found) || !MakePathWhole(View(found), own)) {
    Report("cannot find itself as ", own_path);
    return false;
  }
  return true;
}

int RunMailwaxMm(std::string_view own_path, std::string_view given_letter) {
  HoldEndingSignals();
  // Past ulimit -f a copy fails, and the private folder is wiped as ever.
  FailWritesPastSizeLimit();
  if (given_letter.empty()) {
    Report("no letter was named: MultiMail names the letter's file");
    return 1;
  }
  Text<kTextMax> mailwax;
  Text<kTextMax> own;
  if (!FindPrograms(own_path, mailwax, own)) return 1;
  Text<kTextMax> whole_letter;
  if (!MakePathWhole(given_letter, whole_letter)) {
    Report("the letter's path is too long once made whole: ", given_letter);
    return 1;
  }
  std::string_view letter = View(whole_letter);
  Text<kTextMax> settings;
  Text<kTextMax> settings_file;
  if (!FindUserSettingsFolder(settings) || !Join(settings_file, View(settings), kShellConfigName) ||
      !FileExists(View(settings_file))) {
    Report("no ",
           View(settings_file).empty() ? "mailwax.cfg (HOME is not set)" : View(settings_file),
           ": write it with mailwax-install --multimail");
    return 1;
  }
  std::size_t name_start = NameStart(letter);
  Text<kTextMax> parent = whole_letter;
  KeepFirst(parent, name_start);
  if (RefuseExposed("the settings ", View(settings_file)) ||
      RefuseExposed("the letter's folder ", View(parent))) {
    return 1;
  }
  static Folder folder;
  if (!CreatePrivateFolder(View(parent), kFolderStem, folder.root)) {
    Report("cannot make a private folder in ", View(parent));
    return 1;
  }
  if (!HoldFolder(View(folder.root), folder.held) ||
      !EnterHeldFolder(folder.held, View(folder.root))) {
    Report("cannot hold the private folder ", View(folder.root));
    return EndRun(folder, 1);
  }
  if (!NameFolder(folder, ChooseCopyName(Slice(letter, name_start)))) {
    Report("the letter's folder has too long a path: ", View(parent));
    return EndRun(folder, 1);
  }
  return RunInFolder(folder, View(mailwax), View(own), View(settings), letter);
}

}  // namespace mw::mm
