// The programs' own texts and the tables of cases built on them, shared by
// the suites of every host (the terminal, Wine, DOSBox), so that each checks
// the same words.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// A row of the 80-column screen: the text, then blanks to the end.
inline std::string Padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// mailwax without mailwax.cfg: rows 1 to 8, in light red. The installer is
// named as the host's user runs it: INSTALL.EXE on DOS and Windows.
inline std::vector<std::string> MissingConfigRows(const std::string& installer) {
  return {
      "",
      "",
      "  ERROR: MAILWAX.CFG Not Found.  Program Aborted.",
      "",
      "  Run " + installer + ".",
      "",
      "  If it still doesn't work, consult the documentation ",
      "  for correct procedures.",
  };
}
inline const std::vector<std::string> kMissingConfigRows = MissingConfigRows("mailwax-install");

inline const std::string kInstallTitle = " Mailwax 1.1 Installation";
inline const std::string kInstallPrompts[] = {
    " Enter the Name AND Path of Your Text Editor: ",
    " Enter the Name AND Path of Your BLUE WAVE Directory: ",
    " Enter the Name AND Path of Your PGP Directory: ",
    " Enter Your Default USER_ID: ",
};
inline const std::string kInstallConfirm = " Is all of the above correct?  [Y/N] ";

// The dialogue once "ed", "bw", "pgp" and "me" have been answered: the rows
// it has written, each in its DOS colour; every other row is blank.
struct DialogueRow {
  int row;
  std::string text;
  int dos_colour;
};
inline const std::vector<std::string> kDialogueAnswers = {"ed", "bw", "pgp", "me"};
inline const std::vector<DialogueRow> kAnsweredDialogue = {
    {1, kInstallTitle, 11},
    {4, kInstallPrompts[0] + "ed", 14},
    {6, kInstallPrompts[1] + "bw", 14},
    {8, kInstallPrompts[2] + "pgp", 14},
    {10, kInstallPrompts[3] + "me", 14},
    {12, kInstallConfirm, 10},
};

inline std::string ConfigFileOf(const std::string& editor, const std::string& bluewave,
                                const std::string& user_id, const std::string& pgp) {
  return editor + "\r\n" + bluewave + "\r\n" + user_id + "\r\n" + pgp + "\r\n";
}

// Answers to the four questions and mailwax.cfg as they must make it.
struct ConfigCase {
  const char* name;
  std::string editor, bluewave, pgp, user_id;
  std::string file;
};
inline std::vector<ConfigCase> TrailingBackslashCases() {
  const std::string b29(29, 'b');
  const std::string b30(30, 'b');
  const std::string digits35 = "C:\\234567890123456789012345678901234";
  const std::string p40 = "C:\\" + std::string(37, 'p');
  const std::string e126(126, 'e');
  return {
      {"all empty", "", "", "", "", "\r\n\\\r\n\r\n\\\r\n"},
      {"usual", "C:\\UTIL\\Q.EXE", "C:\\BWAVE", "C:\\PGP", "Jo Blo",
       "C:\\UTIL\\Q.EXE\r\nC:\\BWAVE\\\r\nJo Blo\r\nC:\\PGP\\\r\n"},
      {"backslash already there", "e", "C:\\BW\\", "C:\\PGP\\", "u",
       "e\r\nC:\\BW\\\r\nu\r\nC:\\PGP\\\r\n"},
      {"Blue Wave 29", "e", b29, "p", "u", "e\r\n" + b29 + "\\\r\nu\r\np\\\r\n"},
      {"Blue Wave 30 stays", "e", b30, "p", "u", "e\r\n" + b30 + "\r\nu\r\np\\\r\n"},
      {"Blue Wave 35 cut to 30", "e", digits35, "p", "u",
       "e\r\n" + digits35.substr(0, 30) + "\r\nu\r\np\\\r\n"},
      {"Blue Wave cut to a backslash", "e", std::string(29, 'b') + "\\xyz", "p", "u",
       "e\r\n" + b29 + "\\\r\nu\r\np\\\r\n"},
      {"PGP 40", "e", "b", p40, "u", "e\r\nb\\\r\nu\r\n" + p40 + "\\\r\n"},
      {"blanks kept", "  ed it  ", " C:\\BW ", " C:\\PGP ", "  Jo  ",
       "  ed it  \r\n C:\\BW \\\r\n  Jo  \r\n C:\\PGP \\\r\n"},
      {"long answers", e126, "b", std::string(125, 'p'), e126,
       e126 + "\r\nb\\\r\n" + e126 + "\r\n" + std::string(125, 'p') + "\\\r\n"},
  };
}

// Verify's prompt after what PGP said: the row it stands on.
struct VerifyPromptCase {
  const char* name;
  const char* say;  // what PGP prints, or none
  int prompt_row;
};
inline const VerifyPromptCase kVerifyPromptCases[] = {
    {"PGP silent", nullptr, 2},
    {"PGP reports", "Good signature from \"Friend\".", 3},
};
inline const std::string kVerifyPrompt = "Press Any Key To Continue:";

}  // namespace e2e
