// The host services the front needs: starting gpg with pipes, and the few
// file operations around its output. One implementation file per host.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw::pgp {

// Receives a child's output chunk by chunk; `take` null leaves the stream on
// the terminal.
struct ByteSink {
  void* context = nullptr;
  void (*take)(void* context, const char* bytes, std::size_t size) = nullptr;
};

struct ChildEnd {
  bool started = false;
  bool exited = false;  // false: ended by a signal
  int exit_code = -1;
};

// The file descriptor gpg is told to write its status lines to.
inline constexpr int kStatusFd = 3;

// Runs the program with `arguments` (null-terminated, the program name
// first), sharing the terminal; waits, with Ctrl-C and Ctrl-\ left to the
// child. Its stdout goes to `output`, its status fd to `status`.
ChildEnd RunChild(const char* path, const char* const* arguments, ByteSink output, ByteSink status);

struct HostFile {
  int native = -1;
};

enum class FileAccess : unsigned char {
  kShared,   // as the user's umask allows
  kPrivate,  // the owner only
};

bool OpenForReading(const char* path, HostFile& file);
// Bytes read, 0 at the end, -1 on error.
long long ReadSome(HostFile& file, void* buffer, std::size_t size);
bool WriteAll(HostFile& file, const void* bytes, std::size_t size);
bool CloseHostFile(HostFile& file);  // false when written data did not reach the disk

// A new empty file in the folder of `beside`, named after it.
bool CreateTempBeside(std::string_view beside, FileAccess access, HostFile& file,
                      Text<kTextMax>& name);
// Puts `from` in the place of `to`, replacing what was there.
bool ReplaceFile(const char* from, const char* to);
// Overwrites the file's bytes, makes that durable, then removes it.
bool WipeFile(const char* path);

// One line to the terminal (stderr) from its pieces, the line end added.
void ReportLine(std::string_view first, std::string_view second = {}, std::string_view third = {},
                std::string_view fourth = {});

}  // namespace mw::pgp
