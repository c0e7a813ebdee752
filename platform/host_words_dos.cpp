#include <iterator>

#include "platform/host_words.h"

namespace mw {
namespace {

// The mail reader writes the file; DOS has no command that writes its zero
// byte, so a copy of the reader's own is the way.
constexpr std::string_view kCopyReaders[] = {
    "The mail reader keeps it in the folder it starts mailwax in. Start mailwax",
    "there, or copy the reader's own here from its folder F:",
    "  COPY F\\BWAVE200.CFG",
};
constexpr std::string_view kRewrite[] = {
    "Its first field is the Blue Wave folder, at most 30 bytes ended by a zero",
    "byte, as the mail reader writes it: copy the reader's own here from its",
    "folder F:  COPY F\\BWAVE200.CFG",
};

}  // namespace

const HostWords kHostWords = {
    .installer = "INSTALL.EXE",
    .make_folder = "  MD ",
    .allow_writing = "  ATTRIB -R ",
    .forbid_others_writing = "",
    .make_own = "",
    .editor_example = "C:\\DOS\\EDIT.COM",
    .no_settings_folder = "there is none on DOS, where mailwax-mm does not run",
    .quote = 0,
    .has_front = false,
    .pgp_found_as = "",
    .new_blue_wave_here = {kCopyReaders, std::size(kCopyReaders)},
    .new_blue_wave_elsewhere = {kCopyReaders + 1, std::size(kCopyReaders) - 1},
    .rewrite_blue_wave = {kRewrite, std::size(kRewrite)},
};

}  // namespace mw
