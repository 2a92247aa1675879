// The database-trace hook: a transaction whose DBMS starts with "TRACE " reports every statement
// and its outcome to the TraceSink it was given. The sink decides where lines go (the session's
// trace file, a test's vector); there is no global sink. Values of host variables are not traced
// (they may hold passwords or personal data), only their number; LogPass never appears.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::db {

struct TraceEvent {
  std::string_view operation;  // "CONNECT", "EXECUTE", "SELECT INTO", "FETCH", "COMMIT", ...
  std::string_view sql;        // statement text, or the connection description for CONNECT
  int parameters = 0;          // number of host variables bound
  long sqlcode = 0;
  long sqldbcode = 0;
  std::string_view sqlerrtext;
  std::int64_t sqlnrows = 0;
};

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void trace(const TraceEvent& event) = 0;
  // Whether the sink wants every statement now, also on a connection without the "TRACE " prefix
  // (the session's trace while it records SQL). Asked before each event.
  virtual bool wants_every_statement() const { return false; }
};

// One line for an event: "EXECUTE: <sql> (2 host variables) -> SQLCode 0, SQLNRows 1" or
// "... -> SQLCode -1, SQLDBCode 19: <text>".
std::string format_trace_line(const TraceEvent& event);

}  // namespace platform::db
