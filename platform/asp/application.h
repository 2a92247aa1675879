// The ASP Application object: application-wide values (Contents). Lock and Unlock are no-ops:
// one request context serves one request on one thread. The automation face is
// application_dispatch.
#pragma once

#include "platform/asp/collections.h"

namespace platform::asp {

class Application {
 public:
  Contents& contents() { return contents_; }
  const Contents& contents() const { return contents_; }
  void lock() {}
  void unlock() {}

 private:
  Contents contents_;
};

}  // namespace platform::asp
