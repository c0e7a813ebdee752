// Child programs on a POSIX host: found and started directly, never through a
// shell, with the tail split into words the way DOS start-up code splits it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/file_system.h"
#include "platform/posix_extras.h"
#include "platform/process.h"

// POSIX declares it nowhere: a program that uses it declares it.
extern char** environ;

namespace mw {
namespace {

// Every word but the last needs a separator after it, so a tail of kTextMax
// bytes holds at most this many words.
constexpr std::size_t kWordsMax = (kTextMax + 1) / 2;
static_assert(kWordsMax == 128, "a 255-byte tail has at most 128 words");
// The program, the words, and the null pointer that ends the list.
constexpr std::size_t kArgumentsMax = 1 + kWordsMax + 1;
static_assert(kArgumentsMax >= kPipedArgumentsMax + 2 + 1,
              "a piped child's arguments, the status option and its number, and the null");
// The words with a zero after each: at most one byte more than the tail.
constexpr std::size_t kWordBytes = kTextMax + 1;

constexpr std::string_view kExeSuffix = ".exe";
// What the C library searches when PATH is not set at all.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";
// The descriptor a piped child finds its status channel on, named to it.
constexpr int kStatusDescriptor = 3;
constexpr const char* kStatusDescriptorName = "3";

// The signals CatchEndingSignals catches: those whose default ends the
// process without a core dump of a fault. A child gets them back as the
// system's defaults.
constexpr int kCaughtSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                                  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};
// How a caught signal ends a child that is running.
constexpr int kEndChildSignal = SIGTERM;

// Set by the handler of an ending signal, once CatchEndingSignals was called.
volatile sig_atomic_t g_caught = 0;
// The handler writes a byte here, so that a wait for a child wakes even when
// the signal came just before it began.
int g_wake[2] = {-1, -1};

struct ChildArguments {
  char words[kWordBytes];
  char* list[kArgumentsMax];
};

struct Pipe {
  int read = -1;
  int write = -1;
};

// The pipes between this process and a child: what the child writes on its
// standard output, on its status channel and, apart from the terminal, on
// its standard error.
struct ChildPipes {
  Pipe output;
  Pipe status;
  Pipe error;
};

// One child to start: its program, its arguments, its pipes and what takes
// what comes through each.
struct ChildStart {
  const char* path = nullptr;
  char* const* list = nullptr;
  bool apart = false;  // standard input from the null device, standard error not the terminal
  ChildPipes pipes;
  ByteSink output;
  ByteSink status;
  ByteSink error;
};

void NoteSignal(int signal_number) {
  const int saved = errno;
  if (g_caught == 0) g_caught = signal_number;
  const char byte = 0;
  while (g_wake[1] >= 0 && write(g_wake[1], &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

void EmptyWake() {
  char bytes[16];
  while (g_wake[0] >= 0 && read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
}

// Tells the running child to end, once.
void EndChild(pid_t child, bool& ended) {
  if (!ended) kill(child, kEndChildSignal);
  ended = true;
}

// Ends the running child once an ending signal has been caught.
void EndChildIfCaught(pid_t child, bool& ended) {
  if (g_caught != 0) EndChild(child, ended);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool HasSeparator(std::string_view path) {
  return path.find_first_of("\\/:") != std::string_view::npos;
}

bool EndsInExe(std::string_view path) {
  if (path.size() < kExeSuffix.size()) return false;
  std::string_view end = Slice(path, path.size() - kExeSuffix.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExeSuffix[i]) return false;
  }
  return true;
}

bool IsRunnable(const char* host) {
  struct stat info;
  return stat(host, &info) == 0 && S_ISREG(info.st_mode) && access(host, X_OK) == 0;
}

// Fills the argument list with the program and the words of the tail; false
// when the tail is longer than any caller can hand over, rather than run the
// program with words cut short.
bool SplitWords(char* program, std::string_view tail, ChildArguments& arguments) {
  if (tail.size() > kTextMax) return false;
  std::size_t count = 0;
  arguments.list[count++] = program;
  std::size_t put = 0;
  std::size_t at = 0;
  for (;;) {
    while (at < tail.size() && IsBlank(tail[at])) ++at;
    if (at == tail.size()) break;
    arguments.list[count++] = arguments.words + put;
    while (at < tail.size() && !IsBlank(tail[at])) arguments.words[put++] = tail[at++];
    arguments.words[put++] = '\0';
  }
  arguments.list[count] = nullptr;
  return true;
}

// The list a piped child is started with: its own arguments, with the status
// option and the channel's number after its name.
bool ListArguments(const PipedChild& child, ChildArguments& arguments) {
  const char* const* given = child.arguments;
  if (given == nullptr || given[0] == nullptr) return false;
  std::size_t count = 0;
  arguments.list[count++] = const_cast<char*>(given[0]);
  if (child.status_option != nullptr) {
    arguments.list[count++] = const_cast<char*>(child.status_option);
    arguments.list[count++] = const_cast<char*>(kStatusDescriptorName);
  }
  for (std::size_t i = 1; given[i] != nullptr; ++i) {
    if (i >= kPipedArgumentsMax) return false;
    arguments.list[count++] = const_cast<char*>(given[i]);
  }
  arguments.list[count] = nullptr;
  return true;
}

bool FindOnPath(std::string_view name, Text<kTextMax>& found) {
  const char* path_variable = std::getenv("PATH");
  std::string_view search = path_variable ? path_variable : kDefaultSearchPath;
  for (;;) {
    std::size_t colon = search.find(':');
    std::string_view directory = Slice(search, 0, colon);
    Clear(found);
    // An empty or relative entry would find the program in whatever folder
    // this process stands in, the reply folder: anyone who can write there
    // could choose what runs.
    bool absolute = !directory.empty() && directory.front() == '/';
    bool fits =
        absolute && Append(found, directory) && (directory.back() == '/' || AppendChar(found, '/'));
    if (fits && Append(found, name) && IsRunnable(CString(found))) return true;
    if (colon == std::string_view::npos) return false;
    search.remove_prefix(colon + 1);
  }
}

bool FindAsGiven(std::string_view path, Text<kTextMax>& found) {
  if (!HasSeparator(path)) return FindOnPath(path, found);
  return ToHostPath(path, found) && IsRunnable(CString(found));
}

void CloseEnd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void ClosePipes(ChildPipes& pipes) {
  for (Pipe* pipe : {&pipes.output, &pipes.status, &pipes.error}) {
    CloseEnd(pipe->read);
    CloseEnd(pipe->write);
  }
}

bool OpenPipe(Pipe& pipe) {
  int ends[2];
  if (!OpenPipeClosedOnExec(ends, false)) return false;
  pipe.read = ends[0];
  pipe.write = ends[1];
  return true;
}

// Room for a large output to pass in few wake-ups, asked for once the output
// has filled what a pipe holds at first: a short one never needs it. Only a
// wish, which the system may cut to what it allows.
constexpr std::size_t kPipeSize = 256 * 1024;
constexpr std::size_t kGrowPipeAfter = 64 * 1024;

// Gives what the pipe holds now; where the system does not say, what it has
// been seen to hold.
std::size_t GrowOutputPipe(int fd) {
  const std::size_t size = GrowPipe(fd, kPipeSize);
  return size > 0 ? size : kGrowPipeAfter;
}

// An end that stands on 1 or 3 already (this process was started with them
// closed) would be placed onto itself, which leaves it close-on-exec on some
// systems, or be overwritten by the other end placed there first: it is moved
// above them.
bool RaiseEnd(int& fd) {
  if (fd < 0 || fd > kStatusDescriptor) return true;
  const int raised = fcntl(fd, F_DUPFD_CLOEXEC, kStatusDescriptor + 1);
  if (raised < 0) return false;
  close(fd);
  fd = raised;
  return true;
}

// What the child is started with: the signals it gets back as the system's
// defaults, none blocked, and the pipes' ends placed on its standard output,
// status channel and standard error, where their close-on-exec flag is
// cleared. Every other descriptor of this process is close-on-exec. A child
// apart reads the null device, and writes its standard error there where no
// pipe takes it.
struct SpawnSetting {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
};

constexpr const char* kNullDevice = "/dev/null";

bool FillSpawnSetting(const ChildPipes& pipes, bool apart, SpawnSetting& setting) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : kCaughtSignals) sigaddset(&defaults, signal_number);
  sigaddset(&defaults, SIGXFSZ);
  sigset_t none;
  sigemptyset(&none);
  const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (posix_spawnattr_setflags(&setting.attributes, flags) != 0 ||
      posix_spawnattr_setsigdefault(&setting.attributes, &defaults) != 0 ||
      posix_spawnattr_setsigmask(&setting.attributes, &none) != 0) {
    return false;
  }
  const Pipe* const placed[] = {&pipes.output, &pipes.status, &pipes.error};
  const int targets[] = {STDOUT_FILENO, kStatusDescriptor, STDERR_FILENO};
  for (std::size_t i = 0; i < 3; ++i) {
    if (placed[i]->write < 0) continue;
    if (posix_spawn_file_actions_adddup2(&setting.actions, placed[i]->write, targets[i]) != 0) {
      return false;
    }
  }
  if (!apart) return true;
  if (posix_spawn_file_actions_addopen(&setting.actions, STDIN_FILENO, kNullDevice, O_RDONLY, 0) !=
      0) {
    return false;
  }
  return pipes.error.write >= 0 || posix_spawn_file_actions_addopen(&setting.actions, STDERR_FILENO,
                                                                    kNullDevice, O_WRONLY, 0) == 0;
}

// Started without a copy of this process: the C library's spawn shares its
// memory until the exec, and tells directly whether the exec failed.
bool SpawnChild(ChildStart& start, pid_t& child) {
  ChildPipes& pipes = start.pipes;
  if (!RaiseEnd(pipes.output.write) || !RaiseEnd(pipes.status.write) ||
      !RaiseEnd(pipes.error.write)) {
    return false;
  }
  SpawnSetting setting;
  if (posix_spawnattr_init(&setting.attributes) != 0) return false;
  if (posix_spawn_file_actions_init(&setting.actions) != 0) {
    posix_spawnattr_destroy(&setting.attributes);
    return false;
  }
  const bool started = FillSpawnSetting(pipes, start.apart, setting) &&
                       posix_spawn(&child, start.path, &setting.actions, &setting.attributes,
                                   start.list, environ) == 0;
  posix_spawn_file_actions_destroy(&setting.actions);
  posix_spawnattr_destroy(&setting.attributes);
  return started;
}

// A child that runs, and whether it has been told to end.
struct Running {
  pid_t pid = -1;
  bool ended = false;
};

struct Drain {
  int* fd = nullptr;
  ByteSink sink;
  Running* child = nullptr;
  bool large = false;  // a child's output, which may stream
  std::size_t taken = 0;
  std::size_t capacity = 0;  // what the pipe holds, once grown
};

// Every pipe of every child that runs at once, and the signal wake-up.
constexpr std::size_t kDrainsMax = 3 * kPipedChildrenMax;

// A child that streams a large output (gpg writes 8 KiB at a time) would wake
// this process for every write. Once this much has come, each read is
// followed by a short pause in which the child fills the pipe again, so that
// a wake-up takes a large piece. The pause is fitted to the child's pace: a
// read that finds the pipe more than half full halves it, for the child must
// never wait on a full pipe; one that finds it nearly empty doubles it. It
// ends at once when the child ends, and never comes before a small output's
// end.
constexpr std::size_t kStreamingAfter = 1u << 20;
constexpr long kShortestPause = 25 * 1000;  // nanoseconds
constexpr long kFirstPause = 200 * 1000;
constexpr long kLongestPause = 1000 * 1000;

struct FillPause {
  long nanoseconds = kFirstPause;
  int ended = -2;    // a descriptor readable once the child has ended; opened when first needed
  pid_t child = -1;  // the one child that streams
};

// True when a pause is due after a read of `size` bytes from a pipe that
// holds `capacity`, fitted to it.
bool FitPause(FillPause& pause, std::size_t size, std::size_t capacity) {
  if (size >= capacity / 2) {
    pause.nanoseconds =
        pause.nanoseconds / 2 > kShortestPause ? pause.nanoseconds / 2 : kShortestPause;
    return false;
  }
  if (size < capacity / 8) {
    pause.nanoseconds =
        pause.nanoseconds * 2 < kLongestPause ? pause.nanoseconds * 2 : kLongestPause;
  }
  return true;
}

// A signal cuts the pause short; where the system cannot tell of the
// child's end, it lasts its length. pselect, since poll counts whole
// milliseconds; its set holds descriptors below FD_SETSIZE only.
void PauseForFill(FillPause& pause) {
  if (pause.ended == -2) pause.ended = WatchChildEnd(pause.child);
  const timespec length = {0, pause.nanoseconds};
  if (pause.ended < 0 || pause.ended >= FD_SETSIZE) {
    nanosleep(&length, nullptr);
    return;
  }
  fd_set ended;
  FD_ZERO(&ended);
  FD_SET(pause.ended, &ended);
  pselect(pause.ended + 1, &ended, nullptr, nullptr, &length, nullptr);
}

void EndChildrenIfCaught(Running* children, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) EndChildIfCaught(children[i].pid, children[i].ended);
}

// Reads every pipe until all are closed, so that none can fill and stall its
// child; a caught signal ends the children meanwhile.
void DrainPipes(Drain* drains, std::size_t count, Running* children, std::size_t child_count) {
  // As large as a pipe holds, so that one read takes all the child wrote.
  static char buffer[kPipeSize];
  FillPause pause;
  for (;;) {
    pollfd polls[kDrainsMax + 1];
    Drain* polled[kDrainsMax];
    nfds_t open = 0;
    for (std::size_t d = 0; d < count; ++d) {
      if (*drains[d].fd < 0) continue;
      polls[open] = {*drains[d].fd, POLLIN, 0};
      polled[open++] = &drains[d];
    }
    if (open == 0) break;
    nfds_t watched = open;
    if (g_wake[0] >= 0) polls[watched++] = {g_wake[0], POLLIN, 0};
    const int ready = poll(polls, watched, -1);
    // Emptied only when a signal wrote to it, not after every read.
    if (ready > 0 && watched > open && polls[open].revents != 0) EmptyWake();
    EndChildrenIfCaught(children, child_count);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bool streaming = false;
    for (nfds_t p = 0; p < open; ++p) {
      if (polls[p].revents == 0) continue;
      Drain& drain = *polled[p];
      const ssize_t got = read(*drain.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        CloseEnd(*drain.fd);
        continue;
      }
      const auto size = static_cast<std::size_t>(got);
      if (!drain.sink.take(drain.sink.context, buffer, size)) {
        // What it would write next is not wanted: it ends now, not at its
        // output's end, which a small input may put far off.
        EndChild(drain.child->pid, drain.child->ended);
        CloseEnd(*drain.fd);
        continue;
      }
      drain.taken += size;
      if (!drain.large) continue;
      if (drain.capacity == 0 && drain.taken >= kGrowPipeAfter)
        drain.capacity = GrowOutputPipe(*drain.fd);
      if (drain.taken >= kStreamingAfter && (pause.child < 0 || pause.child == drain.child->pid)) {
        pause.child = drain.child->pid;
        streaming = FitPause(pause, size, drain.capacity) || streaming;
      }
    }
    if (streaming) PauseForFill(pause);
  }
  if (pause.ended >= 0) close(pause.ended);
}

ChildEnd WaitForChild(pid_t child, bool& ended) {
  int status = 0;
  for (;;) {
    EndChildIfCaught(child, ended);
    if (waitpid(child, &status, 0) >= 0) break;
    if (errno != EINTR) return {true, false, -1};
  }
  if (WIFEXITED(status)) return {true, true, WEXITSTATUS(status)};
  return {true, false, -1};
}

struct SavedSignals {
  struct sigaction interrupt {};
  struct sigaction quit {};
};

// As system(3) does: while the child runs, Ctrl-C and Ctrl-\ are its own.
void IgnoreKeyboardSignals(SavedSignals& saved) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved.interrupt);
  sigaction(SIGQUIT, &ignore, &saved.quit);
}

void RestoreKeyboardSignals(const SavedSignals& saved) {
  sigaction(SIGINT, &saved.interrupt, nullptr);
  sigaction(SIGQUIT, &saved.quit, nullptr);
}

// Each child's pipes that it writes to, with what takes them; the ends this
// process reads stay.
void AddDrains(ChildStart& start, Running& child, Drain* drains, std::size_t& count) {
  Pipe* const pipes[] = {&start.pipes.output, &start.pipes.status, &start.pipes.error};
  const ByteSink sinks[] = {start.output, start.status, start.error};
  for (std::size_t i = 0; i < 3; ++i) {
    CloseEnd(pipes[i]->write);
    if (pipes[i]->read >= 0) drains[count++] = {&pipes[i]->read, sinks[i], &child, i == 0, 0, 0};
  }
}

// Starts the children, takes what they write to the pipes, and waits for
// them all.
void RunChildren(ChildStart* starts, std::size_t count, ChildEnd* ends) {
  for (std::size_t i = 0; i < count; ++i) ends[i] = {};
  // Once a signal has been caught, nothing new starts.
  if (g_caught != 0) {
    for (std::size_t i = 0; i < count; ++i) ClosePipes(starts[i].pipes);
    return;
  }
  SavedSignals saved;
  IgnoreKeyboardSignals(saved);
  Running children[kPipedChildrenMax];
  Drain drains[kDrainsMax];
  std::size_t drain_count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!SpawnChild(starts[i], children[i].pid)) {
      children[i].pid = -1;
      ClosePipes(starts[i].pipes);
      continue;
    }
    AddDrains(starts[i], children[i], drains, drain_count);
  }
  DrainPipes(drains, drain_count, children, count);
  for (std::size_t i = 0; i < count; ++i) {
    if (children[i].pid >= 0) ends[i] = WaitForChild(children[i].pid, children[i].ended);
    ClosePipes(starts[i].pipes);
  }
  RestoreKeyboardSignals(saved);
}

// A piped child's start: its arguments listed, its pipes opened. False when
// either cannot be, and nothing is open.
bool PrepareStart(const PipedChild& child, ChildArguments& arguments, ChildStart& start) {
  if (child.program == nullptr || !ListArguments(child, arguments)) return false;
  start.path = child.program;
  start.list = arguments.list;
  start.apart = child.apart;
  start.output = child.output;
  start.status = child.status;
  start.error = child.error;
  if ((child.output.take == nullptr || OpenPipe(start.pipes.output)) &&
      (child.status.take == nullptr || OpenPipe(start.pipes.status)) &&
      (!child.apart || child.error.take == nullptr || OpenPipe(start.pipes.error))) {
    return true;
  }
  ClosePipes(start.pipes);
  return false;
}

}  // namespace

// DOS names the program "PGP.EXE"; on this host it is "pgp".
bool FindProgram(std::string_view path, Text<kTextMax>& found) {
  if (FindAsGiven(path, found)) return true;
  return EndsInExe(path) && FindAsGiven(Slice(path, 0, path.size() - kExeSuffix.size()), found);
}

bool TakeProgramArgument(int argc, char** argv, Text<kTextMax>& argument) {
  Clear(argument);
  return argc < 2 || argv[1] == nullptr || Assign(argument, argv[1]);
}

ChildEnd RunProgram(std::string_view path, std::string_view tail) {
  Text<kTextMax> program;
  ChildArguments arguments;
  if (!FindProgram(path, program)) return {};
  // A tail longer than a text could only reach the child cut.
  if (!SplitWords(program.bytes, tail, arguments)) return {false, false, -1, false};
  ChildStart start;
  start.path = program.bytes;
  start.list = arguments.list;
  ChildEnd end;
  RunChildren(&start, 1, &end);
  return end;
}

ChildEnd RunPipedChild(const PipedChild& child) {
  ChildEnd end;
  RunPipedChildren(&child, 1, &end);
  return end;
}

void RunPipedChildren(const PipedChild* children, std::size_t count, ChildEnd* ends) {
  static ChildArguments arguments[kPipedChildrenMax];
  ChildStart starts[kPipedChildrenMax];
  ChildEnd started_ends[kPipedChildrenMax];
  std::size_t places[kPipedChildrenMax];
  for (std::size_t i = 0; i < count; ++i) ends[i] = {};
  if (count > kPipedChildrenMax) return;
  // One that cannot be prepared does not start; the others do.
  std::size_t prepared = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!PrepareStart(children[i], arguments[prepared], starts[prepared])) continue;
    places[prepared++] = i;
  }
  RunChildren(starts, prepared, started_ends);
  for (std::size_t i = 0; i < prepared; ++i) ends[places[i]] = started_ends[i];
}

void FailWritesPastSizeLimit() {
  signal(SIGXFSZ, SIG_IGN);
}

void CatchEndingSignals() {
  if (g_wake[0] < 0 && !OpenPipeClosedOnExec(g_wake, true)) {
    g_wake[0] = -1;
    g_wake[1] = -1;
  }
  struct sigaction note {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  // Without SA_RESTART, so that a wait for a child is interrupted.
  for (int signal_number : kCaughtSignals) {
    struct sigaction old {};
    sigaction(signal_number, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signal_number, &note, nullptr);
  }
}

int CaughtSignal() {
  return g_caught;
}

void EndByCaughtSignal() {
  const int signal_number = g_caught;
  if (signal_number == 0) return;
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

void NameTerminalFor(const char* variable) {
  if (std::getenv(variable) != nullptr || !isatty(STDIN_FILENO)) return;
  const char* name = ttyname(STDIN_FILENO);
  if (name != nullptr) setenv(variable, name, 0);
}

bool ReadEnvironment(const char* variable, Text<kTextMax>& value) {
  const char* found = std::getenv(variable);
  return found != nullptr && Assign(value, found);
}

bool SetChildEnvironment(const char* variable, const char* value) {
  return setenv(variable, value, 1) == 0;
}

void WriteError(std::string_view text) {
  while (!text.empty()) {
    ssize_t put = write(STDERR_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace mw
