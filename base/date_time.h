// The date and time helpers that ask the session: the web server's now (the session's clock,
// one hour later while the ASP session value "horario_verao" is "S"), the database server's
// clock, and date-time literals for the connected product. The ones that need no session are in
// util/date_helpers.h; u_nv_datetime (u_nv_datetime.h) offers both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/datetime.h"
#include "platform/runtime/session.h"
#include "util/date_helpers.h"

namespace quorin {

// The product of the session's transaction, as its literals need it.
DbProduct db_product(platform::rt::Session& session);

// Now, by the session's clock; one hour later while the ASP session value "horario_verao" is
// "S" (outside an ASP request no hour is added).
platform::rt::DateTime f_server_datetime(platform::rt::Session& session);
// The database server's clock (u_nv_datetime.get_database).
platform::rt::DateTime f_server_datetime_2(platform::rt::Session& session);
// `p_sdthr` as an SQL literal of the connected product.
std::string f_datetime_to_string(platform::rt::Session& session, const platform::rt::DateTime& p_sdthr);

// The statement that reads the database clock on `product`, or empty for a product without one
// (then the web server's clock is used).
std::string_view database_clock_query(DbProduct product);
// The value `query` reads on the session's transaction as a date-time; the session's clock
// when the query is empty, fails, or gives Null or no date-time.
platform::rt::DateTime read_database_clock(platform::rt::Session& session, std::string_view query);

}  // namespace quorin
