// mailwax --check --multimail, MultiMail's side: the settings of its
// .mmailrc that decide what reaches mailwax (MultiMail 0.52 reads them in
// mmail/resource.cc and uses them in interfac/lettpost.cc).
#include <string_view>

#include "config/mmailrc.h"
#include "platform/process.h"
#include "shell/reply_assembler.h"
#include "shell/setup_check_report.h"

namespace mw {
namespace {

constexpr std::string_view kMailwaxMm = "mailwax-mm";

// Just the last part of the path counts, so /usr/bin/mailwax-mm passes as well as the bare name;
// the match is exact, case included.
bool NamesMailwaxMm(std::string_view program) {
  std::string_view name = LastPart(program);
  return name == kMailwaxMm || name == "mailwax-mm.exe";
}

// MultiMail runs "EDITOR LETTER" through the shell.
void CheckReaderEditor(Check& check, const MultiMailSettings& settings) {
  std::string_view editor = View(settings.editor);
  // With no blank this is npos and the program is the whole setting. For "mailwax-mm -x" it is 10:
  // the name passes, and the argument is refused further down. A path that holds a blank is cut
  // there too, and fails the name test.
  std::size_t blank = editor.find_first_of(" \t");
  std::string_view program = Slice(editor, 0, blank);
  Text<kTextMax> found;
  if (editor.empty()) {
    WriteItem(check, Verdict::kWrong, {"editor: not set, so MultiMail runs $EDITOR or vi"});
  } else if (!NamesMailwaxMm(program)) {
    WriteItem(check, Verdict::kWrong, {"editor: \"", editor, "\" is not mailwax-mm"});
  } else if (blank != std::string_view::npos) {
    WriteItem(check, Verdict::kWrong,
              {"editor: \"", editor, "\": mailwax-mm takes the letter alone"});
  } else if (!FindProgram(program, found)) {
    // Looked for last, so this item comes only for a setting that is otherwise right: the right
    // name with nothing after it.
    WriteItem(check, Verdict::kWrong, {"editor: \"", editor, "\" is not found"});
    WriteHint({"Name it by its whole path, as the install put it, or put its folder on PATH."});
    return;
  } else {
    WriteItem(check, Verdict::kOk, {"editor: \"", editor, "\" is ", View(found)});
    return;
  }
  WriteHint({"Put this line in .mmailrc:  editor: mailwax-mm"});
}

// Either set is right for some packets: mailwax-mm undoes MultiMail's
// conversion for the others, where the characters allow.
void CheckCharset(Check& check, const MultiMailSettings& settings) {
  // Both charsets get kOk: the item only tells which one is in force and whether .mmailrc chose
  // it.
  std::string_view given = settings.charset_given ? "" : " (MultiMail's default)";
  if (settings.latin1_console) {
    WriteItem(check, Verdict::kOk, {"Charset: Latin-1", given, ", as SOUP and internet areas are"});
  } else {
    WriteItem(check, Verdict::kOk, {"Charset: CP437", given, ", as QWK and Blue Wave areas are"});
  }
  WriteHint({"MultiMail converts other areas' text; mailwax-mm converts it back where"});
  WriteHint({"it can: mailwax-mm(1) lists the characters that cannot come back."});
}

void CheckQuoteWrap(Check& check, const MultiMailSettings& settings) {
  // The width in force, which can differ from the number in the file; the verdict rests on this
  // one.
  int columns = QuoteWrapColumns(settings);
  char digits[kDecimalMax];
  char more_digits[kDecimalMax];
  std::size_t kept = static_cast<std::size_t>(QuotedTextMax(settings, false));
  if (columns == kQuoteWrapColsMost) {
    WriteItem(check, Verdict::kOk,
              {"QuoteWrapCols: 80: quoted lines of up to ", FormatDecimal(kept, digits),
               " characters stay whole"});
    return;
  }
  std::string_view taken = FormatDecimal(static_cast<std::size_t>(columns), digits);
  // Equal means the file's own number is in force, 0 that none was set, and anything else that it
  // was replaced. A 10 in the file, outside 20 to 80, gets the last wording.
  if (settings.quote_wrap_cols == columns) {
    WriteItem(check, Verdict::kWrong, {"QuoteWrapCols: ", taken});
  } else if (settings.quote_wrap_cols == 0) {
    WriteItem(check, Verdict::kWrong, {"QuoteWrapCols: ", taken, " (MultiMail's default)"});
  } else {
    WriteItem(check, Verdict::kWrong, {"QuoteWrapCols: taken as ", taken, " (20 to 80 are taken)"});
  }
  WriteHint({"Quoted lines of ", FormatDecimal(kept + 1, more_digits),
             " characters or more are rewrapped: a signature over"});
  // The 73 is written out here, while the kOk item computes its number: a change in QuotedTextMax
  // must be carried over to this text.
  WriteHint({"them fails. With QuoteWrapCols: 80 lines of up to 73 stay whole."});
}

// Judges the setting in force, default included; use_taglines_given changes the wording alone, not
// the verdict.
void CheckTaglines(Check& check, const MultiMailSettings& settings) {
  if (!settings.use_taglines) {
    WriteItem(check, Verdict::kOk, {"UseTaglines: No"});
    return;
  }
  WriteItem(check, Verdict::kWrong,
            {"UseTaglines: Yes", settings.use_taglines_given ? "" : " (the default)",
             ": MultiMail offers a tagline after mailwax"});
  WriteHint({"It would stand below a signed or encrypted block, outside it. Set"});
  WriteHint({"UseTaglines: No"});
}

}  // namespace

// Reads .mmailrc once and hands the same settings to the four checks, none of which stops the
// next. They run only after kRead: the other outcomes leave no settings to judge, so each reports
// one item and returns.
void CheckMultiMailSettings(Check& check) {
  MultiMailSettings settings;
  Text<kTextMax> path;
  switch (ReadMultiMailSettings(settings, path)) {
    case MultiMailRead::kNoFolder:
      WriteItem(check, Verdict::kWrong, {".mmailrc: neither MMAIL nor HOME names its folder"});
      return;
    case MultiMailRead::kMissing:
      WriteItem(check, Verdict::kWrong, {".mmailrc: \"", View(path), "\" is not there"});
      // These values must stay ones that the checks accept; for Charset, Latin-1 would pass too.
      WriteHint({"MultiMail writes it when it first starts; then set in it:"});
      WriteHint({"  editor: mailwax-mm"});
      WriteHint({"  Charset: CP437"});
      WriteHint({"  QuoteWrapCols: 80"});
      WriteHint({"  UseTaglines: No"});
      return;
    case MultiMailRead::kUnreadable:
      WriteItem(check, Verdict::kWrong, {".mmailrc: \"", View(path), "\" cannot be read whole"});
      return;
    case MultiMailRead::kRead:
      break;
  }
  WriteItem(check, Verdict::kOk, {".mmailrc: \"", View(path), "\""});
  CheckReaderEditor(check, settings);
  CheckCharset(check, settings);
  CheckQuoteWrap(check, settings);
  CheckTaglines(check, settings);
}

}  // namespace mw
