// pgp: a stand-in for PGP 2.x's pgp.exe that mailwax runs, done with GnuPG.
#include <cstddef>

#include "pgp/gpg_host.h"
#include "pgp/pgp_command.h"
#include "pgp/pgp_front.h"

int main(int argc, char** argv) {
  using namespace mw::pgp;
  PgpCommand command;
  const std::size_t count = argc > 0 ? static_cast<std::size_t>(argc - 1) : 0;
  switch (ParseCommand(count, argv + 1, command)) {
    case ParseError::kNone:
      return RunCommand(command);
    case ParseError::kNoRecipient:
      ReportLine("pgp: no recipient given: encrypt for whom?");
      return kExitUsage;
    case ParseError::kTooLong:
      ReportLine("pgp: a file name or user ID is longer than 255 characters");
      return kExitUsage;
    case ParseError::kUsage:
      break;
  }
  ReportLine(UsageLine());
  return kExitUsage;
}
