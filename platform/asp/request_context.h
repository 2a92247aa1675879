// RequestContext: the ASP objects of one request (Session, Request, Response, Server,
// Application), owned together, reachable by name as the object context's Item("Session") and
// its kin. The host fills them from "K=V" texts (--session, --form, --query, --server) and reads
// the Response back after the calls. Not the COM+ object context itself, which holds one of these.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/asp/application.h"
#include "platform/asp/request.h"
#include "platform/asp/response.h"
#include "platform/asp/server.h"
#include "platform/asp/session.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"

namespace platform::asp {

// Where a host's "K=V" value goes.
enum class Scope { session, form, query, server, application };

struct KeyValue {
  std::string key;
  std::string value;
};

// "K=V" split at the first "="; the value may be empty or hold further "=". nullopt without "="
// or with an empty key.
std::optional<KeyValue> parse_key_value(std::string_view text);

class RequestContext {
 public:
  RequestContext();
  explicit RequestContext(PathMapper mapper);
  // A request of a session and an application that live longer than the request (a host that
  // keeps them across requests); null ones are made new.
  RequestContext(std::shared_ptr<Session> session, std::shared_ptr<Application> application,
                 PathMapper mapper = {});

  Session& session() { return *session_; }
  Request& request() { return *request_; }
  Response& response() { return *response_; }
  Server& server() { return *server_; }
  Application& application() { return *application_; }
  const Session& session() const { return *session_; }
  const Request& request() const { return *request_; }
  const Response& response() const { return *response_; }
  const Server& server() const { return *server_; }
  const Application& application() const { return *application_; }

  // Adds one value: session and application values are texts (a key given again replaces the
  // value), request values add to their collection (a key given again adds a value).
  void add(Scope scope, std::string_view key, std::string_view value);
  // The same from "K=V"; false (nothing added) when the text is no pair.
  bool add_pair(Scope scope, std::string_view key_value);
  // Sets the server variables a page would find and the host did not give: QUERY_STRING from the
  // query values (URL-encoded), REQUEST_METHOD ("POST" when there are form values, else "GET").
  void complete_server_variables();

  // "Session", "Request", "Response", "Server" or "Application", any letter case: the object's
  // automation face (the same object on every call); null for any other name.
  automation::ComPtr<automation::IDispatch> item(std::string_view name);

 private:
  std::shared_ptr<Session> session_;
  std::shared_ptr<Request> request_;
  std::shared_ptr<Response> response_;
  std::shared_ptr<Server> server_;
  std::shared_ptr<Application> application_;
  automation::ComPtr<automation::IDispatch> session_face_, request_face_, response_face_,
      server_face_, application_face_;
};

}  // namespace platform::asp
