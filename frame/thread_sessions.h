// The runtime sessions a module's class creator reuses, one per calling thread, for the builds
// whose runtime kept one session per thread: objects created on a thread share its session while
// any of them lives. Not a session cache for other builds, whose objects each get a session.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/runtime/session.h"

namespace quorin::frame {

class ThreadSessions {
 public:
  // The session registered for the thread while it lives; null when none is.
  std::shared_ptr<platform::rt::Session> find(std::thread::id thread) const;
  // Registers the session for the thread (replacing one that has ended). 0, or -1 when the
  // thread already has a live session other than this one.
  int add(std::thread::id thread, const std::shared_ptr<platform::rt::Session>& session);

 private:
  mutable std::mutex mutex_;
  std::map<std::thread::id, std::weak_ptr<platform::rt::Session>> sessions_;
};

}  // namespace quorin::frame
