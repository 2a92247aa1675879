// The run modes and application globals of the component library: which program runs the code
// (the COM library or the outside worker program), which web application it serves, the
// customer and version switches, the version texts of the web application's settings file, and
// the application object's globals. Every test is evaluated anew on each call.
// Not the request readers (request_context.h) nor the settings files (u_nv_ini.h).
#pragma once

#include <string_view>

#include "platform/runtime/session.h"

namespace quorin {

// The application name of the outside worker program of asynchronous invocation.
inline constexpr std::string_view worker_application_name = "invoke_function";
// The application name of the component library.
inline constexpr std::string_view library_application_name = "kelvamo_pb";

// The running application is the outside worker program (its name exactly "invoke_function").
bool f_is_assync(platform::rt::Session& session);

}  // namespace quorin
