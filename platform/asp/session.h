// The ASP Session object: the web session's values (Contents), its identifier, its timeout and
// the abandon flag. One per request context; the host fills it. Its automation face is made by
// session_dispatch (dispatch_objects.h).
#pragma once

#include <cstdint>

#include "platform/asp/collections.h"

namespace platform::asp {

class Session {
 public:
  Contents& contents() { return contents_; }
  const Contents& contents() const { return contents_; }

  // ASP answers SessionID as a number (a long).
  std::int32_t session_id() const { return session_id_; }
  void set_session_id(std::int32_t id) { session_id_ = id; }
  // Minutes; ASP's default is 20.
  std::int32_t timeout() const { return timeout_; }
  // False (unchanged) for a timeout that is not positive.
  bool set_timeout(std::int32_t minutes);
  // Recorded only: the host ends the session after the request.
  void abandon() { abandoned_ = true; }
  bool abandoned() const { return abandoned_; }

 private:
  Contents contents_;
  std::int32_t session_id_ = 0;
  std::int32_t timeout_ = 20;
  bool abandoned_ = false;
};

}  // namespace platform::asp
