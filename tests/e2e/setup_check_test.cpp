// mailwax --check: each broken setup gives its own line and exit 1, a good
// one gives every item ok and exit 0, and the check changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/shell_folder.h"

namespace e2e {
namespace {

// The build folder holds the front, as an install's libexec folder does.
std::string FrontFolder() {
  return fs::path(PGP_BIN).parent_path().string() + "/";
}

// A folder set up as a new user sets it up: bwave200.cfg, the reply folder,
// a CR LF mailwax.cfg naming a real editor and the front, and a key ring of
// its own holding one key for the user ID.
struct CheckFolder : ShellFolder {
  CheckFolder() {
    config.pgp_dir = FrontFolder();
    WriteConfig();
    ring.Make(gnupg());
    ring.AddKey("Test User <test@example.org>");
  }
  ~CheckFolder() { ring.StopAgent(); }
  std::string gnupg() const { return path() + "/gnupg"; }
  Result Check() const {
    return RunProgram({MAILWAX_BIN,
                       {"--check"},
                       run_in.empty() ? path() : run_in,
                       InTestLocale({{"PATH", search_path},
                                     {"GNUPGHOME", gnupg_home.empty() ? gnupg() : gnupg_home},
                                     {"LC_ALL", locale}}),
                       ""});
  }
  KeyRing ring;
  std::string search_path = "/usr/bin:/bin";
  std::string run_in;      // where the check starts, when not in path()
  std::string gnupg_home;  // GNUPGHOME, when not gnupg()
  std::string locale = "C.UTF-8";
};

struct BrokenSetup {
  const char* what;
  std::function<void(CheckFolder&)> breaks;
  const char* line;  // the whole line the check gives for it
  int exit_code;
};

void WriteBlueWaveField(CheckFolder& folder, const std::string& field) {
  WriteFile(folder.path() + "/bwave200.cfg", field + std::string(1, '\0') + "rest");
}

// A folder whose path with its closing / is over the 30 bytes of the field.
void StartInALongFolder(CheckFolder& folder) {
  folder.run_in = folder.path() + "/" + std::string(31 - folder.path().size(), 'd');
  fs::create_directories(folder.run_in);
}

const BrokenSetup kBrokenSetups[] = {
    {"no_bwave200_cfg", [](CheckFolder& f) { fs::remove(f.path() + "/bwave200.cfg"); },
     "FIX   bwave200.cfg is not here: mailwax would end at once, without a word", 1},
    // "$PWD/" would not fit the file, so it is not hinted.
    {"no_bwave200_cfg_in_a_folder_of_33_bytes", StartInALongFolder,
     "      It cannot name this folder: its path with a closing / or \\ is 33 bytes,", 1},
    {"base_folder_of_31_bytes",
     [](CheckFolder& f) { WriteBlueWaveField(f, "/tmp/" + std::string(25, 'b') + "/"); },
     "FIX   bwave200.cfg names no Blue Wave folder: no zero byte in its first 31 bytes", 1},
    {"no_reply_folder", [](CheckFolder& f) { fs::remove_all(f.reply_dir()); },
     "FIX   reply folder \"{reply}\": not there, or cannot be entered", 1},
    {"read_only_reply_folder", [](CheckFolder& f) { chmod(f.reply_dir().c_str(), 0555); },
     "FIX   reply folder \"{reply}\": cannot be written, and mailwax works there", 1},
    {"no_mailwax_cfg", [](CheckFolder& f) { fs::remove(f.path() + "/mailwax.cfg"); },
     "FIX   mailwax.cfg is not here: mailwax would stop at once", 1},
    {"mailwax_cfg_of_two_lines",
     [](CheckFolder& f) { WriteFile(f.path() + "/mailwax.cfg", f.config.editor + "\r\nbw\r\n"); },
     "FIX   mailwax.cfg holds 2 of its four lines", 1},
    // mailwax reads LF line ends as well, so they are named but not wrong.
    {"lf_line_ends",
     [](CheckFolder& f) {
       WriteFile(f.path() + "/mailwax.cfg", f.config.editor + "\n" + f.config.bluewave + "\n" +
                                                f.config.user_id + "\n" + f.config.pgp_dir + "\n");
     },
     "ok    mailwax.cfg: found, its lines end in LF alone, which mailwax reads too", 0},
    {"editor_not_found",
     [](CheckFolder& f) {
       f.config.editor = "/usr/bin/no-such-editor";
       f.WriteConfig();
     },
     "FIX   editor \"/usr/bin/no-such-editor\" is not found", 1},
    {"editor_with_an_option",
     [](CheckFolder& f) {
       f.config.editor = "nano -w";
       f.WriteConfig();
     },
     "      mailwax runs the whole line as one program: name the program alone.", 1},
    {"editor_by_a_relative_path",
     [](CheckFolder& f) {
       f.config.editor = "bin/nano";
       f.WriteConfig();
     },
     "FIX   editor \"bin/nano\" is a path from the current folder", 1},
    // mailwax runs PGP from the reply folder, so a relative PGP folder is
    // found from there.
    {"pgp_folder_from_the_reply_folder",
     [](CheckFolder& f) {
       fs::create_directories(f.path() + "/pgp");
       fs::create_symlink(PGP_BIN, f.path() + "/pgp/pgp");
       f.config.pgp_dir = "../../pgp/";
       f.WriteConfig();
     },
     "ok    PGP front \"pgp.exe\" in \"../../pgp/\" is ../../pgp/pgp", 0},
    {"pgp_folder_without_the_front",
     [](CheckFolder& f) {
       fs::create_directories(f.path() + "/pgp");
       f.config.pgp_dir = f.path() + "/pgp/";
       f.WriteConfig();
     },
     "FIX   PGP front \"pgp.exe\" (on this host pgp) is not in \"{tmp}/pgp/\"", 1},
    {"gpg_unchecked_without_the_front",
     [](CheckFolder& f) { fs::remove(f.path() + "/mailwax.cfg"); },
     "--    gpg: the PGP front that runs it is not found", 1},
    {"pgp_folder_holding_another_pgp",
     [](CheckFolder& f) {
       fs::create_directories(f.path() + "/pgp");
       fs::create_symlink("/bin/true", f.path() + "/pgp/pgp");
       f.config.pgp_dir = f.path() + "/pgp/";
       f.WriteConfig();
     },
     "--    gpg: the PGP in the PGP folder is not mailwax's front, which runs gpg", 0},
    {"gpg_missing", [](CheckFolder& f) { f.search_path = f.path() + "/nothing"; },
     "FIX   gpg (GnuPG) is not found on PATH: the PGP front runs it", 1},
    // Its key ring would be looked for under a path cut short: another's.
    {"gpg_home_longer_than_a_text",
     [](CheckFolder& f) { f.gnupg_home = f.path() + "/" + std::string(255, 'h'); },
     "FIX   gpg is /usr/bin/gpg, but its home folder's path is over 255 characters", 1},
    {"no_key_ring_yet",
     [](CheckFolder& f) {
       f.ring.StopAgent();
       fs::remove_all(f.gnupg());
       fs::create_directories(f.gnupg());
     },
     "FIX   secret key: gpg has no key ring yet in \"{tmp}/gnupg\"", 1},
    // Without its folder gpg cannot start its agent, so the key pair needs
    // the folder first.
    {"no_key_ring_folder_yet",
     [](CheckFolder& f) {
       f.ring.StopAgent();
       fs::remove_all(f.gnupg());
     },
     "        mkdir -p -m 700 '{tmp}/gnupg'", 1},
    {"no_secret_key_hints_a_quoted_user_id",
     [](CheckFolder& f) {
       f.config.user_id = "Pat O'Brien";
       f.WriteConfig();
     },
     "        gpg --quick-generate-key 'Pat O'\\''Brien'", 1},
    {"no_secret_key_for_the_user_id",
     [](CheckFolder& f) {
       f.config.user_id = "Somebody Else";
       f.WriteConfig();
     },
     "FIX   secret key: none that can sign is found for \"Somebody Else\"", 1},
    // The candidates are the ring's keys.
    {"no_secret_key_lists_the_ring",
     [](CheckFolder& f) {
       f.config.user_id = "Somebody Else";
       f.WriteConfig();
     },
     "        {fingerprint}  Test User <test@example.org>", 1},
    // A key line too long for the 80-column screen puts its user ID below
    // its fingerprint, so that the terminal breaks neither.
    {"a_long_user_id_below_the_fingerprint",
     [](CheckFolder& f) {
       f.ring.AddKey("Alice Example <alice@example.org>");
       f.config.user_id = "Alice Example <alice@example.org>";
       f.WriteConfig();
     },
     "          Alice Example <alice@example.org>", 0},
    // The user ID as typed into mailwax.cfg (CP437) finds its key where
    // gpg's own set is Latin-1.
    {"a_user_id_with_an_umlaut_in_the_c_locale",
     [](CheckFolder& f) {
       f.ring.AddKey("J\xC3\xBCrgen <j@example.org>");
       f.config.user_id = "J\x81rgen";
       f.WriteConfig();
       f.locale = "C";
     },
     "ok    secret key for \"J\\x81rgen\":", 0},
    {"two_secret_keys", [](CheckFolder& f) { f.ring.AddKey("Test User <second@example.org>"); },
     "FIX   secret key: 2 keys that can sign match \"Test User\"", 1},
    // Control codes from the files reach the terminal as escapes, never raw:
    // a title set, a screen cleared, a C1 CSI in UTF-8.
    {"control_codes_in_a_value",
     [](CheckFolder& f) {
       f.config.user_id = "Eve \x1b]2;owned\x07\x1b[2J";
       f.WriteConfig();
     },
     "        user ID      \"Eve \\x1b]2;owned\\x07\\x1b[2J\"", 1},
    {"a_c1_code_in_the_editor",
     [](CheckFolder& f) {
       f.config.editor =
           "/usr/bin/ed\xc2\x9b"
           "2J";
       f.WriteConfig();
     },
     "FIX   editor \"/usr/bin/ed\\x9b2J\" is not found", 1},
    {"control_codes_in_the_blue_wave_folder",
     [](CheckFolder& f) { WriteBlueWaveField(f, "/tmp/\x1b[2J\x7f/"); },
     "ok    bwave200.cfg: Blue Wave folder \"/tmp/\\x1b[2J\\x7f/\" (11 bytes of 30)", 1},
    // What another user could change under mailwax, and its mend.
    {"reply_folder_writable_by_all", [](CheckFolder& f) { chmod(f.reply_dir().c_str(), 0777); },
     "FIX   the reply folder \"{reply}\" can be written by other users (mode 0777): others could "
     "change it under mailwax, which refuses it",
     1},
    {"reply_folder_writable_by_the_group_hints_chmod",
     [](CheckFolder& f) { chmod(f.reply_dir().c_str(), 0770); }, "        chmod go-w '{reply}'", 1},
    {"a_sticky_reply_folder_is_ok", [](CheckFolder& f) { chmod(f.reply_dir().c_str(), 01777); },
     "ok    reply folder \"{reply}\": there, and can be written", 0},
    {"mailwax_cfg_writable_by_the_group",
     [](CheckFolder& f) { chmod((f.path() + "/mailwax.cfg").c_str(), 0660); },
     "FIX   mailwax.cfg \"mailwax.cfg\" can be written by other users (mode 0660): others could "
     "change it under mailwax, which refuses it",
     1},
    {"pgp_folder_without_its_slash",
     [](CheckFolder& f) {
       f.config.pgp_dir.pop_back();
       f.WriteConfig();
     },
     "      The folder must end in / or \\: mailwax puts pgp.exe right after it.", 1},
};

std::string Expand(std::string line, const CheckFolder& folder) {
  const std::map<std::string, std::string> names = {
      {"{reply}", folder.reply_dir()},
      {"{tmp}", folder.path()},
      {"{fingerprint}", folder.ring.Fingerprint("test@example.org")}};
  for (const auto& [name, value] : names) {
    for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name))
      line.replace(at, name.size(), value);
  }
  return line;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& got : Lines(text)) {
    if (got == line) return true;
  }
  return false;
}

void PrintTo(const BrokenSetup& setup, std::ostream* out) {
  *out << setup.what;
}

class BrokenSetups : public ::testing::TestWithParam<BrokenSetup> {};

TEST_P(BrokenSetups, NameWhatIsWrong) {
  const BrokenSetup& setup = GetParam();
  CheckFolder folder;
  setup.breaks(folder);
  Result result = folder.Check();
  EXPECT_EQ(result.exit_code, setup.exit_code) << result.out;
  EXPECT_TRUE(HasLine(result.out, Expand(setup.line, folder))) << result.out;
  EXPECT_EQ(result.out.find("Everything is ok.") == std::string::npos, setup.exit_code != 0)
      << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.find_first_of("\x1b\x07\x7f"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(SetupCheck, BrokenSetups, ::testing::ValuesIn(kBrokenSetups),
                         testing_support::NameFromWhat());

// What the check's hint says to run makes a bwave200.cfg and a reply folder
// that the check then finds in order.
TEST(SetupCheck, TheHintForAMissingBwave200CfgMakesOne) {
  CheckFolder folder;
  fs::remove(folder.path() + "/bwave200.cfg");
  Result before = folder.Check();
  const std::string prefix = "        ";
  std::string command;
  for (const std::string& line : Lines(before.out)) {
    if (line.rfind(prefix + "printf", 0) == 0) command = line.substr(prefix.size());
  }
  ASSERT_FALSE(command.empty()) << before.out;
  ASSERT_EQ(RunProgram({"/bin/sh", {"-c", command}, folder.path(), {}, ""}).exit_code, 0);
  Result after = folder.Check();
  EXPECT_TRUE(HasLine(after.out, "ok    bwave200.cfg: Blue Wave folder \"" + folder.path() +
                                     "/\" (" + std::to_string(folder.path().size() + 1) +
                                     " bytes of 30)"))
      << after.out;
  EXPECT_TRUE(HasLine(
      after.out, "ok    reply folder \"" + folder.path() + "/reply\": there, and can be written"))
      << after.out;
}

// In a folder too long for the file, the hint names a shorter one, a link
// to it, and what it says to run makes a file that the check then takes.
TEST(SetupCheck, TheHintForALongFolderNamesAShorterLinkToIt) {
  CheckFolder folder;
  StartInALongFolder(folder);
  Result before = folder.Check();
  EXPECT_EQ(before.out.find("\"$PWD/\""), std::string::npos) << before.out;
  const std::string prefix = "        printf";
  std::string command;
  for (const std::string& line : Lines(before.out)) {
    if (line.rfind(prefix, 0) == 0) command = line.substr(8);
  }
  ASSERT_EQ(command, "printf '%s\\0' F/ > bwave200.cfg && mkdir -p F/reply") << before.out;
  const std::string link = folder.path() + "/here";
  for (std::size_t at = command.find("F/"); at != std::string::npos;
       at = command.find("F/", at + link.size()))
    command.replace(at, 1, link);
  fs::create_directory_symlink(folder.run_in, link);
  ASSERT_EQ(RunProgram({"/bin/sh", {"-c", command}, folder.run_in, {}, ""}).exit_code, 0);
  Result after = folder.Check();
  EXPECT_TRUE(HasLine(after.out, "ok    bwave200.cfg: Blue Wave folder \"" + link + "/\" (" +
                                     std::to_string(link.size() + 1) + " bytes of 30)"))
      << after.out;
  EXPECT_TRUE(
      HasLine(after.out, "ok    reply folder \"" + link + "/reply\": there, and can be written"))
      << after.out;
  EXPECT_TRUE(fs::is_directory(folder.run_in + "/reply"));
}

// A hinted command is one the shell runs as printed, whatever the path holds.
TEST(SetupCheck, TheHintForAMissingReplyFolderMakesIt) {
  CheckFolder folder;
  const std::string base = folder.path() + "/it's/";
  WriteBlueWaveField(folder, base);
  Result before = folder.Check();
  const std::string prefix = "        mkdir -p ";
  std::string command;
  for (const std::string& line : Lines(before.out)) {
    if (line.rfind(prefix, 0) == 0) command = line.substr(8);
  }
  ASSERT_EQ(command, "mkdir -p '" + folder.path() + "/it'\\''s/reply'") << before.out;
  ASSERT_EQ(RunProgram({"/bin/sh", {"-c", command}, folder.path(), {}, ""}).exit_code, 0);
  EXPECT_TRUE(HasLine(folder.Check().out,
                      "ok    reply folder \"" + base + "reply\": there, and can be written"));
}

// The longest base folder bwave200.cfg can hold is taken whole.
TEST(SetupCheck, ABaseFolderOfThirtyBytesIsOk) {
  CheckFolder folder;
  std::string base = folder.path() + "/";
  base += std::string(30 - base.size() - 1, 'b') + "/";
  ASSERT_EQ(base.size(), 30u);
  fs::create_directories(base + "reply");
  WriteBlueWaveField(folder, base);
  Result result = folder.Check();
  EXPECT_TRUE(
      HasLine(result.out, "ok    bwave200.cfg: Blue Wave folder \"" + base + "\" (30 bytes of 30)"))
      << result.out;
  EXPECT_TRUE(
      HasLine(result.out, "ok    reply folder \"" + base + "reply\": there, and can be written"))
      << result.out;
}

// Names, sizes, modes and times of everything under a folder.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    entries[entry.path().string()] =
        std::to_string(info.st_size) + " " + std::to_string(info.st_mode) + " " +
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  }
  return entries;
}

TEST(SetupCheck, AGoodSetupIsAllOkAndStaysAsItWas) {
  CheckFolder folder;
  const std::string fingerprint = folder.ring.Fingerprint("test@example.org");
  const std::string version = Lines(RunProgram({"gpg", {"--version"}, "", {}, ""}).out)[0];
  const auto before = Snapshot(folder.path());
  Result result = folder.Check();
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(Lines(result.out).back(), "Everything is ok.");
  for (const std::string& line : Lines(result.out)) {
    EXPECT_EQ(line.rfind("FIX", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("--", 0), std::string::npos) << line;
  }
  EXPECT_TRUE(HasLine(result.out, "ok    mailwax.cfg: found, its lines end in CR LF"));
  EXPECT_TRUE(HasLine(result.out, "        user ID      \"Test User\"")) << result.out;
  EXPECT_TRUE(HasLine(result.out, "ok    PGP front \"pgp.exe\" in \"" + FrontFolder() + "\" is " +
                                      FrontFolder() + "pgp"))
      << result.out;
  EXPECT_TRUE(HasLine(result.out, "ok    gpg is /usr/bin/gpg: " + version)) << result.out;
  EXPECT_TRUE(HasLine(result.out, "ok    secret key for \"Test User\":")) << result.out;
  EXPECT_TRUE(HasLine(result.out, "        " + fingerprint + "  Test User <test@example.org>"))
      << result.out;
  EXPECT_TRUE(
      HasLine(result.out, "ok    Encrypt: for the recipient, and for your own key (to self):"))
      << result.out;
  EXPECT_EQ(Lines(result.out)[Lines(result.out).size() - 2], "        " + fingerprint);
  // The key ring is only read: gpg was asked, not told.
  EXPECT_EQ(Snapshot(folder.path()), before);
}

// A key ring that is not there yet is not made by asking about it.
TEST(SetupCheck, MakesNoKeyRing) {
  CheckFolder folder;
  folder.ring.StopAgent();
  fs::remove_all(folder.gnupg());
  fs::create_directories(folder.gnupg());
  folder.Check();
  EXPECT_TRUE(fs::is_empty(folder.gnupg()));
}

// Whom Encrypt encrypts to, as the front does it: the recipient, one's own
// key where it can encrypt, and what gpg.conf adds or turns off.
TEST(SetupCheck, EncryptToSelfAsTheFrontDoesIt) {
  struct Case {
    const char* what;
    const char* gpg_conf;
    bool sign_only_key;
    const char* line;
    int exit_code;
  };
  const Case cases[] = {
      {"encrypt-to in gpg.conf", "  encrypt-to  friend@example.org \n", false,
       "      and for \"friend@example.org\" (encrypt-to in gpg.conf)", 0},
      {"no-encrypt-to in gpg.conf", "no-encrypt-to\n", false,
       "ok    Encrypt: for the recipient only: gpg.conf says no-encrypt-to", 0},
      {"a key that cannot encrypt", "", true,
       "FIX   Encrypt: your key cannot encrypt, so only the recipient can read it", 1},
  };
  for (const Case& c : cases) {
    CheckFolder folder;
    if (c.sign_only_key) {
      folder.ring.StopAgent();
      fs::remove_all(folder.gnupg());
      folder.ring.Make(folder.gnupg());
      ASSERT_EQ(folder.ring
                    .Gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                          "Test User <test@example.org>", "ed25519", "sign", "0"})
                    .exit_code,
                0);
    }
    WriteFile(folder.gnupg() + "/gpg.conf", std::string("trust-model always\n") + c.gpg_conf);
    Result result = folder.Check();
    EXPECT_TRUE(HasLine(result.out, c.line)) << c.what << "\n" << result.out;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what << "\n" << result.out;
  }
}

// A MultiMail user's HOME as the README sets it up: ~/.mailwax/mailwax.cfg
// naming a real editor and the front, the README's lines in ~/.mmailrc, a
// key ring, and mailwax-mm on PATH. No bwave200.cfg or reply folder:
// mailwax-mm makes those itself.
struct MultiMailHome {
  MultiMailHome() {
    fs::create_directories(home() + "/.mailwax");
    WriteFile(home() + "/.mailwax/mailwax.cfg",
              "/bin/sh\r\nC:\\BW\\\r\nTest User\r\n" + FrontFolder() + "\r\n");
    WriteFile(home() + "/.mmailrc", kReadmeLines);
    ring.Make(dir.path() + "/gnupg");
    ring.AddKey("Test User <test@example.org>");
  }
  ~MultiMailHome() { ring.StopAgent(); }
  std::string home() const { return dir.path() + "/home"; }
  Result Check() const {
    const std::string build = fs::path(MAILWAX_MM_BIN).parent_path().string();
    return RunProgram(
        {MAILWAX_BIN,
         {"--check", "--multimail"},
         dir.path(),
         {{"PATH", build + ":/usr/bin:/bin"}, {"HOME", home()}, {"GNUPGHOME", ring.home.string()}},
         ""});
  }
  static constexpr char kReadmeLines[] =
      "Version: 0.52\neditor: mailwax-mm\nCharset: CP437\nQuoteWrapCols: 80\nUseTaglines: No\n";
  TempFolder dir;
  KeyRing ring;
};

TEST(MultiMailSetupCheck, TheReadmeSetupIsAllOkWithoutTheFilesMailwaxMmMakes) {
  MultiMailHome setup;
  const auto before = Snapshot(setup.dir.path());
  Result result = setup.Check();
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(Lines(result.out).back(), "Everything is ok.");
  for (const std::string& line : Lines(result.out)) {
    EXPECT_EQ(line.rfind("FIX", 0), std::string::npos) << line;
    EXPECT_EQ(line.find("bwave200.cfg"), std::string::npos) << line;
    EXPECT_EQ(line.find("reply folder"), std::string::npos) << line;
    // Its own words fit the screen; a path may be as long as it is.
    if (line.find('/') == std::string::npos) {
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
  const std::vector<std::string> expected = {
      "ok    settings folder \"" + setup.home() + "/.mailwax/\": mailwax-mm reads it",
      "ok    mailwax.cfg: found, its lines end in CR LF",
      "ok    secret key for \"Test User\":",
      "ok    .mmailrc: \"" + setup.home() + "/.mmailrc\"",
      "ok    editor: \"mailwax-mm\" is " + std::string(MAILWAX_MM_BIN),
      "ok    Charset: CP437, as QWK and Blue Wave areas are",
      "ok    QuoteWrapCols: 80: quoted lines of up to 73 characters stay whole",
      "ok    UseTaglines: No"};
  for (const std::string& line : expected) EXPECT_TRUE(HasLine(result.out, line)) << result.out;
  EXPECT_EQ(Snapshot(setup.dir.path()), before);
}

// Each line of ~/.mmailrc as MultiMail reads it: any case, ":" or "=", the
// last one given winning, MultiMail's own defaults where none is.
TEST(MultiMailSetupCheck, EachSettingOfMmailrcIsJudgedAsMultiMailTakesIt) {
  struct Case {
    const char* what;
    std::string mmailrc;
    const char* line;
    int exit_code;
  };
  const Case cases[] = {
      {"no editor line", "UseTaglines: No\nQuoteWrapCols: 80\n",
       "FIX   editor: not set, so MultiMail runs $EDITOR or vi", 1},
      {"another editor", "editor: nano\nUseTaglines: No\nQuoteWrapCols: 80\n",
       "FIX   editor: \"nano\" is not mailwax-mm", 1},
      {"mailwax-mm with an option", "editor: mailwax-mm -x\nUseTaglines: No\nQuoteWrapCols: 80\n",
       "FIX   editor: \"mailwax-mm -x\": mailwax-mm takes the letter alone", 1},
      {"a mailwax-mm that is not there",
       "editor: /nowhere/mailwax-mm\nUseTaglines: No\nQuoteWrapCols: 80\n",
       "FIX   editor: \"/nowhere/mailwax-mm\" is not found", 1},
      {"the last of two lines wins, any case, with =",
       "editor: nano\nEDITOR = mailwax-mm\nUseTaglines: No\nQuoteWrapCols: 80\n",
       "ok    editor: \"mailwax-mm\" is {mailwax-mm}", 0},
      {"Charset not given: Latin-1, MultiMail's default on Linux",
       "editor: mailwax-mm\nUseTaglines: No\nQuoteWrapCols: 80\n",
       "ok    Charset: Latin-1 (MultiMail's default), as SOUP and internet areas are", 0},
      {"Charset Latin-1 by its first letter, the last line winning",
       "Charset: CP437\ncharset: l\neditor: mailwax-mm\nUseTaglines: No\nQuoteWrapCols: 80\n",
       "ok    Charset: Latin-1, as SOUP and internet areas are", 0},
      {"QuoteWrapCols not given", "editor: mailwax-mm\nUseTaglines: No\n",
       "FIX   QuoteWrapCols: 78 (MultiMail's default)", 1},
      {"QuoteWrapCols below 80", "editor: mailwax-mm\nUseTaglines: No\nQuoteWrapCols: 72\n",
       "      Quoted lines of 66 characters or more are rewrapped: a signature over", 1},
      {"QuoteWrapCols over 80 is taken as 78",
       "editor: mailwax-mm\nUseTaglines: No\nQuoteWrapCols: 100\n",
       "FIX   QuoteWrapCols: taken as 78 (20 to 80 are taken)", 1},
      {"UseTaglines not given", "editor: mailwax-mm\nQuoteWrapCols: 80\n",
       "FIX   UseTaglines: Yes (the default): MultiMail offers a tagline after mailwax", 1},
      {"an empty value leaves the default", "editor: mailwax-mm\nQuoteWrapCols: 80\nUseTaglines:\n",
       "FIX   UseTaglines: Yes (the default): MultiMail offers a tagline after mailwax", 1},
      {"a comment is no setting", "editor: mailwax-mm\nQuoteWrapCols: 80\n#UseTaglines: No\n",
       "FIX   UseTaglines: Yes (the default): MultiMail offers a tagline after mailwax", 1},
  };
  for (const Case& c : cases) {
    MultiMailHome setup;
    WriteFile(setup.home() + "/.mmailrc", "Version: 0.52\n" + c.mmailrc);
    Result result = setup.Check();
    std::string line = c.line;
    if (std::size_t at = line.find("{mailwax-mm}"); at != std::string::npos) {
      line.replace(at, 12, MAILWAX_MM_BIN);
    }
    EXPECT_TRUE(HasLine(result.out, line)) << c.what << "\n" << result.out;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what << "\n" << result.out;
  }
}

TEST(MultiMailSetupCheck, MissingFilesSayHowToMakeThem) {
  struct Case {
    const char* what;
    const char* removed;  // under HOME
    const char* line;
  };
  const Case cases[] = {
      {"no settings folder", "/.mailwax",
       "      Run mailwax-install --multimail: it makes it and writes mailwax.cfg there."},
      {"no mailwax.cfg", "/.mailwax/mailwax.cfg",
       "FIX   mailwax.cfg is not here: mailwax-mm would stop at once"},
      {"no .mmailrc", "/.mmailrc",
       "      MultiMail writes it when it first starts; then set in it:"},
  };
  for (const Case& c : cases) {
    MultiMailHome setup;
    fs::remove_all(setup.home() + c.removed);
    Result result = setup.Check();
    EXPECT_TRUE(HasLine(result.out, c.line)) << c.what << "\n" << result.out;
    EXPECT_EQ(result.exit_code, 1) << c.what;
  }
  // No HOME to find it by: the line says so, and names no folder.
  MultiMailHome setup;
  Result result = RunProgram({MAILWAX_BIN,
                              {"--check", "--multimail"},
                              setup.dir.path(),
                              {{"HOME", ""}, {"GNUPGHOME", setup.ring.home.string()}},
                              ""});
  EXPECT_TRUE(HasLine(result.out,
                      "FIX   settings folder: HOME names no folder from the root, or one too long"))
      << result.out;
  EXPECT_EQ(result.exit_code, 1) << result.out;
}

// The plain check run in mailwax-mm's own folder, where no bwave200.cfg
// belongs, points to the MultiMail check; anywhere else it says how to
// make the file.
TEST(MultiMailSetupCheck, ThePlainCheckInMailwaxMmsFolderPointsToTheMultiMailOne) {
  MultiMailHome setup;
  struct Case {
    std::string cwd;
    bool multimail;
  };
  const Case cases[] = {{setup.home() + "/.mailwax", true}, {setup.dir.path(), false}};
  for (const Case& c : cases) {
    Result result = RunProgram({MAILWAX_BIN,
                                {"--check"},
                                c.cwd,
                                {{"HOME", setup.home()}, {"GNUPGHOME", setup.ring.home.string()}},
                                ""});
    EXPECT_EQ(result.exit_code, 1) << c.cwd;
    EXPECT_EQ(HasLine(result.out, "      mailwax --check --multimail"), c.multimail)
        << c.cwd << "\n"
        << result.out;
    EXPECT_EQ(result.out.find("printf") == std::string::npos, c.multimail) << c.cwd << "\n"
                                                                           << result.out;
  }
}

}  // namespace
}  // namespace e2e
