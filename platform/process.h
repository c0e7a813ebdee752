// Child programs and the command line. A child shares the terminal; handing
// the console over to it and taking it back is the caller's part.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw {

// The first argument of the command line; empty when absent. False when it is
// longer than 255 bytes: cut short, a path could name another file.
[[nodiscard]] bool TakeProgramArgument(int argc, char** argv, Text<kTextMax>& argument);

// Finds the program a path names, as RunProgram does: a bare name on the
// host's search path, a DOS name such as PGP.EXE as the host names it.
[[nodiscard]] bool FindProgram(std::string_view path, Text<kTextMax>& found);

// How a child program ended.
struct ChildEnd {
  bool started = false;  // false: not found, or it could not be started
  bool exited = false;   // false: ended by a signal
  int exit_code = -1;
  bool whole = true;  // false: the path or the tail would have reached it cut, so nothing ran
};

// Runs the program with the tail split into words at blanks and tabs, never
// through a shell, and waits for it; Ctrl-C and Ctrl-\ are the child's
// meanwhile. Nothing runs when the host cannot hand over the path or the
// tail whole (DOS takes 79 and 126 bytes, POSIX and Windows 255): a cut path
// would start another program, a cut tail would tell it another thing.
[[nodiscard]] ChildEnd RunProgram(std::string_view path, std::string_view tail);

// Writes to standard error, where a program tells why it cannot start.
void WriteError(std::string_view text);

// Receives a child's output chunk by chunk as it comes. A take that gives
// false wants no more: the child is told to end (SIGTERM on POSIX) and that
// pipe is closed, so that a child that would go on writing stops at once.
struct ByteSink {
  void* context = nullptr;
  bool (*take)(void* context, const char* bytes, std::size_t size) = nullptr;
};

// The most arguments a piped child takes, its own name included.
inline constexpr std::size_t kPipedArgumentsMax = 48;

// A child whose output comes back through pipes, e.g. a tool that reports
// what it did on a channel of its own besides its standard output.
struct PipedChild {
  const char* program = nullptr;           // a path FindProgram gave
  const char* const* arguments = nullptr;  // null-terminated, the child's own name first
  ByteSink output;                         // its standard output; no `take`: the terminal
  ByteSink status;                         // the status channel; no `take`: none
  // The child learns where the status channel is from this option and the
  // channel's number (a descriptor, or a handle on Windows), put right after
  // its own name.
  const char* status_option = nullptr;
  // Apart from the terminal: its standard input is the null device, and what
  // it writes on its standard error comes back through `error` (no `take`:
  // dropped), so that it can neither take a key meant for another program
  // nor write over the screen.
  bool apart = false;
  ByteSink error;
};

// Runs the child with its standard input and error on the terminal (unless
// it runs apart), reads its pipes until the child has closed them, and waits
// for it; Ctrl-C and Ctrl-\ are the child's meanwhile.
[[nodiscard]] ChildEnd RunPipedChild(const PipedChild& child);

// The most piped children that run at once.
inline constexpr std::size_t kPipedChildrenMax = 2;

// Runs the children as RunPipedChild runs one, at once (on a host that cannot,
// one after the other, in their order), and waits for them all: ends[i] is
// how children[i] ended, not started where it could not be. A caught signal
// ends every one that runs.
void RunPipedChildren(const PipedChild* children, std::size_t count, ChildEnd* ends);

// From now on a write past the file-size limit (ulimit -f) fails as a write,
// with the error it gives, rather than end this process before it can remove
// the plain text it made; children get the system's default back. Nothing
// where the host has no such limit.
void FailWritesPastSizeLimit();

// From now on the signals that would end this process at once (hangup,
// termination, Ctrl-C and Ctrl-\ while no child runs, a broken pipe, alarms)
// are caught instead: the signal is noted, a piped child that runs is ended,
// no child starts any more, and the caller finishes in order (removing what
// it made) before it calls EndByCaughtSignal. A signal ignored at the start
// stays ignored.
void CatchEndingSignals();
// The signal caught, or 0.
int CaughtSignal();
// Ends the process by the signal caught, as that signal would have; returns
// only when none was caught.
void EndByCaughtSignal();

// Tells the children to come which terminal they share, through the
// environment variable `variable`, unless it is set already (a program that
// asks for a pass phrase opens that terminal itself). Nothing where the host
// does not name terminals.
void NameTerminalFor(const char* variable);
// Sets an environment variable for the children to come; false when it
// cannot be set.
[[nodiscard]] bool SetChildEnvironment(const char* variable, const char* value);
// The value of an environment variable; false when it is not set or is too
// long to hold whole.
[[nodiscard]] bool ReadEnvironment(const char* variable, Text<kTextMax>& value);

// From here to the end of the run, hangup, terminate, interrupt and quit
// end nothing at once: each is noted, so the program can put its files in
// order first. While a program started below runs, interrupt and quit are
// the child's own, and hangup and terminate are passed on to it.
void HoldEndingSignals();
// The signal noted, 0 when none came.
int HeldSignal();
// Ends the program as the held signal would have.
[[noreturn]] void EndByHeldSignal(int signal_number);

struct ProgramEnd {
  bool started = false;
  int exit_code = 0;
};
// Runs the program found at `path` with one argument, as it stands, in the
// folder `folder`, never through a shell, and waits for it. The caller's own
// current folder stays as it was.
[[nodiscard]] ProgramEnd RunProgramForEnd(std::string_view path, std::string_view argument,
                                          std::string_view folder);

}  // namespace mw
