// The temporary paths and names of a runtime session: f_get_temp_file in the session's drive, and
// f_get_temp_file_name behind the prefix of who is logged in (the portal user's login in the
// laboratory-report portal, else the login followed by the web session's number). The stamp, the
// numbers and the reservation on disk are winsvc/temp_files.h's.
#pragma once

#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The full Windows path of a new, reserved temporary file in "\QUORIN\TEMP\" of the session's
// drive (winsvc/temp_files.h). Null for a null extension.
std::optional<std::string> f_get_temp_file(platform::rt::Session& session,
                                           const std::optional<std::string>& as_extension);

// The login prefix of temporary names: in the portal f_get_usi_login, else f_get_login followed
// by f_get_sessao's digits when it is above 0; blanks and characters a file name cannot hold
// removed. Null (the name then begins with "SEMLOGIN") when there is no login at all: the portal
// user's login is null, or the login is empty and there is no web session number either (no ASP
// session). An empty login of a session stays empty.
std::optional<std::string> temp_file_prefix(platform::rt::Session& session);

// prefix + "_" + stamp + number + "." + extension, a name without folder, never the same twice in
// the session. Null for a null extension.
std::optional<std::string> f_get_temp_file_name(platform::rt::Session& session,
                                                const std::optional<std::string>& as_extension);

}  // namespace quorin
