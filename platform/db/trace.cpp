// Text form of a database-trace event.
#include "platform/db/trace.h"

namespace platform::db {

std::string format_trace_line(const TraceEvent& e) {
  std::string line(e.operation);
  if (!e.sql.empty()) {
    line += ": ";
    line += e.sql;
  }
  if (e.parameters > 0)
    line += " (" + std::to_string(e.parameters) + (e.parameters == 1 ? " host variable)" : " host variables)");
  line += " -> SQLCode " + std::to_string(e.sqlcode);
  if (e.sqlcode < 0) {
    line += ", SQLDBCode " + std::to_string(e.sqldbcode) + ": ";
    line += e.sqlerrtext;
  } else {
    line += ", SQLNRows " + std::to_string(e.sqlnrows);
  }
  return line;
}

}  // namespace platform::db
