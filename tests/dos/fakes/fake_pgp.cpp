// PGP.EXE: the DOS stand-in of PGP 2.x. It logs how it was started and
// leaves behind the files that PGP would, with recognisable contents.
//
// FAKE_LOG            file that gets one record per run
// FAKE_PGP_MODE       normal (default) | none: writes no file | exit: ends at
//                     once with exit code 2, writing nothing | resident: as
//                     normal, then ends staying resident, as a TSR does
// FAKE_PGP_SAY        a text written on the screen, as PGP talks to the user
// FAKE_ASK            a prompt; a line is then read from the keyboard and logged
// FAKE_PGP_INPUT_COPY file that receives the input file's bytes as PGP found them
// FAKE_PGP_OUTPUT     a file whose bytes are written as the output instead
// Its file calls go unchecked: the test reads what it wrote.
//
// Forms: -sta FILE -u ID...; -seaw FILE RCPT... -u ID...; -kxa ID... FILE;
// -ka FILE; FILE (decrypt or verify).
#include "platform/dos_machine.h"
#include "platform/file_system.h"
#include "tests/dos/fakes/fake_dos.h"

namespace {

fake::Record g_record;

using Words = mw::Text<mw::kTextMax>;

void Join(Words& joined, char** argv, int from, int to) {
  mw::Clear(joined);
  for (int i = from; i < to; ++i) {
    if (i > from) mw::AppendHead(joined, " ");
    mw::AppendHead(joined, argv[i]);
  }
}

// PGP's rule: the extension of the last component replaced, or `added` put on.
void ReplaceExtension(std::string_view path, std::string_view added, Words& out) {
  std::size_t name = path.find_last_of("/\\:");
  name = name == std::string_view::npos ? 0 : name + 1;
  std::size_t dot = path.find('.', name);
  mw::AssignHead(out, mw::Slice(path, 0, dot));
  mw::AppendHead(out, added);
}

bool IsWord(char** argv, int i, std::string_view word) {
  return std::string_view(argv[i]) == word;
}

}  // namespace

int main(int argc, char** argv) {
  fake::StartRecord(g_record, argc, argv);
  fake::AddMemory(g_record);
  std::string_view mode = fake::GetEnv("FAKE_PGP_MODE");
  if (mode.empty()) mode = "normal";
  Words mode_text;
  mw::AssignHead(mode_text, mode);
  std::string_view say = fake::GetEnv("FAKE_PGP_SAY");
  if (!say.empty()) {
    fake::Say(say);
    fake::Say("\r\n");
  }

  int u = argc;
  for (int i = 1; i < argc; ++i) {
    if (IsWord(argv, i, "-u")) {
      u = i;
      break;
    }
  }
  std::string_view form = "unknown";
  std::string_view input;
  Words output;
  Words user;
  Words recipient;
  Join(user, argv, u + 1, argc);
  if (argc >= 3 && IsWord(argv, 1, "-sta")) {
    form = "sign";
    input = argv[2];
    fake::AddFact(g_record, "user", mw::View(user));
    ReplaceExtension(input, ".asc", output);
  } else if (argc >= 3 && IsWord(argv, 1, "-seaw")) {
    form = "encrypt";
    input = argv[2];
    Join(recipient, argv, 3, u);
    fake::AddFact(g_record, "recipient", mw::View(recipient));
    fake::AddFact(g_record, "user", mw::View(user));
    ReplaceExtension(input, ".asc", output);
  } else if (argc >= 3 && IsWord(argv, 1, "-kxa")) {
    form = "extract";
    input = argv[argc - 1];
    Join(user, argv, 2, argc - 1);
    fake::AddFact(g_record, "user", mw::View(user));
    ReplaceExtension(input, ".asc", output);
  } else if (argc >= 3 && IsWord(argv, 1, "-ka")) {
    form = "add";
    input = argv[2];
  } else if (argc == 2 && argv[1][0] != '-') {
    form = "decrypt";
    input = argv[1];
    ReplaceExtension(input, "", output);
  }
  bool found = form == std::string_view("extract") || mw::FileExists(input);
  fake::AddFact(g_record, "form", form);
  fake::AddFact(g_record, "input", input);
  fake::AddFact(g_record, "input_found", found ? "yes" : "no");
  fake::AddFact(g_record, "output", mw::View(output));
  fake::AddFact(g_record, "mode", mode);
  std::string_view copy = fake::GetEnv("FAKE_PGP_INPUT_COPY");
  if (!copy.empty()) {
    Words target;
    mw::AssignHead(target, copy);
    fake::CopyBytes(input, mw::View(target));
  }
  if (mode == "exit") {
    fake::WriteRecord(g_record);
    return 2;
  }
  fake::Ask(g_record);
  Words given;
  mw::AssignHead(given, fake::GetEnv("FAKE_PGP_OUTPUT"));
  mw::FileHandle out;
  if (mw::View(mode_text) != "none" && output.length > 0 && given.length > 0) {
    fake::CopyBytes(mw::View(given), mw::View(output));
  } else if (mw::View(mode_text) != "none" && output.length > 0 &&
             mw::CreateFileForWriting(mw::View(output), mw::FileCreate::kShared, out)) {
    if (form == "sign") {
      fake::Put(out, "-----BEGIN PGP SIGNED MESSAGE-----\r\n\r\n");
      fake::CopyLines(input, out);
      fake::Put(out, "\r\n-----BEGIN PGP SIGNATURE-----\r\nFAKE SIGNATURE BY ");
      fake::Put(out, mw::View(user));
      fake::Put(out, "\r\n-----END PGP SIGNATURE-----\r\n");
    } else if (form == "encrypt") {
      fake::Put(out, "-----BEGIN PGP MESSAGE-----\r\nFAKE ENCRYPTED FOR ");
      fake::Put(out, mw::View(recipient));
      fake::Put(out, " BY ");
      fake::Put(out, mw::View(user));
      fake::Put(out, "\r\n");
      fake::CopyLines(input, out);
      fake::Put(out, "-----END PGP MESSAGE-----\r\n");
    } else if (form == "extract") {
      fake::Put(out, "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\nFAKE KEY OF ");
      fake::Put(out, mw::View(user));
      fake::Put(out, "\r\n-----END PGP PUBLIC KEY BLOCK-----\r\n");
    } else {
      fake::Put(out, "FAKE PGP PLAINTEXT\r\n");
      fake::CopyLines(input, out);
    }
    (void)mw::CloseFile(out);
  }
  // -w: PGP wipes the plain text once the armored output is written.
  if (form == "encrypt" && mw::View(mode_text) == "normal" && found) (void)mw::DeleteFile(input);
  fake::WriteRecord(g_record);
  if (mw::View(mode_text) == "resident") {
    // INT 21h 31h keeps the PSP's paragraphs, and the environment's block,
    // which DOS put first in the free memory, right after the parent.
    mw::DosRegisters registers;
    registers.ax = 0x3100;
    registers.dx = 16;
    dos_int21(&registers);
  }
  return 0;
}
