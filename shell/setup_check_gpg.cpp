// mailwax --check, the gpg side: what the front will find when mailwax runs
// it. gpg is only asked (its version, a listing of secret keys), never told
// to change anything, and not asked at all where it would make a key ring.
#include <string_view>

#include "platform/cp437.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/report_rows.h"
#include "platform/text_file.h"
#include "shell/setup_check.h"
#include "shell/setup_check_report.h"

namespace mw {
namespace {

// A child's output taken line by line; a longer line is cut, which only
// shortens what is shown.
struct LineSplitter {
  char line[512];
  std::size_t length = 0;
  void (*take)(void* context, std::string_view line) = nullptr;
  void* context = nullptr;
};

void FlushLine(LineSplitter& splitter) {
  std::size_t length = splitter.length;
  if (length > 0 && splitter.line[length - 1] == '\r') --length;
  splitter.take(splitter.context, std::string_view(splitter.line, length));
  splitter.length = 0;
}

bool TakeChunk(void* context, const char* bytes, std::size_t size) {
  auto& splitter = *static_cast<LineSplitter*>(context);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') {
      FlushLine(splitter);
    } else if (splitter.length < sizeof splitter.line) {
      splitter.line[splitter.length++] = bytes[i];
    }
  }
  return true;
}

bool DropChunk(void*, const char*, std::size_t) {
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// gpg's colon listings write a colon, a backslash and control bytes as \xHH.
// Shown, where a cut name still names the key.
void AppendUnescaped(Text<kTextMax>& text, std::string_view field) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
      int high = HexValue(field[i + 2]);
      int low = HexValue(field[i + 3]);
      if (high >= 0 && low >= 0) {
        const char byte = static_cast<char>(high * 16 + low);
        AppendHead(text, std::string_view(&byte, 1));
        i += 3;
        continue;
      }
    }
    AppendHead(text, Slice(field, i, 1));
  }
}

// Runs the program with `arguments` after its name, its output line by line
// to `take`. What it says on its own channel (gpg's log, given
// `log_option`) is dropped, so that only this report reaches the screen.
ChildEnd AskProgram(const Text<kTextMax>& program, std::initializer_list<const char*> arguments,
                    const char* log_option, void (*take)(void*, std::string_view), void* context) {
  constexpr std::size_t kArgumentsMax = 10;
  static_assert(kArgumentsMax + 2 <= kPipedArgumentsMax, "the name and the end fit too");
  const char* list[kArgumentsMax + 2] = {CString(program)};
  std::size_t count = 1;
  for (const char* argument : arguments) {
    if (count > kArgumentsMax) return {};
    list[count++] = argument;
  }
  LineSplitter splitter;
  splitter.take = take;
  splitter.context = context;
  PipedChild child;
  child.program = CString(program);
  child.arguments = list;
  child.output = {&splitter, TakeChunk};
  if (log_option != nullptr) {
    child.status = {nullptr, DropChunk};
    child.status_option = log_option;
  }
  ChildEnd end = RunPipedChild(child);
  if (splitter.length > 0) FlushLine(splitter);
  return end;
}

bool Succeeded(const ChildEnd& end) {
  return end.started && end.exited && end.exit_code == 0;
}

struct VersionLines {
  Text<kTextMax> first;
  Text<kTextMax> home;
  bool home_cut = false;  // longer than a text holds
};

void TakeVersionLine(void* context, std::string_view line) {
  auto& lines = *static_cast<VersionLines*>(context);
  if (lines.first.length == 0) AssignHead(lines.first, line);  // shown
  constexpr std::string_view kHome = "Home: ";
  if (line.starts_with(kHome) && !Assign(lines.home, Slice(line, kHome.size()))) {
    lines.home_cut = true;
  }
}

// gpg makes a key ring the first time it is asked about keys; a check
// must not, so it asks only when there is one.
bool HasKeyRing(const Check& check) {
  for (std::string_view ring : {"/pubring.kbx", "/pubring.gpg"}) {
    Text<kTextMax> path;
    CopyText(path, check.gpg_home);
    if (Append(path, ring) && FileExists(View(path))) return true;
  }
  return false;
}

void TakeKeyLine(void* context, std::string_view line) {
  TakeKeyListLine(*static_cast<SecretKeyList*>(context), line);
}

// As the front hands the user ID to gpg: in UTF-8, said to be so whatever
// the locale (gpg would read it in the locale's set), after "--" so that an
// ID beginning with a dash stays an ID. An empty one lists the whole ring.
// No lock files either: a listing only reads.
void ListSecretKeys(const Check& check, const char* user_id, SecretKeyList& keys) {
  keys = {};
  if (*user_id == '\0') {
    AskProgram(check.gpg,
               {"--batch", "--no-permission-warning", "--lock-never", "--no-auto-check-trustdb",
                "--with-colons", "--list-secret-keys"},
               "--logger-fd", TakeKeyLine, &keys);
  } else {
    AskProgram(check.gpg,
               {"--batch", "--no-permission-warning", "--lock-never", "--no-auto-check-trustdb",
                "--with-colons", "--utf8-strings", "--list-secret-keys", "--", user_id},
               "--logger-fd", TakeKeyLine, &keys);
  }
}

// A key's fingerprint and user ID on one row of a report where they fit,
// and otherwise the user ID on a row of its own below, so that the terminal
// breaks neither.
void WriteKey(const SecretKey& key, std::string_view note) {
  constexpr std::size_t kIndented = sizeof "        " - 1;
  const std::string_view fingerprint = View(key.fingerprint);
  const std::string_view user_id = View(key.user_id);
  if (kIndented + fingerprint.size() + 2 + CountColumns(user_id) + note.size() <= kReportColumns) {
    WriteHint({"  ", fingerprint, "  ", user_id, note});
    return;
  }
  WriteHint({"  ", fingerprint});
  WriteHint({"    ", user_id, note});
}

void ListKeys(const SecretKeyList& keys) {
  for (std::size_t i = 0; i < keys.shown; ++i) {
    const SecretKey& key = keys.keys[i];
    WriteKey(key, key.can_sign ? "" : "  (cannot sign)");
  }
  if (keys.count > keys.shown) {
    char digits[kDecimalMax];
    WriteHint({"  and ", FormatDecimal(keys.count - keys.shown, digits), " more"});
  }
}

void HintNewKey(std::string_view user_id) {
  WriteHint({"Make your key pair:"});
  WriteHintCommand("  gpg --quick-generate-key ",
                   user_id.empty() ? "Your Name <you@example.org>" : user_id);
}

void ReportNoKey(Check& check, std::string_view user_id, SecretKeyList& keys) {
  WriteItem(check, Verdict::kWrong,
            {"secret key: none that can sign is found for \"", user_id, "\""});
  // The listing for the ID is done with: its room serves the whole ring's.
  SecretKeyList& ring = keys;
  ListSecretKeys(check, "", ring);
  if (ring.count == 0) {
    WriteHint({"The key ring holds no secret key."});
    HintNewKey(user_id);
    return;
  }
  WriteHint({"The secret keys in the ring:"});
  ListKeys(ring);
  WriteHint({"Name one of them as the user ID (run mailwax-install again), or make one:"});
  HintNewKey(user_id);
}

struct FirstLine {
  Text<kTextMax> line;
  bool taken = false;
};

void TakeFirstLine(void* context, std::string_view line) {
  auto& first = *static_cast<FirstLine*>(context);
  if (!first.taken) AssignHead(first.line, line);  // shown
  first.taken = true;
}

// What gpg.conf says about recipients gpg adds by itself: encrypt-to and
// hidden-encrypt-to add one (the last is shown), no-encrypt-to drops them
// all, the front's encrypt to self among them.
struct AddedRecipients {
  Text<kTextMax> also;
  bool none = false;
};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

void TakeGpgConfLine(std::string_view line, AddedRecipients& added) {
  line = TrimBlanks(line);
  if (line == "no-encrypt-to") added.none = true;
  for (std::string_view option : {"encrypt-to", "hidden-encrypt-to"}) {
    if (!line.starts_with(option) || line.size() == option.size()) continue;
    std::string_view value = Slice(line, option.size());
    if (value.front() != ' ' && value.front() != '\t') continue;
    AssignHead(added.also, TrimBlanks(value));  // shown
  }
}

void ReadGpgConf(const Check& check, AddedRecipients& added) {
  Text<kTextMax> path;
  CopyText(path, check.gpg_home);
  if (!Append(path, "/gpg.conf")) return;
  TextFile& file = SharedTextFile(TextSlot::kInput);
  if (!OpenTextForReading(file, View(path))) return;
  Text<kTextMax> line;
  while (!AtEndOfFile(file)) {
    ReadTextLine(file, line);
    TakeGpgConfLine(View(line), added);
  }
  // Only read: a read that fails ends the listing as the end of the file does.
  (void)CloseTextFile(file);
}

}  // namespace

void IdentifyFront(Check& check) {
  FirstLine first;
  ChildEnd end = AskProgram(check.front, {"--version"}, nullptr, TakeFirstLine, &first);
  check.front_is_ours = Succeeded(end) && View(first.line).starts_with("pgp (mailwax) ");
}

// As the front encrypts: for the recipient, and to self, for the first key
// the user ID names, where that key can encrypt; gpg.conf may add
// recipients or turn all but the named one off.
void CheckEncryptToSelf(Check& check) {
  if (!check.has_self) {
    WriteItem(check, Verdict::kNotChecked, {"Encrypt to self: needs your secret key"});
    return;
  }
  AddedRecipients added;
  ReadGpgConf(check, added);
  if (added.none) {
    WriteItem(check, Verdict::kOk,
              {"Encrypt: for the recipient only: gpg.conf says no-encrypt-to"});
    WriteHint({"So you cannot read an encrypted reply afterwards."});
    return;
  }
  if (!check.self_can_encrypt) {
    WriteItem(check, Verdict::kWrong,
              {"Encrypt: your key cannot encrypt, so only the recipient can read it"});
    WriteHint({"Add an encryption subkey to it:"});
    WriteHint({"  gpg --quick-add-key ", View(check.self_key), " cv25519 encr"});
    return;
  }
  WriteItem(check, Verdict::kOk, {"Encrypt: for the recipient, and for your own key (to self):"});
  WriteHint({"  ", View(check.self_key)});
  if (added.also.length > 0) {
    WriteHint({"and for \"", View(added.also), "\" (encrypt-to in gpg.conf)"});
  }
}

// The records of `gpg --with-colons --list-secret-keys`: "sec" opens a key,
// its first "fpr" and "uid" name it. Field 2 is its validity, field 12 what
// the key as a whole can do ("S": sign, "E": encrypt).
void TakeKeyListLine(SecretKeyList& list, std::string_view line) {
  std::string_view fields[13] = {};
  std::size_t count = 0;
  for (std::size_t at = 0; count < std::size(fields);) {
    std::size_t colon = line.find(':', at);
    fields[count++] =
        Slice(line, at, colon == std::string_view::npos ? line.size() - at : colon - at);
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  std::string_view record = fields[0];
  if (record == "sec") {
    ++list.count;
    bool usable = fields[1].find_first_of("ierd") == std::string_view::npos &&
                  fields[11].find('S') != std::string_view::npos;
    if (usable) ++list.signing;
    bool encrypts = fields[11].find('E') != std::string_view::npos;
    if (list.shown < kKeysShownMax) list.keys[list.shown++] = SecretKey{{}, {}, usable, encrypts};
    return;
  }
  // The records after a key that is counted but not shown are its own.
  if (list.shown == 0 || list.shown != list.count) return;
  // The key's own fingerprint comes first, its subkeys' after.
  SecretKey& key = list.keys[list.shown - 1];
  // A fingerprint is 40 digits, which its text holds; a longer field is none.
  if (record == "fpr" && key.fingerprint.length == 0 && !Assign(key.fingerprint, fields[9])) {
    Clear(key.fingerprint);
  }
  if (record == "uid" && key.user_id.length == 0) AppendUnescaped(key.user_id, fields[9]);
}

void CheckGpg(Check& check) {
  if (check.front.length == 0) {
    WriteItem(check, Verdict::kNotChecked, {"gpg: the PGP front that runs it is not found"});
    return;
  }
  if (!check.front_is_ours) {
    WriteItem(check, Verdict::kNotChecked,
              {"gpg: the PGP in the PGP folder is not mailwax's front, which runs gpg"});
    return;
  }
  if (!FindProgram("gpg", check.gpg)) {
    WriteItem(check, Verdict::kWrong, {"gpg (GnuPG) is not found on PATH: the PGP front runs it"});
    WriteHint({"Install GnuPG (on Debian: apt-get install gnupg), or put its folder on PATH."});
    return;
  }
  VersionLines lines;
  if (!Succeeded(AskProgram(check.gpg, {"--no-permission-warning", "--version"}, "--logger-fd",
                            TakeVersionLine, &lines)) ||
      lines.first.length == 0) {
    WriteItem(check, Verdict::kWrong, {"gpg is ", View(check.gpg), ", but gpg --version failed"});
    return;
  }
  // Its key ring is looked for in it: a path cut short would be another's.
  if (lines.home_cut) {
    WriteItem(check, Verdict::kWrong,
              {"gpg is ", View(check.gpg), ", but its home folder's path is over 255 characters"});
    return;
  }
  check.has_gpg = true;
  CopyText(check.gpg_home, lines.home);
  WriteItem(check, Verdict::kOk, {"gpg is ", View(check.gpg), ": ", View(lines.first)});
}

void CheckSecretKey(Check& check) {
  if (!check.has_gpg || !check.has_config) {
    WriteItem(check, Verdict::kNotChecked, {"secret key: needs gpg and mailwax.cfg"});
    return;
  }
  std::string_view user_id = View(check.shell.config.user_id);
  if (!HasKeyRing(check)) {
    WriteItem(check, Verdict::kWrong,
              {"secret key: gpg has no key ring yet in \"", View(check.gpg_home), "\""});
    // gpg makes only its default home itself; in a missing GNUPGHOME its
    // agent cannot start and the key pair is never made.
    if (!IsDirectory(View(check.gpg_home))) {
      WriteHint({"Make its folder, which gpg does not make itself:"});
      WriteHintCommand("  mkdir -p -m 700 ", View(check.gpg_home));
    }
    HintNewKey(user_id);
    return;
  }
  Utf8Text utf8;
  ConvertToUtf8(check.shell.config.user_id, utf8);
  SecretKeyList keys;
  ListSecretKeys(check, utf8.bytes, keys);
  // The front encrypts to self for the first key listed.
  if (keys.shown > 0) {
    check.has_self = true;
    CopyText(check.self_key, keys.keys[0].fingerprint);
    check.self_can_encrypt = keys.keys[0].can_encrypt;
  }
  if (user_id.empty()) {
    if (keys.signing == 0) {
      WriteItem(check, Verdict::kWrong, {"secret key: none in the ring can sign"});
      ListKeys(keys);
      HintNewKey(user_id);
      return;
    }
    WriteItem(check, Verdict::kOk,
              {"secret key: no user ID, so gpg signs with its default key (default-key"});
    WriteHint({"in gpg.conf, or else the first of these):"});
    ListKeys(keys);
    return;
  }
  if (keys.signing == 1) {
    for (std::size_t i = 0; i < keys.shown; ++i) {
      if (!keys.keys[i].can_sign) continue;
      WriteItem(check, Verdict::kOk, {"secret key for \"", user_id, "\":"});
      WriteKey(keys.keys[i], "");
    }
    return;
  }
  if (keys.signing == 0) {
    ReportNoKey(check, user_id, keys);
    return;
  }
  char digits[kDecimalMax];
  WriteItem(check, Verdict::kWrong,
            {"secret key: ", FormatDecimal(keys.signing, digits), " keys that can sign match \"",
             user_id, "\""});
  WriteHint({"gpg would sign with the first of them:"});
  ListKeys(keys);
  WriteHint({"Name one alone as the user ID (its e-mail address or fingerprint), by"});
  WriteHint({"running mailwax-install again."});
}

}  // namespace mw
