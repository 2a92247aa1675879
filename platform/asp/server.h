// The ASP Server object: MapPath through a mapping function that the host injects (the host
// decides the web root and confines paths to it), URLEncode and HTMLEncode (encoding.h) in the
// page's code page, and the script timeout. The automation face is server_dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/asp/encoding.h"

namespace platform::asp {

// A virtual path ("/orvex/x.asp", "img", "..\\a") to a physical path; nullopt to refuse it.
using PathMapper = std::function<std::optional<std::string>(std::string_view virtual_path)>;

class Server {
 public:
  Server() = default;
  explicit Server(PathMapper mapper) : mapper_(std::move(mapper)) {}
  void set_path_mapper(PathMapper mapper) { mapper_ = std::move(mapper); }
  bool has_path_mapper() const { return static_cast<bool>(mapper_); }

  // nullopt without a mapper or when the mapper refuses the path.
  std::optional<std::string> map_path(std::string_view virtual_path) const;
  std::string url_encode(std::string_view text) const { return asp::url_encode(text, code_page_); }
  std::string html_encode(std::string_view text) const { return asp::html_encode(text); }

  int code_page() const { return code_page_; }
  // Windows-1252 or UTF-8 only; false (unchanged) for any other.
  bool set_code_page(int code_page);
  std::int32_t script_timeout() const { return script_timeout_; }
  void set_script_timeout(std::int32_t seconds) { script_timeout_ = seconds; }

 private:
  PathMapper mapper_;
  int code_page_ = kCodePageWindows1252;
  std::int32_t script_timeout_ = 90;
};

}  // namespace platform::asp
