// mailwax --check: what mailwax would find when started in the current
// folder, one line per item, each ok or what is wrong and how to mend it.
// It reads what mailwax reads and changes nothing.
#pragma once

namespace mw {

// Writes the report on standard output; gives 0 only when every item is ok.
int CheckSetup();

}  // namespace mw
