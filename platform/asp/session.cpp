// Session state.
#include "platform/asp/session.h"

namespace platform::asp {

bool Session::set_timeout(std::int32_t minutes) {
  if (minutes <= 0) return false;
  timeout_ = minutes;
  return true;
}

}  // namespace platform::asp
