// Real gpg for the end-to-end tests: programs run on pipes without a
// terminal, and key rings of their own in throw-away folders.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/test_locale.h"

namespace e2e {

using namespace testing_support;
namespace fs = std::filesystem;

struct Result {
  int exit_code = -1;  // -1: killed or timed out
  std::string out;
  std::string err;
};

struct RunSpec {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  std::string input;                                     // on stdin
};

// Runs a program with pipes on all three streams; no terminal, so gpg never
// asks anything. Gives up (and kills it) after `timeout`.
inline Result RunProgram(const RunSpec& spec,
                         std::chrono::seconds timeout = std::chrono::seconds(60)) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    setsid();  // no controlling terminal: gpg cannot reach the test's tty
    if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : spec.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const std::string& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(spec.program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  if (!spec.input.empty()) {
    [[maybe_unused]] ssize_t put = write(in[1], spec.input.data(), spec.input.size());
  }
  close(in[1]);
  Result result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd polls[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  bool timed_out = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (poll(polls, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(polls[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(polls[i].fd);
        polls[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  if (timed_out) kill(child, SIGKILL);
  for (pollfd& p : polls) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  result.exit_code = !timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The path as mailwax would hand it on DOS: drive letter, backslashes.
inline std::string ToDosPath(const fs::path& path) {
  std::string dos = "C:" + path.string();
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

inline bool EveryLineEndsInCrLf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return text.find('\n') != std::string::npos;
}

// A key ring of its own, with its own agent, gone at the end.
struct KeyRing {
  fs::path home;

  // The ring, in the locale of the programs under test: gpg keeps a user ID
  // made in another locale as other bytes.
  Environment Env() const { return InTestLocale({{"GNUPGHOME", home.string()}}); }
  Result Gpg(std::vector<std::string> args, const std::string& cwd = "",
             const std::string& input = "") const {
    args.insert(args.begin(), {"--batch", "--status-fd", "1"});
    return RunProgram({"gpg", args, cwd, Env(), input});
  }
  // The front at `front` run in `cwd` on this ring, with `env` besides.
  Result RunFront(const std::string& front, std::vector<std::string> args, const fs::path& cwd,
                  std::vector<std::pair<std::string, std::string>> env = {}) const {
    std::vector<std::pair<std::string, std::string>> all = Env();
    all.insert(all.end(), env.begin(), env.end());
    return RunProgram({front, std::move(args), cwd.string(), all, ""});
  }
  // A ring that trusts every key, so that gpg asks nothing about them, or
  // one with gpg's own trust model, where a key counts as its owner's only
  // once it is validated (Validate).
  void Make(const fs::path& where, bool trust_all = true) {
    home = where;
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all);
    WriteFile(home / "gpg.conf", trust_all ? "trust-model always\n" : "");
  }
  // Validates another's key as the README tells the user to, with a local
  // signature by this ring's own key.
  void Validate(const std::string& user_id) const {
    const std::string fingerprint = Fingerprint(user_id);
    ASSERT_FALSE(fingerprint.empty()) << user_id;
    ASSERT_EQ(Gpg({"--quick-lsign-key", fingerprint}).exit_code, 0) << user_id;
  }
  // A signing key and an encryption subkey; with a pass phrase, the agent
  // is stopped afterwards so that it has to ask for it.
  void AddKey(const std::string& user_id, const std::string& pass_phrase = "") const {
    const std::vector<std::string> phrase = {"--pinentry-mode", "loopback", "--passphrase",
                                             pass_phrase};
    std::vector<std::string> make = phrase;
    make.insert(make.end(), {"--quick-gen-key", user_id, "ed25519", "sign", "0"});
    ASSERT_EQ(Gpg(make).exit_code, 0);
    const std::string fingerprint = Fingerprint(user_id);
    ASSERT_FALSE(fingerprint.empty());
    std::vector<std::string> add = phrase;
    add.insert(add.end(), {"--quick-add-key", fingerprint, "cv25519", "encr", "0"});
    ASSERT_EQ(Gpg(add).exit_code, 0);
    if (!pass_phrase.empty()) StopAgent();
  }
  std::string Fingerprint(const std::string& user_id) const {
    const Result listing = Gpg({"--with-colons", "--list-keys", user_id});
    const std::size_t fpr = listing.out.find("\nfpr:");
    if (fpr == std::string::npos) return "";
    const std::size_t start = listing.out.find_first_not_of(':', fpr + 5);
    return listing.out.substr(start, listing.out.find(':', start) - start);
  }
  // gpg's output alone, without status lines.
  std::string Output(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--batch", "--output", "-"});
    return RunProgram({"gpg", args, "", Env(), ""}).out;
  }
  // `text` clear-signed by the ring's key, by way of a file in `folder`.
  std::string ClearSigned(const std::string& text, const fs::path& folder) const {
    WriteFile(folder / "plain.txt", text);
    return Output({"--clearsign", (folder / "plain.txt").string()});
  }
  std::string ExportKey(const std::string& user_id) const {
    return RunProgram({"gpg", {"--armor", "--export", user_id}, "", Env(), ""}).out;
  }
  void Import(const std::string& key_block) const {
    ASSERT_EQ(Gpg({"--import"}, "", key_block).exit_code, 0);
  }
  // The revocation certificate gpg made beside the key for `fingerprint`,
  // ready to import (gpg puts a colon before its armor, so that it is not
  // imported by accident); "" where there is none.
  std::string Revocation(const std::string& fingerprint) const {
    std::string revocation = ReadFile(home / "openpgp-revocs.d" / (fingerprint + ".rev"));
    const std::size_t colon = revocation.find(":-----BEGIN");
    if (colon == std::string::npos) return "";
    return revocation.erase(colon, 1);
  }
  bool Has(const std::string& user_id) const {
    return Gpg({"--list-keys", user_id}).exit_code == 0;
  }
  // Ends the ring's agent and waits until it has gone. gpgconf --kill only
  // asks: the agent removes its sockets after gpgconf has returned, under a
  // folder being removed or a new agent that has bound the same names.
  void StopAgent() const {
    const int agent = AgentProcess();
    RunProgram({"gpgconf", {"--kill", "gpg-agent"}, "", Env(), ""});
    if (agent < 0) return;
    // A pidfd turns readable when its process has ended.
    pollfd ended{agent, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, 60000), 1) << "gpg-agent of " << home << " did not end";
    close(agent);
  }
  // A pidfd for the ring's running agent, or -1 when none runs. Taken before
  // the kill, so that the number cannot come to name another process.
  int AgentProcess() const {
    const Result info =
        RunProgram({"gpg-connect-agent", {"--no-autostart", "GETINFO pid", "/bye"}, "", Env(), ""});
    if (info.out.rfind("D ", 0) != 0) return -1;
    const long pid = strtol(info.out.c_str() + 2, nullptr, 10);
    if (pid <= 0) return -1;
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  }
};

// Alice's and Bob's rings in a folder of their own, each ring holding the
// other's public key, validated; all gone at the end.
struct TwoRings {
  fs::path root;
  KeyRing alice;
  KeyRing bob;

  TwoRings(std::string pattern, const std::string& alice_uid, const std::string& bob_uid) {
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    alice.Make(root / "alice", false);
    bob.Make(root / "bob", false);
    alice.AddKey(alice_uid);
    bob.AddKey(bob_uid);
    alice.Import(bob.ExportKey("bob@example.org"));
    bob.Import(alice.ExportKey("alice@example.org"));
    alice.Validate("bob@example.org");
    bob.Validate("alice@example.org");
  }
  ~TwoRings() {
    alice.StopAgent();
    bob.StopAgent();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  TwoRings(const TwoRings&) = delete;
  TwoRings& operator=(const TwoRings&) = delete;
};

// Whether strace can be run, for the tests that watch what the front does.
inline bool HaveStrace() {
  return RunProgram({"strace", {"-V"}, "", {}, ""}).exit_code == 0;
}

// What a program run under strace needs in its environment: LeakSanitizer,
// in the sanitized build, cannot work under ptrace.
inline std::pair<std::string, std::string> TracedSanitizer() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
}

// The ring's environment for a front run under strace.
inline std::vector<std::pair<std::string, std::string>> TracedEnv(const KeyRing& ring) {
  std::vector<std::pair<std::string, std::string>> env = ring.Env();
  env.push_back(TracedSanitizer());
  return env;
}

// strace's words before a program whose calls that `inject` names are made
// to fail (or are traced, with their descriptors' paths, into `trace`): the
// program's own calls only, never its children's.
inline std::vector<std::string> InjectingStrace(const std::vector<std::string>& inject,
                                                const std::string& trace = "/dev/null") {
  std::vector<std::string> words = {"-qq", "-y", "-e", "signal=none", "-o", trace};
  words.insert(words.end(), inject.begin(), inject.end());
  return words;
}

}  // namespace e2e
