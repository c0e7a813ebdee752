// --help and --version of every program: answered on standard output with
// exit 0 before anything else (no terminal is needed, no file is read), and
// only when the option is the one argument. --version names the licence.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/gpg_rings.h"

namespace e2e {
namespace {

struct Program {
  const char* what;
  const char* path;
  const char* name;  // as the usage and the version line name it
};

const Program kPrograms[] = {
    {"mailwax", MAILWAX_BIN, "mailwax"},
    {"install", INSTALL_BIN, "mailwax-install"},
    {"mailwax_mm", MAILWAX_MM_BIN, "mailwax-mm"},
    {"pgp_front", PGP_BIN, "pgp"},
};

// What follows the version line: LICENSE's copyright line and the licence.
constexpr const char* kNotice =
    "Copyright (c) 2026-2027 The mailwax developers\n"
    "mailwax is free software under the MIT License, with NO WARRANTY.\n";

void PrintTo(const Program& program, std::ostream* out) {
  *out << program.what;
}

class ProgramInfo : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramInfo, HelpIsTheUsageOnStandardOutput) {
  const Program& program = GetParam();
  fs::path empty = fs::temp_directory_path() / ("mw-info-" + std::to_string(getpid()));
  fs::create_directories(empty);
  // Started in an empty folder and without a terminal: neither matters.
  Result result = RunProgram({program.path, {"--help"}, empty.string(), {}, ""});
  fs::remove_all(empty);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out.rfind(std::string("Usage: ") + program.name, 0), 0u) << result.out;
  EXPECT_NE(result.out.find("--help | --version"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.back(), '\n');
  EXPECT_EQ(result.err, "");
}

TEST_P(ProgramInfo, VersionNamesTheCopyrightAndTheLicenceOnStandardOutput) {
  const Program& program = GetParam();
  Result result = RunProgram({program.path, {"--version"}, "", {}, ""});
  EXPECT_EQ(result.exit_code, 0);
  std::string name = program.name;
  if (name != "mailwax") name += " (mailwax)";
  EXPECT_EQ(result.out, name + " 1.2\n" + kNotice);
  EXPECT_EQ(result.err, "");
}

TEST_P(ProgramInfo, OutputThatCannotBeWrittenFails) {
  const Program& program = GetParam();
  for (const char* option : {"--help", "--version"}) {
    std::string command = std::string(program.path) + " " + option + " >/dev/full 2>/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << option;
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
  }
}

// Anything but the one exact argument runs the program as usual, which
// without a terminal ends at once with its own line on standard error.
TEST_P(ProgramInfo, OnlyTheExactLoneArgumentCounts) {
  const Program& program = GetParam();
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--help", "x"}, {"x", "--version"}, {"--HELP"}, {"--versio"}, {"-h"}}) {
    Result result = RunProgram({program.path, args, "", {}, ""});
    EXPECT_NE(result.exit_code, 0) << args[0];
    EXPECT_EQ(result.out.find("Usage"), std::string::npos) << args[0];
    EXPECT_EQ(result.out.find(" 1.2"), std::string::npos) << args[0];
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramInfo, ::testing::ValuesIn(kPrograms),
                         testing_support::NameFromWhat());

}  // namespace
}  // namespace e2e
