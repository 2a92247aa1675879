// The ASP Request object: the Form, QueryString and ServerVariables collections of one request.
// Request(name) searches QueryString, then Form, then ServerVariables, as ASP does (cookies and
// client certificates are not kept). The automation face is request_dispatch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/asp/collections.h"

namespace platform::asp {

class Request {
 public:
  RequestCollection& form() { return form_; }
  RequestCollection& query_string() { return query_string_; }
  RequestCollection& server_variables() { return server_variables_; }
  const RequestCollection& form() const { return form_; }
  const RequestCollection& query_string() const { return query_string_; }
  const RequestCollection& server_variables() const { return server_variables_; }

  // The first collection that holds the key gives the value; nullopt when none does.
  std::optional<std::string> item(std::string_view key) const;

 private:
  RequestCollection form_;
  RequestCollection query_string_;
  RequestCollection server_variables_;
};

}  // namespace platform::asp
