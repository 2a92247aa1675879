// The session-bound date and time helpers. See date_time.h.
#include "base/date_time.h"

#include "base/db_product.h"
#include "base/request_context.h"
#include "base/u_nv_datetime.h"
#include "platform/db/session_transaction.h"

namespace quorin {

namespace rt = platform::rt;

DbProduct db_product(rt::Session& session) {
  if (f_is_oracle(session)) return DbProduct::oracle;
  if (f_is_sapdb(session)) return DbProduct::sapdb;
  if (f_is_mssql(session)) return DbProduct::mssql;
  return DbProduct::other;
}

rt::DateTime f_server_datetime(rt::Session& session) {
  const rt::DateTime now = session.clock().now();
  const auto dst = f_get_session_value(session, "horario_verao");
  if (dst && *dst == "S") return relativetime(now, rt::Time{1, 0, 0, 0});
  return now;
}

rt::DateTime f_server_datetime_2(rt::Session& session) { return u_nv_datetime(session).get_database(); }

std::string f_datetime_to_string(rt::Session& session, const rt::DateTime& p_sdthr) {
  return datetime_literal(db_product(session), p_sdthr);
}

std::string_view database_clock_query(DbProduct product) {
  switch (product) {
    case DbProduct::oracle:
      return "SELECT sysdate FROM cfg";
    case DbProduct::sapdb:
      return "SELECT timestamp FROM cfg";
    case DbProduct::mssql:
      return "SELECT Getdate ( ) FROM cfg";
    case DbProduct::other:
      break;
  }
  return {};
}

rt::DateTime read_database_clock(rt::Session& session, std::string_view query) {
  if (!query.empty()) {
    auto& sqlca = platform::db::sqlca(session);
    platform::db::Row row;
    sqlca.select_into(query, {}, row);
    if (sqlca.sqlcode == 0 && !row.empty() && !row[0].is_null()) {
      try {
        const rt::Value v = row[0].convert_to(rt::Kind::DateTime);
        if (!v.is_null()) return v.as_datetime();
      } catch (const rt::RuntimeError&) {
        // not a date-time: the web server's clock below
      }
    }
  }
  return session.clock().now();
}

}  // namespace quorin
