// Test helper: a session of the component library or of the worker program on a drive of its
// own, and an object context holding the ASP objects of a request, current while it lives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"
#include "platform/runtime/session.h"
#include "platform/win/paths.h"

namespace quorin::testing {

inline std::shared_ptr<platform::rt::Session> make_session(const std::filesystem::path& drive,
                                                           bool worker = false) {
  auto s = std::make_shared<platform::rt::Session>(
      std::make_shared<platform::rt::ClassRegistry>(), platform::rt::LibraryList{},
      std::string(worker ? worker_application_name : library_application_name));
  std::filesystem::create_directories(drive);
  set_session_drive(*s, platform::win::DriveMap::at(drive, drive));
  return s;
}

class RequestScope {
 public:
  explicit RequestScope(std::shared_ptr<platform::asp::RequestContext> request)
      : request_(std::move(request)) {
    context_.attach(request_);
    for (const char* name : {"Session", "Request", "Response", "Server", "Application"})
      context_.set_item(name, request_->item(name));
    scope_.emplace(&context_);
  }

 private:
  std::shared_ptr<platform::asp::RequestContext> request_;
  platform::comrt::ObjectContext context_;
  std::optional<platform::comrt::ContextScope> scope_;
};

// A request whose ASP session has the id `session_id` and the given session values.
inline std::shared_ptr<platform::asp::RequestContext> request_with(
    std::int32_t session_id,
    std::initializer_list<std::pair<const char*, const char*>> session_values = {},
    std::initializer_list<std::pair<const char*, const char*>> server_variables = {}) {
  auto r = std::make_shared<platform::asp::RequestContext>();
  r->session().set_session_id(session_id);
  for (const auto& [k, v] : session_values) r->add(platform::asp::Scope::session, k, v);
  for (const auto& [k, v] : server_variables) r->add(platform::asp::Scope::server, k, v);
  return r;
}

}  // namespace quorin::testing
