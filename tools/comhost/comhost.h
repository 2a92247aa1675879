// comhost's commands as a function, so tests can run them in process: register, unregister,
// classes, call. Output goes to `out` (one JSON line per call for "call"), messages to `err`;
// the answer is the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/automation/variant.h"

namespace quorin::comhost {

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The JSON form of a call's result or by-reference value.
std::string variant_json(const platform::automation::VARIANT& v);

}  // namespace quorin::comhost
