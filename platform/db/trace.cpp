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
    line.append(" (").append(std::to_string(e.parameters)).append(e.parameters == 1 ? " host variable)" : " host variables)");
  line.append(" -> SQLCode ").append(std::to_string(e.sqlcode));
  if (e.sqlcode < 0) {
    line.append(", SQLDBCode ").append(std::to_string(e.sqldbcode)).append(": ");
    line += e.sqlerrtext;
  } else {
    line.append(", SQLNRows ").append(std::to_string(e.sqlnrows));
  }
  return line;
}

}  // namespace platform::db
