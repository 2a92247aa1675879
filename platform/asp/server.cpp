// Server object state.
#include "platform/asp/server.h"

namespace platform::asp {

std::optional<std::string> Server::map_path(std::string_view virtual_path) const {
  if (!mapper_) return std::nullopt;
  return mapper_(virtual_path);
}

bool Server::set_code_page(int code_page) {
  if (code_page != kCodePageWindows1252 && code_page != kCodePageUtf8) return false;
  code_page_ = code_page;
  return true;
}

}  // namespace platform::asp
