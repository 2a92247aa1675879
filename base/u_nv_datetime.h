// u_nv_datetime: the date-time class of the run-time libraries, with no state of its own: the
// helpers of util/date_helpers.h, the literal of the connected product and the database clock.
// Not the session's clock (f_server_datetime, date_time.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/date_time.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/session.h"
#include "util/date_helpers.h"

namespace quorin {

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
