// The runtime error: what a business function raises when it cannot go on. It never crosses an
// automation boundary; the member wrapper turns it into a failed invocation.
#pragma once

#include <stdexcept>
#include <string>

namespace platform::rt {

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(const std::string& text) : std::runtime_error(text) {}
  const std::string text() const { return what(); }
};

}  // namespace platform::rt
