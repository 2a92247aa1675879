// A probe business class of the probe module that reaches the session's library list from inside
// a COM object: a DataStore over an object found by name (the system's built-in library among
// them), and the libraries the session searches. For the module's and comhost's tests only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/classdef.h"

namespace quorin::probe {

class probe_library : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(probe_library)

 public:
  // The column count of a DataStore whose DataObject is `as_dataobject`, found by name in the
  // session's library list; -1 when it is not found or is not a plain object name (a path is
  // refused: the name comes from the caller).
  std::int32_t of_column_count(const std::string& as_dataobject);
  // Why the last of_column_count failed; empty after a success.
  std::string of_last_error() { return last_error_; }
  // The session's libraries in search order, separated by commas; built-in ones marked.
  std::string of_libraries();

 private:
  std::string last_error_;
};

}  // namespace quorin::probe
