// Request lookups across collections.
#include "platform/asp/request.h"

namespace platform::asp {

std::optional<std::string> Request::item(std::string_view key) const {
  if (auto v = query_string_.get(key)) return v;
  if (auto v = form_.get(key)) return v;
  return server_variables_.get(key);
}

}  // namespace platform::asp
