// Response recording.
#include "platform/asp/response.h"

namespace platform::asp {

void Response::redirect(std::string_view url) {
  redirect_ = std::string(url);
  status_ = "302 Object moved";
  add_header("Location", url);
  ended_ = true;
}

}  // namespace platform::asp
