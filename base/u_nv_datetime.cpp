// u_nv_datetime's members that ask the session. See u_nv_datetime.h.
#include "base/u_nv_datetime.h"

namespace quorin {

namespace rt = platform::rt;

std::string u_nv_datetime::to_database(const std::optional<rt::DateTime>& dthr) const {
  return database_literal(db_product(session_), dthr);
}

rt::DateTime u_nv_datetime::get_database() const {
  return read_database_clock(session_, database_clock_query(db_product(session_)));
}

}  // namespace quorin
