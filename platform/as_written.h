// A text file copied as it is written: text that already has the form text
// files are written in goes out as read, with no line-by-line pass. The
// rewrite of a message from PGP's armored file takes this road.
#pragma once

#include <cstddef>

#include "platform/text_file.h"

namespace mw {

// Whether `size` bytes, which follow a CR when `after_cr`, are in the form
// text files are written in: every LF right after a CR, every CR right before
// a LF (one that ends the bytes may have its LF next), no Ctrl-Z. The host's
// form takes 64 bytes a step with vector compares where the processor has
// them; the portable one gives the same answers.
bool IsWrittenForm(const unsigned char* bytes, std::size_t size, bool after_cr);
bool IsWrittenFormPortable(const unsigned char* bytes, std::size_t size, bool after_cr);

// CopyTextLines(in, out, 0) for files just opened: the same bytes come out.
// While the text is in written form, each read goes out as it came, from
// `out`'s buffer alone, so the copy costs what a plain copy costs; from the
// first buffer that is not, the rest goes line by line.
bool CopyTextAsWritten(TextFile& in, TextFile& out);

}  // namespace mw
