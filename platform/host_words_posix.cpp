/*
 * Defines kHostWords with the shell commands and hints a POSIX user can type; the hint arrays have
 * static storage, so the pointers the table keeps to them stay valid for the whole run.
 */
#include <iterator>

#include "platform/host_words.h"

namespace mw {
namespace {

// The \0 in printf's format writes the zero byte that ends the folder field; the single quotes
// keep the shell from taking the backslash away.
constexpr std::string_view kNewHere[] = {
    "The mail reader keeps it where it starts mailwax. To make one here that",
    "names this folder as the Blue Wave folder, with its reply folder, run:",
    "  printf '%s\\0' \"$PWD/\" > bwave200.cfg && mkdir -p reply",
    "(another folder F: printf '%s\\0' F/ > bwave200.cfg && mkdir -p F/reply)",
};
constexpr std::string_view kNewElsewhere[] = {
    "For a folder F whose path with its closing / fits (a link to this one",
    "will do:  ln -s \"$PWD\" F), run here:",
    "  printf '%s\\0' F/ > bwave200.cfg && mkdir -p F/reply",
};
constexpr std::string_view kRewrite[] = {
    "The folder's path holds at most 30 bytes; for a shorter folder F, write",
    "the file anew:  printf '%s\\0' F/ > bwave200.cfg",
};

}  // namespace

// Designated initializers must keep the order of HostWords' fields. Each command ends in a blank
// because its path follows directly.
const HostWords kHostWords = {
    .installer = "mailwax-install",
    .make_folder = "  mkdir -p ",
    .allow_writing = "  chmod u+w ",
    .forbid_others_writing = "chmod go-w ",
    .make_own = "sudo chown \"$USER\" ",
    .editor_example = "/usr/bin/nano",
    .no_settings_folder = "HOME names no folder from the root, or one too long",
    .quote = '\'',
    .has_front = true,
    .pgp_found_as = "pgp",
    .new_blue_wave_here = {kNewHere, std::size(kNewHere)},
    .new_blue_wave_elsewhere = {kNewElsewhere, std::size(kNewElsewhere)},
    .rewrite_blue_wave = {kRewrite, std::size(kRewrite)},
};

}  // namespace mw
