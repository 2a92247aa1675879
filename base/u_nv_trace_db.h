// u_nv_trace_db: the switch of the database trace in the registry key "\trace_db", valid for one
// ASP session as the application trace's (trace_switch.h). The component base's connect step asks
// isenabled and then prefixes the database interface's name with "TRACE ", which makes the
// session's transaction trace its statements. No state. Not the trace itself, which is the
// transaction layer's.
#pragma once

#include <cstdint>

#include "platform/runtime/session.h"

namespace quorin {

class u_nv_trace_db {
 public:
  explicit u_nv_trace_db(platform::rt::Session& session) : session_(session) {}

  // Sets the switch for the current ASP session ("dthr_start" now and "asp_session_id" in one
  // registry step): 1, or -1 when the store failed.
  std::int32_t enabletrace();
  // Removes "\trace_db" with all its values: 1 or -1.
  std::int32_t disabletrace();
  // The validity test on "\trace_db".
  bool isenabled();

 private:
  platform::rt::Session& session_;
};

}  // namespace quorin
