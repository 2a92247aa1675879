// A value or the Windows error code that explains why there is none: what the stand-ins answer
// instead of throwing, so a failure reaches the caller as a status as it did from Win32.
#pragma once

#include <optional>
#include <utility>

#include "platform/win/errors.h"

namespace platform::win {

// Marks a failure explicitly, so that Result<std::uint32_t> cannot mistake a code for a value.
struct Failure {
  ErrorCode code;
};
inline Failure fail(ErrorCode code) { return Failure{code}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}                                // NOLINT: implicit
  Result(Failure f) : error_(f.code == error_success ? error_gen_failure : f.code) {}  // NOLINT
  bool ok() const { return error_ == error_success; }
  explicit operator bool() const { return ok(); }
  ErrorCode error() const { return error_; }
  // The value; std::bad_optional_access when there is none (check ok() first).
  const T& value() const& { return value_.value(); }
  T& value() & { return value_.value(); }
  T&& value() && { return std::move(value_).value(); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  T value_or(T fallback) const { return ok() ? *value_ : std::move(fallback); }

 private:
  ErrorCode error_ = error_success;
  std::optional<T> value_;
};

}  // namespace platform::win
