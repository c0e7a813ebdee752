// EDITOR.EXE: the DOS stand-in of the user's text editor. It logs how it was
// started and, on request, shows the test what it was given and changes it.
//
// FAKE_LOG           file that gets one record per run
// FAKE_EDITOR_COPY   file that receives a copy of the file as it was given
// FAKE_EDITOR_APPEND a line appended to the file, ended by CR LF
// FAKE_EDITOR_SAY    text written to the screen
// FAKE_ASK           a prompt; a line is then read from the keyboard and logged
//
// Its file calls go unchecked: the test reads what it wrote.
#include "platform/file_system.h"
#include "tests/dos/fakes/fake_dos.h"

namespace {

fake::Record g_record;

void AppendLine(std::string_view file, std::string_view line) {
  mw::FileHandle out;
  if (!mw::OpenFileForReading(file, out)) return;
  (void)mw::CloseFile(out);
  // Opened for writing at its end: copied out and back, as the file is small.
  fake::CopyBytes(file, "C:\\EDITOR.TMP");
  if (!mw::CreateFileForWriting(file, mw::FileCreate::kShared, out)) return;
  mw::FileHandle in;
  if (mw::OpenFileForReading("C:\\EDITOR.TMP", in)) {
    static unsigned char piece[512];
    for (;;) {
      long long got = mw::ReadBytes(in, piece, sizeof piece);
      if (got <= 0) break;
      (void)mw::WriteBytes(out, piece, static_cast<std::size_t>(got));
    }
    (void)mw::CloseFile(in);
  }
  fake::Put(out, line);
  fake::Put(out, "\r\n");
  (void)mw::CloseFile(out);
  (void)mw::DeleteFile("C:\\EDITOR.TMP");
}

}  // namespace

int main(int argc, char** argv) {
  fake::StartRecord(g_record, argc, argv);
  fake::AddMemory(g_record);
  std::string_view file = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  std::string_view copy = fake::GetEnv("FAKE_EDITOR_COPY");
  if (!copy.empty() && !file.empty()) {
    mw::Text<mw::kTextMax> target;
    mw::AssignHead(target, copy);
    fake::AddFact(g_record, "opened", fake::CopyBytes(file, mw::View(target)) ? "yes" : "no");
  }
  std::string_view append = fake::GetEnv("FAKE_EDITOR_APPEND");
  if (!append.empty() && !file.empty()) {
    mw::Text<mw::kTextMax> line;
    mw::AssignHead(line, append);
    AppendLine(file, mw::View(line));
  }
  std::string_view say = fake::GetEnv("FAKE_EDITOR_SAY");
  if (!say.empty()) fake::Say(say);
  fake::Ask(g_record);
  fake::WriteRecord(g_record);
  return 0;
}
