// mailwax-mm as the editor of the mailwax it runs: the letter's text is in
// its packet's character set (CP437 or Latin-1), which a UTF-8 terminal does
// not show, and what is typed there would go into the packet as UTF-8. So the
// editor gets a copy in UTF-8, and what comes back is converted into the
// packet's set again.
#pragma once

#include <string_view>

#include "mm/text_sets.h"

namespace mw::mm {

// The variables by which mailwax-mm tells the mailwax it runs, and through it
// itself as that mailwax's editor, which editor to run and the text's set.
inline constexpr char kHandOffEditor[] = "MAILWAX_MM_EDITOR";
inline constexpr char kHandOffSet[] = "MAILWAX_MM_SET";

[[nodiscard]] bool IsEditorHandOff();
// Runs the editor named in the environment on `file`, through a UTF-8 copy
// where the terminal speaks UTF-8; gives the exit code.
int RunEditorHandOff(std::string_view file);
// Tells the runs to come the editor and the set; false when it cannot.
[[nodiscard]] bool PassHandOff(std::string_view editor, TextSet set);

}  // namespace mw::mm
