// Carries out one command form with gpg.
#pragma once

#include "pgp/pgp_command.h"

namespace mw::pgp {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunCommand(const PgpCommand& command);

}  // namespace mw::pgp
