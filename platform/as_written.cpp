#include "platform/as_written.h"

#include <cstring>

#include "platform/line_scan.h"

namespace mw {
namespace {

// From a read that is not in written form on, line by line: its `size`
// bytes, after what `out`'s buffer holds, move to the input's buffer, where
// CopyTextLines takes them up and writes on after that. A line the reads
// before left open is continued there, or ended here if a Ctrl-Z ends the
// text first; a CR that ended them gets its LF now, and a LF that comes
// next is then the one dropped.
bool CopyRestByLines(TextFile& in, TextFile& out, std::size_t size, bool after_cr, bool open_line) {
  std::memcpy(in.buffer, out.buffer + out.io.end, size);
  in.io.start = 0;
  in.io.end = size;
  if (after_cr) {
    in.skip_lf = true;
    if (!WriteTextTo(out, "\n")) return false;
  } else if (open_line && in.buffer[0] == kCtrlZ && !WriteLineEnd(out)) {
    return false;
  }
  return CopyTextLines(in, out, 0);
}

}  // namespace

bool CopyTextAsWritten(TextFile& in, TextFile& out) {
  // Only from the start of both files do the bytes out match those in.
  if (in.io.start != in.io.end || in.io.ended || out.io.end != 0) return CopyTextLines(in, out, 0);
  bool after_cr = false;
  bool open_line = false;  // the bytes so far end inside a line
  for (;;) {
    // Reads fill the buffer, which goes out whole; the last read's bytes go
    // with what the writer adds after the text.
    if (out.io.end == kTextFileBuffer && !WriteOutBuffer(out)) return false;
    unsigned char* bytes = out.buffer + out.io.end;
    std::size_t size = ReadInto(in.io, bytes, kTextFileBuffer - out.io.end);
    if (size == 0) break;
    if (!IsWrittenForm(bytes, size, after_cr)) {
      return CopyRestByLines(in, out, size, after_cr, open_line);
    }
    out.io.end += size;
    after_cr = bytes[size - 1] == kCr;
    open_line = bytes[size - 1] != kLf;
  }
  if (in.io.failed) return false;
  // The last line ends as every written line does.
  if (after_cr) return WriteTextTo(out, "\n");
  return !open_line || WriteLineEnd(out);
}

}  // namespace mw
