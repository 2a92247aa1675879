// The machine facts that depend on the request or on the run mode: the server name with the web
// port, and the web application's folder. Not the computer name or the process id, which need no
// request (winsvc/machine_info.h).
#pragma once

#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The computer name; while a request is served (an ASP Request object in the object context),
// followed by ":" and its server variable "SERVER_PORT". Null when the computer name cannot be
// read.
std::optional<std::string> f_get_server_name(platform::rt::Session& session);

// The folder of the web application:
// - in the worker program, the folder of the settings file in use followed by "tellavo\"
//   ("\quorin\tellavo\" for the main file); null when the session's settings file was refused,
//   so that no folder relative to the working folder is given;
// - else, with an ASP Session object, its value "sys_path" as the page set it (null when Null);
// - else "\quorin\tellavo\".
std::optional<std::string> f_get_sys_path(platform::rt::Session& session);

}  // namespace quorin
