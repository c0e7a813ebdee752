// Carries out one command form with gpg.
#pragma once

#include "pgp/pgp_command.h"

namespace mw::pgp {

int RunCommand(const PgpCommand& command);

}  // namespace mw::pgp
