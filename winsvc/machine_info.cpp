// The facts about the machine that need no request (machine_info.h).
#include "winsvc/machine_info.h"

#include <unistd.h>

#include "winsvc/u_nv_environment.h"

namespace quorin {

std::optional<std::string> f_get_computer_name(platform::rt::Session&) {
  return u_nv_environment().get_computer_name();
}

std::string f_get_win_user(platform::rt::Session&) { return {}; }

std::int32_t f_get_w3wp_pid(platform::rt::Session&) {
  return static_cast<std::int32_t>(::getpid());
}

}  // namespace quorin
