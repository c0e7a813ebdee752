/*
 * Runs the user's editor on a letter and gives back an exit code. PassHandOff puts the editor and
 * the character set into the environment, and a later run reads them there in RunEditorHandOff. On
 * a UTF-8 terminal, EditThroughCopy converts the letter into a temporary copy, runs the editor on
 * that, converts the result into a second copy and replaces the letter only if the bytes differ.
 */
#include "mm/editor_handoff.h"

#include "mm/letter_files.h"
#include "mm/mm_report.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace mw::mm {
namespace {

constexpr char kCp437Name[] = "cp437";
constexpr char kLatin1Name[] = "latin1";

// An unknown name still sets `set` to CP437, but the false result makes RunEditorHandOff refuse
// the run.
bool ReadSet(TextSet& set) {
  Text<kTextMax> name;
  if (!ReadEnvironment(kHandOffSet, name)) return false;
  set = View(name) == kLatin1Name ? TextSet::kLatin1 : TextSet::kCp437;
  return View(name) == kLatin1Name || View(name) == kCp437Name;
}

// A copy of the text goes once done with; one that cannot go is said (the
// private folder's removal takes it later).
void DropCopy(std::string_view name) {
  // A name whose file was never made is passed over in silence, so callers may drop a copy after
  // any failure.
  if (FileExists(name) && !WipeFile(name)) ReportToMailwax("could not remove the copy ", name);
}

bool IntoTemporary(std::string_view beside, Text<kTextMax>& name, std::string_view from,
                   bool to_utf8, TextSet set, unsigned& unmatched) {
  FileHandle made;
  if (!CreateTemporaryBeside(beside, made, name)) return false;
  if (from.empty()) return CloseFile(made);  // nothing yet: an empty copy
  // Both conversions close `made` themselves, even on failure. Only the way back counts in
  // `unmatched`.
  return to_utf8 ? ConvertToUtf8(from, made, set) : ConvertFromUtf8(from, made, set, unmatched);
}

// The editor on the UTF-8 copy `shown`; then what it left, converted back,
// goes into `file` if it differs.
int EditThroughCopy(std::string_view editor, std::string_view file, TextSet set) {
  Text<kTextMax> shown;
  Text<kTextMax> back;
  unsigned unmatched = 0;
  // A new letter has no file yet: the editor starts from nothing.
  bool existed = FileExists(file);
  if (!IntoTemporary(file, shown, existed ? file : std::string_view(), true, set, unmatched)) {
    DropCopy(View(shown));
    // Tells RunEditorHandOff that the editor never ran for want of a copy; the report is made
    // there.
    return -1;
  }
  FileStamp file_before = StampFile(file);
  // Stamped after the conversion has written the copy, so that only a later change counts as a
  // save.
  FileStamp shown_before = StampFile(View(shown));
  ChildEnd end = RunProgram(editor, View(shown));
  if (!end.started) {
    DropCopy(View(shown));
    ReportToMailwax("the editor cannot be started: ", editor);
    return 1;
  }
  bool saved = !(StampFile(View(shown)) == shown_before);
  bool converted = IntoTemporary(file, back, View(shown), false, set, unmatched);
  DropCopy(View(shown));
  if (!converted) {
    DropCopy(View(back));
    ReportToMailwax("what the editor wrote could not be taken back into ", file);
    return 1;
  }
  bool put = true;
  // A new letter the editor did not save is not created at all. An existing one whose bytes come
  // back the same is not rewritten; if it was saved, only its time moves.
  if ((!existed && !saved) || HoldSameBytes(View(back), file)) {
    DropCopy(View(back));
    // Saved as it was: mailwax-mm tells MultiMail so by the letter's time.
    put = !saved || MarkModifiedAfter(file, file_before);
  } else {
    const Wipe replaced = ReplaceWipingOld(View(back), file);
    // kNotWiped still counts as put: the new text is in place, and only a report follows.
    put = replaced != Wipe::kFailed;
    if (!put) DropCopy(View(back));
    if (replaced == Wipe::kNotWiped) {
      ReportToMailwax(
          "what the editor wrote is in place, but the old bytes could not be "
          "overwritten in ",
          file);
    }
  }
  if (!put) {
    ReportToMailwax("what the editor wrote could not be put into ", file);
    return 1;
  }
  // Not a failure: a euro sign typed into a CP437 letter is stored as ?, counted once and
  // reported, and the editor's exit code still stands.
  if (unmatched > 0) {
    ReportToMailwax(set == TextSet::kCp437 ? "characters that CP437 lacks became ?"
                                           : "characters that Latin-1 lacks became ?");
  }
  return end.exit_code;
}

}  // namespace

bool IsEditorHandOff() {
  Text<kTextMax> editor;
  return ReadEnvironment(kHandOffEditor, editor);
}

bool PassHandOff(std::string_view editor, TextSet set) {
  Text<kTextMax> name;
  // The names written here are the ones ReadSet compares with, so both sides must use the same
  // constants.
  return Assign(name, editor) && SetChildEnvironment(kHandOffEditor, CString(name)) &&
         SetChildEnvironment(kHandOffSet, set == TextSet::kLatin1 ? kLatin1Name : kCp437Name);
}

int RunEditorHandOff(std::string_view file) {
  Text<kTextMax> editor;
  TextSet set = TextSet::kCp437;
  if (!ReadEnvironment(kHandOffEditor, editor) || !ReadSet(set)) {
    ReportToMailwax("no editor or character set was handed over");
    return 1;
  }
  // Without UTF-8 the editor works on the letter itself, with no copy and no conversion.
  if (!TerminalSpeaksUtf8()) {
    ChildEnd end = RunProgram(View(editor), file);
    if (end.started) return end.exit_code;
    ReportToMailwax("the editor cannot be started: ", View(editor));
    return 1;
  }
  int exit_code = EditThroughCopy(View(editor), file, set);
  if (exit_code < 0) {
    ReportToMailwax("no UTF-8 copy for the editor could be made beside ", file);
    return 1;
  }
  return exit_code;
}

}  // namespace mw::mm
