// Texts that a shell would take as commands, in every place where a user or
// a file hands mailwax a text that reaches PGP or the editor: user IDs,
// recipient IDs, message paths, the editor path, the PGP directory and the
// Blue Wave directory. They must arrive as plain words, split at blanks and
// nothing else, and never run anything. Each text would make a canary file
// if any shell saw it: directly, or through the fake `touch` that stands
// first on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/pgp_folder.h"
#include "tests/support/shell_folder.h"

namespace e2e {
namespace {

const std::string kNoArmoredLine = "PGP left no ABCD.asc: the message is unchanged. Press any key.";

// "{C}" stands for the canary's path, "{M}" for the message path.
std::string Expand(std::string text, const std::string& canary, const std::string& message) {
  for (auto [mark, value] :
       {std::pair<std::string, std::string>{"{C}", canary}, {"{M}", message}}) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), value);
      at += value.size();
    }
  }
  return text;
}

std::vector<std::string> Expand(const std::vector<std::string>& words, const std::string& canary,
                                const std::string& message) {
  std::vector<std::string> expanded;
  for (const std::string& word : words) expanded.push_back(Expand(word, canary, message));
  return expanded;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A PgpFolder with a canary that must never appear and a PATH whose first
// folder holds a `touch` that makes it whatever its words.
struct CanaryFolder : PgpFolder {
  CanaryFolder() {
    std::filesystem::create_directories(bin());
    WriteFile(bin() + "/touch", "#!/bin/sh\necho ran > '" + canary() + "'\n");
    std::filesystem::permissions(bin() + "/touch", std::filesystem::perms::owner_all);
  }
  std::string canary() const { return path() + "/CANARY"; }
  std::string bin() const { return path() + "/bin"; }
  RunOptions Options() const {
    RunOptions options = PgpFolder::Options();
    const char* path_variable = getenv("PATH");
    options.env.push_back(
        {"PATH", bin() + ":" + (path_variable ? path_variable : "/usr/bin:/bin")});
    return options;
  }
  // No file named after the canary anywhere in the folder: a shell that ran
  // one of the texts in some folder of its own would have made one there.
  ::testing::AssertionResult NoCanary() const {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path(), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::string name = it->path().filename().string();
      if (name.rfind("CANARY", 0) == 0) {
        return ::testing::AssertionFailure() << it->path() << " was made";
      }
    }
    return ::testing::AssertionSuccess();
  }
};

// Texts a shell would run, with the words the DOS rule splits them into.
struct Hostile {
  const char* what;
  std::string text;
  std::vector<std::string> words;
};

const Hostile kHostile[] = {
    {"semicolon", "x;touch {C}", {"x;touch", "{C}"}},
    {"pipe", "x|touch {C}", {"x|touch", "{C}"}},
    {"and and background", "x&&touch {C}&", {"x&&touch", "{C}&"}},
    {"command substitution", "$(touch {C})", {"$(touch", "{C})"}},
    {"backquotes", "`touch {C}`", {"`touch", "{C}`"}},
    {"quotes", "\"x;touch {C}\" 'y;touch {C}'", {"\"x;touch", "{C}\"", "'y;touch", "{C}'"}},
    {"redirection", "x>{C}", {"x>{C}"}},
    {"variables", "$HOME ${PATH} $0", {"$HOME", "${PATH}", "$0"}},
    {"globs", "* ABCD.* ?BCD.001 [A]*", {"*", "ABCD.*", "?BCD.001", "[A]*"}},
    {"backslashes", "a\\;touch\\ {C}", {"a\\;touch\\", "{C}"}},
    {"leading dashes", "--batch -o {C} -u", {"--batch", "-o", "{C}", "-u"}},
    {"blanks around", "  lead   trail  ", {"lead", "trail"}},
};

// Where an ID enters: how it is put there, the key that then runs PGP, and
// the words PGP must get around the ID's own.
struct IdPlace {
  const char* what;
  std::function<void(CanaryFolder&, const std::string&)> arrange;
  std::function<void(Terminal&, const CanaryFolder&, const std::string&)> enter;
  std::function<std::vector<std::string>(const std::vector<std::string>&)> words;
  bool menu_shows_typed_id;
};

const IdPlace kIdPlaces[] = {
    {"user ID in mailwax.cfg, Sign",
     [](CanaryFolder& f, const std::string& id) {
       f.config.user_id = id;
       f.WriteConfig();
     },
     [](Terminal& t, const CanaryFolder&, const std::string&) { t.Send("s"); },
     [](const std::vector<std::string>& id) {
       return Concat({{"-sta", "{M}", "-u"}, id});
     },
     false},
    {"user ID in mailwax.cfg, Post",
     [](CanaryFolder& f, const std::string& id) {
       f.config.user_id = id;
       f.WriteConfig();
     },
     [](Terminal& t, const CanaryFolder&, const std::string&) { t.Send("p"); },
     [](const std::vector<std::string>& id) {
       return Concat({{"-kxa"}, id, {"{M}"}});
     },
     false},
    {"user ID typed at Change user ID, Sign", [](CanaryFolder&, const std::string&) {},
     [](Terminal& t, const CanaryFolder& f, const std::string& id) {
       t.Send("c");
       ASSERT_TRUE(t.WaitForText(" Enter new user_id: ")) << t.ScreenText();
       t.Send(id + "\r");
       ExpectMenu(t, id);
       (void)f;
       t.Send("s");
     },
     [](const std::vector<std::string>& id) {
       return Concat({{"-sta", "{M}", "-u"}, id});
     },
     true},
    {"recipient typed at Encrypt", [](CanaryFolder&, const std::string&) {},
     [](Terminal& t, const CanaryFolder&, const std::string& id) {
       t.Send("e");
       ASSERT_TRUE(t.WaitForText("Enter the recipients ID: ")) << t.ScreenText();
       t.Send(id + "\r");
     },
     [](const std::vector<std::string>& id) {
       return Concat({{"-seaw", "{M}"}, id, {"-u", "Test", "User"}});
     },
     false},
};

TEST(Injection, IdsReachPgpAsPlainWordsAndRunNothing) {
  for (const IdPlace& place : kIdPlaces) {
    for (const Hostile& hostile : kHostile) {
      SCOPED_TRACE(std::string(place.what) + ": " + hostile.what);
      CanaryFolder folder;
      std::string id = Expand(hostile.text, folder.canary(), folder.message());
      place.arrange(folder, id);
      RunOptions options = folder.Options();
      folder.GiveOutput(options, "signed\r\n");
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      place.enter(terminal, folder, id);
      if (HasFatalFailure()) return;
      WaitForRunsThenMenu(terminal, folder.log(), 1,
                          place.menu_shows_typed_id ? id : folder.config.user_id);
      QuitShell(terminal);
      std::vector<FakeRun> runs = PgpRuns(folder.log());
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(Words(runs[0]),
                Expand(place.words(hostile.words), folder.canary(), folder.message()));
      EXPECT_TRUE(folder.NoCanary());
      EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
    }
  }
}

// Folder names that a shell would run, each a link to the reply folder, so
// that the message path holds them. No blanks: a blank splits a path into
// two words, which is the DOS rule and no injection; ${IFS} stands in.
struct HostileName {
  const char* name;
  // Named from the start folder, where it must mean the same as from the
  // reply folder: a leading dash then starts the word itself.
  bool relative = false;
};

const HostileName kHostileNames[] = {
    {"r;touch${IFS}CANARY"},
    {"r|touch${IFS}CANARY"},
    {"r&&touch${IFS}CANARY&"},
    {"$(touch${IFS}CANARY)"},
    {"`touch${IFS}CANARY`"},
    {"r'\"x\"'>CANARY"},
    {"r*?[a]"},
    {"r\nl;touch${IFS}CANARY"},
    {"-r", true},
    {"--help", true},
    {";touch${IFS}CANARY", true},
};

TEST(Injection, AMessagePathReachesPgpAndTheEditorAsOneWord) {
  for (const HostileName& hostile : kHostileNames) {
    SCOPED_TRACE(hostile.name);
    CanaryFolder folder;
    std::string name = hostile.name;
    std::filesystem::create_directory_symlink(folder.reply_dir(), folder.path() + "/" + name);
    std::set<std::string> entries = {"ABCD.001"};
    if (hostile.relative) {
      std::filesystem::create_directory_symlink(".", folder.reply_dir() + "/" + name);
      entries.insert(name);
    }
    std::string message = (hostile.relative ? name : folder.path() + "/" + name) + "/ABCD.001";
    RunOptions options = folder.Options();
    options.args = {message};
    folder.GiveOutput(options, "signed\r\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
    terminal.Send("s");
    WaitForRunsThenMenu(terminal, folder.log(), 2, folder.config.user_id);
    QuitShell(terminal);
    std::vector<FakeRun> editor = EditorRuns(folder.log());
    std::vector<FakeRun> pgp = PgpRuns(folder.log());
    ASSERT_EQ(editor.size(), 1u);
    ASSERT_EQ(pgp.size(), 1u);
    EXPECT_EQ(Words(editor[0]), std::vector<std::string>{message});
    EXPECT_EQ(Words(pgp[0]), (std::vector<std::string>{"-sta", message, "-u", "Test", "User"}));
    EXPECT_TRUE(folder.NoCanary());
    // The message was rewritten where the path led, and only there.
    EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
    EXPECT_EQ(Entries(folder.reply_dir()), entries);
  }
}

// Folder names for the editor and the PGP directory; a program path keeps
// its blanks, so these hold them too.
const char* const kHostileFolders[] = {
    "p;touch CANARY", "p | touch CANARY",  "p && touch CANARY &", "$(touch CANARY)",
    "`touch CANARY`", "p' \"x\" '>CANARY", "p * ? [a]",           "-p --help",
};

TEST(Injection, TheEditorPathAndPgpDirectoryAreRunAsThemselves) {
  for (const char* name : kHostileFolders) {
    SCOPED_TRACE(name);
    CanaryFolder folder;
    std::string dir = folder.path() + "/" + name + "/";
    LinkFake("fake_editor", dir + "editor");
    LinkFake("fake_pgp", dir + "pgp");
    folder.config.editor = dir + "editor";
    folder.config.pgp_dir = dir;
    folder.WriteConfig();
    RunOptions options = folder.Options();
    folder.GiveOutput(options, "signed\r\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
    terminal.Send("s");
    WaitForRunsThenMenu(terminal, folder.log(), 2, folder.config.user_id);
    QuitShell(terminal);
    std::vector<FakeRun> editor = EditorRuns(folder.log());
    std::vector<FakeRun> pgp = PgpRuns(folder.log());
    ASSERT_EQ(editor.size(), 1u);
    ASSERT_EQ(pgp.size(), 1u);
    EXPECT_EQ(editor[0].argv, (std::vector<std::string>{dir + "editor", folder.message()}));
    EXPECT_EQ(pgp[0].argv, (std::vector<std::string>{dir + "pgp", "-sta", folder.message(), "-u",
                                                     "Test", "User"}));
    EXPECT_TRUE(folder.NoCanary());
    EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
  }
}

TEST(Injection, AProgramNamedAsAShellLineIsNotFoundAndRunsNothing) {
  // No separator: looked up on PATH as one name, blanks and all.
  for (const char* editor : {"touch CANARY", "touch;touch", "sh -c touch"}) {
    SCOPED_TRACE(editor);
    CanaryFolder folder;
    folder.config.editor = editor;
    folder.WriteConfig();
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("r");
    ExpectLineThenWait(terminal,
                       std::string("Cannot start the editor: there is no program ") + editor +
                           " on the PATH. Press any key.",
                       folder.config.user_id);
    ExpectMenuStillAnswers(terminal, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
    EXPECT_TRUE(folder.NoCanary());
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
  }
}

// A line of mailwax.cfg ends at CR LF, a lone CR or a lone LF, so a line
// end inside a value ends it there and the rest becomes the next value.
TEST(Injection, ALineEndInsideAConfigurationValueEndsTheValue) {
  for (const char* end : {"\n", "\r"}) {
    SCOPED_TRACE(end[0] == '\n' ? "LF" : "CR");
    {
      SCOPED_TRACE("in the user ID: the rest becomes the PGP directory, where no PGP is");
      CanaryFolder folder;
      folder.config.user_id = std::string("Test") + end + "touch " + folder.canary();
      folder.WriteConfig();
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(folder.Options()));
      ExpectMenu(terminal, "Test");
      terminal.Send("s");
      ExpectLineThenWait(terminal,
                         "Cannot start PGP: there is no program touch " + folder.canary() +
                             "pgp.exe: the message is unchanged. Press any key.",
                         "Test");
      QuitShell(terminal);
      EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
      EXPECT_TRUE(folder.NoCanary());
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
    }
    {
      SCOPED_TRACE("in the PGP directory, the last line: the rest is never read");
      CanaryFolder folder;
      std::string pgp_dir = folder.config.pgp_dir;
      folder.config.pgp_dir = pgp_dir + end + "touch " + folder.canary();
      folder.WriteConfig();
      RunOptions options = folder.Options();
      folder.GiveOutput(options, "signed\r\n");
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      terminal.Send("s");
      WaitForRunsThenMenu(terminal, folder.log(), 1, folder.config.user_id);
      QuitShell(terminal);
      std::vector<FakeRun> pgp = PgpRuns(folder.log());
      ASSERT_EQ(pgp.size(), 1u);
      EXPECT_EQ(pgp[0].argv, (std::vector<std::string>{pgp_dir + "pgp", "-sta", folder.message(),
                                                       "-u", "Test", "User"}));
      EXPECT_TRUE(folder.NoCanary());
      EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
    }
  }
}

// bwave200.cfg's field is bytes up to a zero, line ends included; Get a
// Public Key hands it to PGP inside one word.
TEST(Injection, TheBlueWaveDirectoryReachesGetAsPartOfOneWord) {
  // With "/tmp/mwXXXXXX/" in front, at most the 30 bytes the field holds.
  for (const char* name :
       {";|&touch", "$(touch)`touch`", "'\"*?>CANARY", "-x\n;x>CANARY", "--a\r;touch"}) {
    SCOPED_TRACE(name);
    CanaryFolder folder;
    std::string base = folder.path() + "/" + name + "/";
    ASSERT_LE(base.size(), 30u);
    std::filesystem::create_directories(base + "reply");
    std::string message = base + "reply/ABCD.001";
    WriteFile(message, ShellFolder::kMessageText);
    std::string cfg = base;
    cfg += '\0';
    cfg += std::string(200 - cfg.size(), 'Z');
    WriteFile(folder.path() + "/bwave200.cfg", cfg);
    RunOptions options = folder.Options();
    options.args = {message};
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("g");
    ASSERT_NO_FATAL_FAILURE(RunsThenAnswer(terminal, folder.log(), 'g'));
    ExpectMenu(terminal, folder.config.user_id);
    QuitShell(terminal);
    std::vector<FakeRun> pgp = PgpRuns(folder.log());
    ASSERT_EQ(pgp.size(), 1u);
    EXPECT_EQ(Words(pgp[0]), (std::vector<std::string>{"-ka", base + "reply\\work.tmp"}));
    EXPECT_EQ(pgp[0].cwd, base + "reply");
    EXPECT_EQ(pgp[0].facts["input_found"], "yes");
    EXPECT_TRUE(folder.NoCanary());
    EXPECT_EQ(ReadFile(message), ShellFolder::kMessageText);
  }
}

// A line end cannot be typed into an ID: LF (Ctrl-J) ends the line as Enter
// does, and the other control bytes are never part of a line.
TEST(Injection, ControlBytesTypedAtAPromptNeverReachAWord) {
  struct Case {
    const char* what;
    std::string typed;
    std::vector<std::string> recipient;
  };
  const Case cases[] = {
      {"LF ends the line; the rest is keys at the menu", "Bob\nzz", {"Bob"}},
      {"a tab is dropped", "Bo\tb\r", {"Bob"}},
      {"a NUL is dropped", std::string("B\0ob\r", 5), {"Bob"}},
      {"Ctrl-A and Ctrl-Z are dropped",
       "\x01"
       "Bo\x1a"
       "b\r",
       {"Bob"}},
      {"Delete takes back a byte", "Bobx\x7f\r", {"Bob"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CanaryFolder folder;
    RunOptions options = folder.Options();
    folder.GiveOutput(options, "encrypted\r\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("e");
    ASSERT_TRUE(terminal.WaitForText("Enter the recipients ID: ")) << terminal.ScreenText();
    terminal.Send(c.typed);
    WaitForRunsThenMenu(terminal, folder.log(), 1, folder.config.user_id);
    QuitShell(terminal);
    std::vector<FakeRun> runs = PgpRuns(folder.log());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Words(runs[0]),
              Concat({{"-seaw", folder.message()}, c.recipient, {"-u", "Test", "User"}}));
    EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("encrypted\r\n"));
  }
}

}  // namespace
}  // namespace e2e
