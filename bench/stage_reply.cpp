// stage_reply strip BASE_FOLDER MESSAGE | assemble BASE_FOLDER MESSAGE ARMORED
// Runs the real staging or rewrite once on the given files.
#include <cstdio>
#include <cstring>

#include "shell/quote_stripper.h"
#include "shell/reply_assembler.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  static mw::ShellState state;
  if (!mw::Assign(state.blue_wave_base_directory, argv[2]) ||
      !mw::Assign(state.message_file_path, argv[3])) {
    return 2;
  }
  mw::ComputeMessageName(state);
  if (std::strcmp(argv[1], "strip") == 0) {
    return mw::HoldMessageFile(state) && mw::StripQuotes(state) == mw::Staging::kStaged ? 0 : 1;
  }
  if (std::strcmp(argv[1], "assemble") == 0 && argc == 5) {
    mw::FileMode mode;
    // As the outgoing commands: a message not there has no mode to keep.
    (void)mw::ReadFileMode(argv[3], mode);
    return mw::AssembleReply(state, argv[3], argv[4], mode) == mw::Assembly::kDone ? 0 : 1;
  }
  return 2;
}
