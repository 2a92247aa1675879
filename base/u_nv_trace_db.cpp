// u_nv_trace_db: the database trace's switch (u_nv_trace_db.h).
#include "base/u_nv_trace_db.h"

#include "base/trace_switch.h"

namespace quorin {

std::int32_t u_nv_trace_db::enabletrace() { return trace_switch_enable(session_, trace_db_key); }

std::int32_t u_nv_trace_db::disabletrace() { return trace_switch_disable(session_, trace_db_key); }

bool u_nv_trace_db::isenabled() { return trace_switch_is_valid(session_, trace_db_key); }

}  // namespace quorin
