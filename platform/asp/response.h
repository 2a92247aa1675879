// The ASP Response object as a recorder: the text written, the content type, status, headers,
// cookies and character set set, a redirect and the End flag, for the host to print or check.
// It sends nothing anywhere. The automation face is response_dispatch.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/asp/collections.h"

namespace platform::asp {

class Response {
 public:
  void write(std::string_view text) { output_ += text; }
  const std::string& output() const { return output_; }
  void clear() { output_.clear(); }

  const std::string& content_type() const { return content_type_; }
  void set_content_type(std::string_view t) { content_type_ = t; }
  const std::string& status() const { return status_; }
  void set_status(std::string_view s) { status_ = s; }
  const std::string& charset() const { return charset_; }
  void set_charset(std::string_view c) { charset_ = c; }
  bool buffer() const { return buffer_; }
  void set_buffer(bool b) { buffer_ = b; }

  void add_header(std::string_view name, std::string_view value) {
    headers_.emplace_back(std::string(name), std::string(value));
  }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }

  // Response.Cookies(name) = value; the last value set wins.
  RequestCollection& cookies() { return cookies_; }
  const RequestCollection& cookies() const { return cookies_; }

  // As ASP: status "302 Object moved", a Location header, and the response ends.
  void redirect(std::string_view url);
  const std::optional<std::string>& redirected_to() const { return redirect_; }

  void end() { ended_ = true; }
  bool ended() const { return ended_; }

 private:
  std::string output_;
  std::string content_type_ = "text/html";
  std::string status_ = "200 OK";
  std::string charset_;
  bool buffer_ = true;
  std::vector<std::pair<std::string, std::string>> headers_;
  RequestCollection cookies_;
  std::optional<std::string> redirect_;
  bool ended_ = false;
};

}  // namespace platform::asp
