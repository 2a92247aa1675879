// The per-thread sessions of a module (thread_sessions.h). Entries of ended sessions are
// dropped when the next registration passes, so the table holds at most the live threads' ones.
#include "frame/thread_sessions.h"

namespace quorin::frame {

std::shared_ptr<platform::rt::Session> ThreadSessions::find(std::thread::id thread) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = sessions_.find(thread);
  return it == sessions_.end() ? nullptr : it->second.lock();
}

int ThreadSessions::add(std::thread::id thread, const std::shared_ptr<platform::rt::Session>& session) {
  if (!session) return -1;
  std::lock_guard<std::mutex> guard(mutex_);
  std::erase_if(sessions_, [](const auto& entry) { return entry.second.expired(); });
  auto [it, fresh] = sessions_.try_emplace(thread, session);
  if (!fresh) {
    if (it->second.lock() != session) return -1;
  }
  return 0;
}

}  // namespace quorin::frame
