// The seam between the portable console input (console_input.cpp) and each
// host's console file, which fills the host's side. Private to platform/.
#pragma once

#include <cstddef>

#include "platform/keys.h"

namespace mw {

enum class HostWait : unsigned char {
  kKey,    // ConsoleKeys() holds a key, or has lost one (KeyQueue::lost)
  kBreak,  // Ctrl-Break: the host has dropped what it had not queued yet
  kGone,   // the terminal or console has gone, or was never taken
};

// What waits: a read key, where a lone Esc names nothing and the rest of a
// key's sequence may be waited for longer, or a read line.
enum class KeyWait : unsigned char { kKey, kLine };

// Filled by the host: waits until a key is queued in ConsoleKeys(). With keys
// already queued it first takes in what the host has typed behind them, so
// that a Ctrl-Break typed ahead still counts.
[[nodiscard]] HostWait WaitForHostKey(KeyWait wait);
// Filled by the host: takes back `count` echoed characters, stepping the
// cursor back over each (to the end of the row above from column 1, not past
// column 1 of row 1) and blanking it in the current colour.
void EraseEcho(std::size_t count);
// Filled by the host: drops what has been typed and not yet queued.
void DropHostInput();

// Given to the host: the queue its keys go into, an extended key's zero and
// scan code together (PushExtendedKey).
KeyQueue& ConsoleKeys();
// Given to the host: the input's state as at a new start, no key queued.
void ResetConsoleInput();

}  // namespace mw
