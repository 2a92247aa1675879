// A probe component over the component base for the host's tests: one member that writes a row
// on the session's sqlca and reacts to its failure through uof_erro_sql, as business members do.
// Only for tests.
#pragma once

#include <string>

#include "component/uo_webgen.h"

namespace quorin::probe {

class probe_webgen : public uo_webgen {
  QUORIN_DECLARE_CLASS(probe_webgen)

 public:
  // INSERT INTO probe_rows (name) VALUES (as_name); uof_erro_sql's answer.
  bool of_insert(const std::string& as_name);
};

}  // namespace quorin::probe
