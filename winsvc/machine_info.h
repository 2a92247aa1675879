// The facts about the machine that need no request: the computer name, the Windows user and the
// id of the web server's worker process. Not the server name with the web port nor the web
// application's folder, which read the request context (base/machine_request_info.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The machine's name (u_nv_environment.get_computer_name); null when it cannot be read.
std::optional<std::string> f_get_computer_name(platform::rt::Session& session);

// Always the empty text: the components never learn a Windows user.
std::string f_get_win_user(platform::rt::Session& session);

// The id of the process that hosts the components, the one that plays the web server's worker
// process here. (Looking worker processes up by name and adding their ids together when several
// run gave a number that is no process at all.)
std::int32_t f_get_w3wp_pid(platform::rt::Session& session);

}  // namespace quorin
