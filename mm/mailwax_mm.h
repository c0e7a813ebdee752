// mailwax-mm: gives mailwax the folders of a Blue Wave reader around a
// letter of MultiMail's.
#pragma once

#include <string_view>

namespace mw::mm {

// The private folder's parts, named from it.
inline constexpr std::string_view kFolderStem = "mailwax-mm.";
inline constexpr std::string_view kStartFolder = "start";
inline constexpr std::string_view kReplyFolder = "reply";
inline constexpr std::string_view kGivenName = "given";
inline constexpr std::string_view kBackName = "back";
// The copy's name when the letter's own would not do in the reply folder.
inline constexpr std::string_view kStandInName = "letter.txt";

// Runs mailwax on a copy of the letter and puts the result back; gives the
// exit code. `own_path` is how this program was started, so that mailwax is
// found beside it.
int RunMailwaxMm(std::string_view own_path, std::string_view letter);

// The name the letter's copy takes in the reply folder: its own, unless
// mailwax keeps a working file of that name there or the name would not
// reach PGP as one word.
std::string_view ChooseCopyName(std::string_view letter_name);

}  // namespace mw::mm
