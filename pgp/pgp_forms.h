// The five command forms, as pgp_front.cpp's table names them: a file for
// each, the two signing forms sharing one.
#pragma once

#include "pgp/pgp_command.h"

namespace mw::pgp {

int SignText(const PgpCommand& command);         // -sta
int SignAndEncrypt(const PgpCommand& command);   // -seaw
int ExtractKey(const PgpCommand& command);       // -kxa
int DecryptOrVerify(const PgpCommand& command);  // FILE alone
int AddKeys(const PgpCommand& command);          // -ka

}  // namespace mw::pgp
