// The staging and the rewrite over a hostile reply folder: each working and
// armored name, in either case, is at random absent, a file, a folder, a link
// to a sentinel outside the folder, or a dangling link to a name outside it.
// Nothing outside the reply folder may be created or changed, and the
// message may take in no outside file: rewritten, it holds a planted armored
// file's lines, never the sentinel's.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "shell/quote_stripper.h"
#include "shell/reply_assembler.h"
#include "shell/shell.h"
#include "tests/support/fuzz.h"

namespace {

namespace fs = std::filesystem;
using fuzz_support::Expect;

constexpr char kSentinelText[] = "SENTINEL: a file outside the reply folder\r\n";
constexpr std::string_view kTagline = "\r\n~~~ Mailwax 1.2\r\n";

// The names the staging and the rewrite look at or make, both cases.
constexpr const char* kNames[] = {
    "tmp.fil", "TMP.FIL", "work.tmp", "WORK.TMP", "work", "ABCD.asc", "ABCD.ASC", "mailwax.$$$",
};

enum class Kind : unsigned char { kAbsent, kFile, kFolder, kLinkToSentinel, kDanglingLink };
constexpr int kKinds = 5;

std::string Planted(const std::string& name) {
  return "planted " + name + "\r\n";
}

// Every entry under `root`: kind, and bytes for files, without following links.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().string();
    if (entry.is_symlink()) {
      state[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      state[name] = "folder";
    } else {
      state[name] = "file " + fuzz_support::ReadFile(name);
    }
  }
  return state;
}

void Plant(const fs::path& reply, const fs::path& outside, const char* name, Kind kind, int n) {
  const fs::path at = reply / name;
  switch (kind) {
    case Kind::kAbsent:
      break;
    case Kind::kFile:
      fuzz_support::WriteFile(at.string(), Planted(name));
      break;
    case Kind::kFolder:
      fs::create_directory(at);
      break;
    case Kind::kLinkToSentinel:
      fs::create_symlink(outside / "sentinel", at);
      break;
    case Kind::kDanglingLink:
      fs::create_symlink(outside / ("missing-" + std::to_string(n)), at);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::EnterPrivateFolder();
  fuzz_support::ReturnToFolder();
  constexpr std::size_t kNameCount = std::size(kNames);
  if (size < kNameCount) return 0;
  const fs::path top = fuzz_support::FolderPath();
  const fs::path reply = top / "reply";
  const fs::path outside = top / "outside";
  std::error_code ignored;
  fs::remove_all(reply, ignored);
  fs::remove_all(outside, ignored);
  fs::create_directories(reply);
  fs::create_directories(outside);
  fuzz_support::WriteFile((outside / "sentinel").string(), kSentinelText);

  Kind kinds[kNameCount];
  for (std::size_t i = 0; i < kNameCount; ++i) {
    kinds[i] = static_cast<Kind>(data[i] % kKinds);
    Plant(reply, outside, kNames[i], kinds[i], static_cast<int>(i));
  }
  const std::string message = fuzz_support::ShapeText(data + kNameCount, size - kNameCount);
  const fs::path message_path = reply / "ABCD.001";
  fuzz_support::WriteFile(message_path.string(), message);
  const auto outside_before = Snapshot(outside);

  mw::ShellState state;
  Expect(mw::Assign(state.message_file_path, message_path.string()), "the message path fits");
  mw::ComputeMessageName(state);
  // The Blue Wave base is left empty: the reply folder is then "reply", here.
  Expect(mw::HoldMessageFile(state), "the message is held");
  const mw::Staging staged = mw::StripQuotes(state);
  Expect(staged != mw::Staging::kNoReplyDirectory, "the reply folder is entered");
  if (staged == mw::Staging::kStaged) {
    struct stat info {};
    Expect(lstat("work.tmp", &info) == 0 && S_ISREG(info.st_mode), "work.tmp is a plain file");
    Expect(fuzz_support::ReadFile("work.tmp") ==
               fuzz_support::ModelWritten(fuzz_support::ModelLines(message), mw::kQuotePrefix),
           "work.tmp holds the message less its prefixes");
  }
  Expect(fuzz_support::ReadFile(message_path.string()) == message,
         "the staging leaves the message");

  mw::FileMode mode;
  Expect(mw::ReadFileMode(message_path.string(), mode), "the message's mode is read");
  const mw::Assembly assembled =
      mw::AssembleReply(state, mw::View(state.message_file_path), "ABCD.asc", mode);
  fuzz_support::ReturnToFolder();

  const std::string after = fuzz_support::ReadFile(message_path.string());
  // Rewritten or not, the message is one of two known texts: it took in no
  // outside file.
  if (assembled == mw::Assembly::kDone) {
    // The name is found without regard to case, the exact one first.
    const bool exact = kinds[5] == Kind::kFile;
    const bool other = kinds[6] == Kind::kFile && kinds[5] == Kind::kAbsent;
    Expect(exact || other, "only a planted plain file is taken as the armored file");
    Expect(after == Planted(exact ? kNames[5] : kNames[6]) + std::string(kTagline),
           "the message is the armored file's lines and the tagline");
  } else {
    Expect(after == message, "a rewrite not done leaves the message");
  }
  Expect(Snapshot(outside) == outside_before, "nothing outside the reply folder changed");
  for (const auto& entry : fs::directory_iterator(top)) {
    const std::string name = entry.path().filename().string();
    Expect(name == "reply" || name == "outside", "nothing was made beside the reply folder");
  }
  return 0;
}
