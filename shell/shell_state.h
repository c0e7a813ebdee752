// What one run of mailwax carries from command to command.
#pragma once

#include "config/shell_config.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace mw {

inline constexpr std::size_t kMessageNameMax = 8;

struct ShellState {
  Text<kTextMax> message_file_path;
  ShellConfig config;
  Text<kMessageNameMax> message_name;
  Text<kBlueWaveBaseMax> blue_wave_base_directory;
  Text<kTextMax> recipient_id;
  // The message file as the command found it, when it was there: the
  // rewrite replaces that file, never another put in its place.
  bool message_known = false;
  FileIdentity message_identity;
  // The letter of the chosen command, or the tail of the last PGP run.
  Text<kTextMax> selection;
  int exit_code = 0;
};

// What the command loop does once a command returns.
enum class Next : unsigned char {
  kMenu,  // show the menu again
  kEnd,   // end the run with the state's exit code
};

}  // namespace mw
