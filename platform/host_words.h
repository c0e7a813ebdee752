// The host's own commands and names, as its user types them: the texts that
// tell a user what to run are written in them.
#pragma once

#include <cstddef>
#include <string_view>

namespace mw {

// Lines of a hint, in order.
struct HintLines {
  const std::string_view* lines;
  std::size_t count;
};

struct HostWords {
  std::string_view installer;      // the installer as the user runs it
  std::string_view make_folder;    // a command, then the folder to make
  std::string_view allow_writing;  // a command, then the folder to make writable
  // A command, then a path that others may write, to take their write
  // permission away; and one, then a path, to make it the user's. Empty on
  // hosts without owners and modes, which never need them.
  std::string_view forbid_others_writing;
  std::string_view make_own;
  std::string_view editor_example;  // an editor's whole path
  // Why no settings folder of the user's (where mailwax-mm reads mailwax.cfg)
  // could be found.
  std::string_view no_settings_folder;
  // How a path in a command is quoted: 0 not at all (DOS paths hold no
  // blank), '\'' as a POSIX shell reads it, '"' as Windows' cmd does.
  char quote;
  // What the PGP folder holds: mailwax's GnuPG front, found under this name
  // (empty: "pgp.exe" itself), or, with no front, PGP 2.x.
  bool has_front;
  std::string_view pgp_found_as;
  // bwave200.cfg is missing, and this folder's path fits its field.
  HintLines new_blue_wave_here;
  // bwave200.cfg is missing, and this folder's path does not fit (or cannot
  // be measured): what follows the line that says so.
  HintLines new_blue_wave_elsewhere;
  // bwave200.cfg names no folder.
  HintLines rewrite_blue_wave;
};

extern const HostWords kHostWords;

}  // namespace mw
