// comhost's commands as a function, so tests can run them in process: register, unregister,
// classes, install, call, serve, reg. Output goes to `out` (one JSON line per call for "call"),
// messages to `err`; the answer is the exit status.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/asp/request_context.h"
#include "platform/automation/variant.h"
#include "platform/comrt/context.h"

namespace quorin::comhost {

// Every JSON line is flushed as it is written, so a crash later in the run loses no earlier line.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One member call of a "call" command line: the member and its text arguments.
struct Call {
  std::string member;
  std::vector<std::string> args;
};

// What a "call" command line asks for.
struct CallRequest {
  std::string progid;
  // The ASP values (--session, --form, --query, --server, --session-id), with the server
  // variables a page would find completed.
  std::shared_ptr<platform::asp::RequestContext> request;
  std::vector<Call> calls;
};

// Reads the words after "call": nullopt, with the message in `error`, for bad input.
std::optional<CallRequest> parse_call(const std::vector<std::string>& argv, std::string& error);

// What every request does before a component runs: the object context holds the request's ASP
// objects, reachable by name (Item("Session") ...). Shared by "call" and "serve".
void attach_request(platform::comrt::ObjectContext& context,
                    const std::shared_ptr<platform::asp::RequestContext>& request);

// The JSON form of a call's result or by-reference value.
std::string variant_json(const platform::automation::VARIANT& v);

}  // namespace quorin::comhost
