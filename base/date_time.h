// The date and time helpers that ask the session: the web server's now (the session's clock,
// one hour later while the ASP session value "horario_verao" is "S"), the database server's
// clock, and date-time literals for the connected product. The ones that need no session are in
// util/date_helpers.h; u_nv_datetime offers both.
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

class u_nv_datetime {
 public:
  explicit u_nv_datetime(platform::rt::Session& session) : session_(session) {}

  std::int64_t secondsafter(const platform::rt::DateTime& adthr_start, const platform::rt::DateTime& adthr_end) const {
    return quorin::secondsafter(adthr_start, adthr_end);
  }
  std::optional<platform::rt::DateTime> from_string(const std::optional<std::string>& as_datetime) const {
    return datetime_from_string(as_datetime);
  }
  platform::rt::DateTime relativetime(const platform::rt::DateTime& adthr, std::int32_t seconds) const {
    return quorin::relativetime(adthr, seconds);
  }
  platform::rt::DateTime relativetime(const platform::rt::DateTime& dthr, const platform::rt::Time& time_diff,
                                      std::int32_t days_diff, bool subtract) const {
    return quorin::relativetime(dthr, time_diff, days_diff, subtract);
  }
  platform::rt::DateTime relativetime(const platform::rt::DateTime& dthr, const platform::rt::Time& time_diff,
                                      std::int32_t days_diff) const {
    return quorin::relativetime(dthr, time_diff, days_diff, false);
  }
  platform::rt::DateTime relativetime(const platform::rt::DateTime& dthr, const platform::rt::Time& time_diff) const {
    return quorin::relativetime(dthr, time_diff, 0, false);
  }
  // " null " for null; SAP DB without a fraction; otherwise as f_datetime_to_string.
  std::string to_database(const std::optional<platform::rt::DateTime>& dthr) const;
  // The database server's clock: Oracle sysdate, SAP DB timestamp, SQL Server Getdate ( ), each
  // from the one-row table `cfg`; the web server's clock on other products and when that fails.
  platform::rt::DateTime get_database() const;

 private:
  platform::rt::Session& session_;
};

}  // namespace quorin
