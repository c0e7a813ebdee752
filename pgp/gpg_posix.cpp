// POSIX host: fork/execv with pipes, and plain file descriptors.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pgp/gpg_host.h"

namespace mw::pgp {
namespace {

// Exit code of a child whose exec failed; it never reaches gpg's own codes.
constexpr int kExecFailed = 127;

struct Pipe {
  int read = -1;
  int write = -1;
};

// Close-on-exec keeps the pipes' original descriptors out of gpg. Only the copies that PlaceFd
// puts on the fixed numbers survive the exec.
bool OpenPipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  pipe.read = ends[0];
  pipe.write = ends[1];
  return true;
}

// Setting the descriptor to -1 makes a second call on the same variable do nothing.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Moves `from` onto `to` in the child, the close-on-exec flag cleared.
void PlaceFd(int from, int to) {
  // dup2 onto the same number changes nothing and would leave close-on-exec set, so the flag is
  // cleared by hand. A real dup2 copy starts without it.
  if (from == to) {
    fcntl(to, F_SETFD, 0);
  } else {
    dup2(from, to);
  }
}

// pinentry asks on the terminal that GPG_TTY names; a user who never set it
// still has one.
void NameTerminal() {
  if (getenv("GPG_TTY") != nullptr || !isatty(STDIN_FILENO)) return;
  const char* name = ttyname(STDIN_FILENO);
  if (name != nullptr) setenv("GPG_TTY", name, 0);
}

[[noreturn]] void StartChild(const char* path, const char* const* arguments, const Pipe& output,
                             const Pipe& status) {
  // An ignored signal stays ignored across exec, and RunChild ignores both before the fork.
  // Without this reset Ctrl-C would not stop gpg.
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  // Stdout goes first: an output pipe that happened to sit on kStatusFd would be overwritten by
  // the next step. With no output pipe, stdout stays as inherited.
  if (output.write >= 0) PlaceFd(output.write, STDOUT_FILENO);
  PlaceFd(status.write, kStatusFd);
  execv(path, const_cast<char* const*>(arguments));
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited from
  // the parent.
  _exit(kExecFailed);
}

struct Drain {
  int fd;
  ByteSink sink;
};

// Reads both pipes until both are closed, so that neither can fill and stall
// gpg.
void DrainPipes(Drain* drains, std::size_t count) {
  static char buffer[4096];
  pollfd polls[2];
  for (;;) {
    nfds_t open = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (drains[i].fd >= 0) polls[open++] = {drains[i].fd, POLLIN, 0};
    }
    if (open == 0) return;
    if (poll(polls, open, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (nfds_t p = 0; p < open; ++p) {
      // A hang-up counts as well as data: the read then returns 0, which closes that drain.
      if (polls[p].revents == 0) continue;
      for (std::size_t i = 0; i < count; ++i) {
        if (drains[i].fd != polls[p].fd) continue;
        const ssize_t got = read(drains[i].fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          CloseFd(drains[i].fd);
        } else {
          drains[i].sink.take(drains[i].sink.context, buffer, static_cast<std::size_t>(got));
        }
      }
    }
  }
}

// Exit code 127 gives started = false. Death by a signal, or a failed wait, gives started = true,
// exited = false and code -1.
ChildEnd WaitChild(pid_t child) {
  int code = 0;
  while (waitpid(child, &code, 0) < 0) {
    if (errno != EINTR) return {true, false, -1};
  }
  if (WIFEXITED(code)) {
    const int exit_code = WEXITSTATUS(code);
    return {exit_code != kExecFailed, true, exit_code};
  }
  return {true, false, -1};
}

struct SavedSignals {
  struct sigaction interrupt {};
  struct sigaction quit {};
};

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

// umask can only be read by setting it, so a strict mask stands in for the moment between the two
// calls.
mode_t ReadUmask() {
  const mode_t mask = umask(077);
  umask(mask);
  return mask;
}

}  // namespace

ChildEnd RunChild(const char* path, const char* const* arguments, ByteSink output,
                  ByteSink status) {
  Pipe out_pipe;
  Pipe status_pipe;
  // Without an output sink no first pipe is opened and its ends stay -1, which the later steps
  // skip.
  if ((output.take != nullptr && !OpenPipe(out_pipe)) || !OpenPipe(status_pipe)) {
    CloseFd(out_pipe.read);
    CloseFd(out_pipe.write);
    return {};
  }
  NameTerminal();  // before the fork: the child only places its pipes and execs
  SavedSignals saved;
  // Ignored before the fork, so that a Ctrl-C right after it cannot end the parent while gpg runs.
  IgnoreKeyboardSignals(saved);
  const pid_t child = fork();
  if (child == 0) StartChild(path, arguments, out_pipe, status_pipe);
  // A pipe reports its end only when no write end is left open. If the parent kept its own,
  // DrainPipes would never return.
  CloseFd(out_pipe.write);
  CloseFd(status_pipe.write);
  ChildEnd end;
  // After a failed fork `end` keeps started = false, and the signals are still restored below.
  if (child > 0) {
    Drain drains[] = {{out_pipe.read, output}, {status_pipe.read, status}};
    // Draining comes before waiting: a child blocked on a full pipe would never exit.
    DrainPipes(drains, 2);
    end = WaitChild(child);
  }
  CloseFd(out_pipe.read);
  CloseFd(status_pipe.read);
  RestoreKeyboardSignals(saved);
  return end;
}

bool OpenForReading(const char* path, HostFile& file) {
  file.native = open(path, O_RDONLY | O_CLOEXEC);
  return file.native >= 0;
}

long long ReadSome(HostFile& file, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = read(file.native, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool WriteAll(HostFile& file, const void* bytes, std::size_t size) {
  const char* next = static_cast<const char*>(bytes);
  // write may take only part of the bytes, so the loop goes on from where it stopped.
  while (size > 0) {
    const ssize_t put = write(file.native, next, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    next += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool CloseHostFile(HostFile& file) {
  if (file.native < 0) return true;
  const bool closed = close(file.native) == 0;
  file.native = -1;
  return closed;
}

bool CreateTempBeside(std::string_view beside, FileAccess access, HostFile& file,
                      Text<kTextMax>& name) {
  if (!Assign(name, beside) || !Append(name, "-XXXXXX")) return false;
  // mkostemp replaces the X's in `name` itself, so the caller gets the real path.
  file.native = mkostemp(name.bytes, O_CLOEXEC);
  if (file.native < 0) return false;
  // mkstemp makes every file private; a shared output gets the usual bits.
  if (access == FileAccess::kShared) fchmod(file.native, 0666 & ~ReadUmask());
  return true;
}

// rename works only within one file system, which a temporary made in the target's own folder
// normally meets.
bool ReplaceFile(const char* from, const char* to) {
  return rename(from, to) == 0;
}

bool WipeFile(const char* path) {
  // Opened without O_TRUNC, so the length is still there to overwrite.
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool overwritten = fstat(fd, &info) == 0;
  static const char zeros[4096] = {};
  HostFile file{fd};
  // A file of 10000 bytes takes writes of 4096, 4096 and 1808; an empty one takes none.
  for (off_t left = info.st_size; overwritten && left > 0;) {
    const std::size_t chunk =
        left < static_cast<off_t>(sizeof zeros) ? static_cast<std::size_t>(left) : sizeof zeros;
    overwritten = WriteAll(file, zeros, chunk);
    left -= static_cast<off_t>(chunk);
  }
  overwritten = overwritten && fsync(fd) == 0;
  close(fd);
  // unlink stands first so that the file is removed even when overwriting failed, though the
  // result is then false.
  return unlink(path) == 0 && overwritten;
}

void ReportLine(std::string_view first, std::string_view second, std::string_view third,
                std::string_view fourth) {
  HostFile terminal{STDERR_FILENO};
  const std::string_view pieces[] = {first, second, third, fourth, "\n"};
  for (std::string_view piece : pieces) WriteAll(terminal, piece.data(), piece.size());
}

}  // namespace mw::pgp
