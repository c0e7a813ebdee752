// What the DOS stand-ins of the editor and of PGP share: their settings from
// the environment (SET in the test's batch file), the log record of
// tests/fakes/fake_record.h, and whole-file helpers, all over the DOS
// platform layer and without a C library.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/file_system.h"
#include "platform/text.h"

namespace fake {

// A variable of the environment; empty when it is not set.
std::string_view GetEnv(std::string_view name);
bool HasEnv(std::string_view name);

// One record, appended to FAKE_LOG in one write.
struct Record {
  char bytes[4096];
  std::size_t length = 0;
};
// run, cwd, argc, argv[i], the tail as it came and tty=dos.
void StartRecord(Record& record, int argc, char** argv);
void AddFact(Record& record, std::string_view key, std::string_view value);
void AddNumber(Record& record, std::string_view key, unsigned long value);
// FAKE_ASK: the prompt on the screen, a line read from the keyboard and logged.
void Ask(Record& record);
void WriteRecord(Record& record);

// Writes to the screen through DOS, as a program's own output goes.
void Say(std::string_view text);

// Reads the file's lines as a DOS text reader sees them (a Ctrl-Z ends it, a
// CR or a LF ends a line, a LF right after a CR belongs to it) and writes
// each to `out` ended by CR LF. False when the file could not be opened.
bool CopyLines(std::string_view name, mw::FileHandle& out);
bool CopyBytes(std::string_view from, std::string_view to);
bool Put(mw::FileHandle& out, std::string_view text);

// The paragraphs of memory this program's own block holds, and the largest
// block DOS still has free: together, what DOS gave it to run in.
void AddMemory(Record& record);

}  // namespace fake
