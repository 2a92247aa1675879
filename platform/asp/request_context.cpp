// One request's ASP objects and their faces.
#include "platform/asp/request_context.h"

#include "platform/asp/dispatch_objects.h"
#include "platform/asp/encoding.h"
#include "platform/asp/keys.h"

namespace platform::asp {

std::optional<KeyValue> parse_key_value(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  return KeyValue{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

RequestContext::RequestContext() : RequestContext(PathMapper{}) {}

RequestContext::RequestContext(PathMapper mapper)
    : session_(std::make_shared<Session>()),
      request_(std::make_shared<Request>()),
      response_(std::make_shared<Response>()),
      server_(std::make_shared<Server>(std::move(mapper))),
      application_(std::make_shared<Application>()) {}

RequestContext::RequestContext(std::shared_ptr<Session> session, std::shared_ptr<Application> application,
                               PathMapper mapper)
    : RequestContext(std::move(mapper)) {
  if (session) session_ = std::move(session);
  if (application) application_ = std::move(application);
}

void RequestContext::add(Scope scope, std::string_view key, std::string_view value) {
  switch (scope) {
    case Scope::session: session_->contents().set_text(key, value); break;
    case Scope::application: application_->contents().set_text(key, value); break;
    case Scope::form: request_->form().add(key, value); break;
    case Scope::query: request_->query_string().add(key, value); break;
    case Scope::server: request_->server_variables().add(key, value); break;
  }
}

bool RequestContext::add_pair(Scope scope, std::string_view key_value) {
  auto kv = parse_key_value(key_value);
  if (!kv) return false;
  add(scope, kv->key, kv->value);
  return true;
}

void RequestContext::complete_server_variables() {
  RequestCollection& vars = request_->server_variables();
  if (!vars.get("QUERY_STRING")) {
    const RequestCollection& q = request_->query_string();
    std::string text;
    for (std::size_t i = 1; i <= q.count(); ++i) {
      const std::string key = *q.key(i);
      for (const std::string& v : *q.values(key)) {
        if (!text.empty()) text += '&';
        text += server_->url_encode(key) + "=" + server_->url_encode(v);
      }
    }
    vars.set("QUERY_STRING", text);
  }
  if (!vars.get("REQUEST_METHOD")) vars.set("REQUEST_METHOD", request_->form().count() ? "POST" : "GET");
}

automation::ComPtr<automation::IDispatch> RequestContext::item(std::string_view name) {
  const std::string n = fold_key(name);
  auto face = [](automation::ComPtr<automation::IDispatch>& slot, auto make) {
    if (!slot) slot = make();
    return slot;
  };
  if (n == "session") return face(session_face_, [&] { return session_dispatch(session_); });
  if (n == "request") return face(request_face_, [&] { return request_dispatch(request_); });
  if (n == "response") return face(response_face_, [&] { return response_dispatch(response_); });
  if (n == "server") return face(server_face_, [&] { return server_dispatch(server_); });
  if (n == "application")
    return face(application_face_, [&] { return application_dispatch(application_); });
  return nullptr;
}

}  // namespace platform::asp
