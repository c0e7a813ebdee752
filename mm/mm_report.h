// How mailwax-mm says that it failed.
#pragma once

#include <string_view>

namespace mw::mm {

// "mailwax-mm: " and the pieces, as one line: on a cleared screen until a key,
// since MultiMail's pause after a non-zero exit is two seconds under a stale
// screen, followed by its question "Cancel this letter?"; on standard error
// where there is no terminal.
void Report(std::string_view first, std::string_view second = {}, std::string_view third = {},
            std::string_view fourth = {});
// The same where mailwax-mm stands in for the editor of the mailwax it runs.
void ReportToMailwax(std::string_view first, std::string_view second = {});

}  // namespace mw::mm
