// A text file copied as it is written: text that already has the form text
// files are written in (IsWrittenForm) goes out as read, with no
// line-by-line pass. The
// rewrite of a message from PGP's armored file takes this road.
#pragma once

#include <cstddef>

#include "platform/text_file.h"

namespace mw {

// CopyTextLines(in, out, 0) for files just opened: the same bytes come out.
// While the text is in written form, each read goes out as it came, from
// `out`'s buffer alone, so the copy costs what a plain copy costs; from the
// first buffer that is not, the rest goes line by line.
[[nodiscard]] bool CopyTextAsWritten(TextFile& in, TextFile& out);

}  // namespace mw
