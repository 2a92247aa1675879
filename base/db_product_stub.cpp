// TEMPORARY: product recognition from the session's transaction, until the database session's
// own (db_session.cpp) takes its place; it decides from the product name the driver reported at
// CONNECT (SQLReturnData) and, for an ODBC connection without one, from nothing else. Not the
// connect.
#include <string>

#include "base/db_product.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace {
bool reports(platform::rt::Session& session, std::initializer_list<const char*> names) {
  auto& t = platform::db::sqlca(session);
  if (!t.is_connected()) return false;
  const std::string product = platform::rt::upper(t.sqlreturndata);
  for (const char* n : names)
    if (product.find(n) != std::string::npos) return true;
  return false;
}
}  // namespace

bool f_is_mssql(platform::rt::Session& session) { return reports(session, {"MICROSOFT SQL SERVER", "SQL SERVER"}); }
bool f_is_oracle(platform::rt::Session& session) { return reports(session, {"ORACLE"}); }
bool f_is_sapdb(platform::rt::Session& session) { return reports(session, {"SAP DB", "MAXDB"}); }

}  // namespace quorin
