// Which database product the session's transaction (sqlca) is connected to, for code that writes
// SQL per product (date literals, outer joins, error texts). Decided from the connection: the
// database interface named by DBMS and the product the driver reports at CONNECT, never from a
// database or file name. Not the connect itself (db_session.h).
#pragma once

#include "platform/runtime/session.h"

namespace quorin {
bool f_is_mssql(platform::rt::Session&);
bool f_is_oracle(platform::rt::Session&);
bool f_is_sapdb(platform::rt::Session&);
}  // namespace quorin
