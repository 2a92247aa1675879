// The readers of the request context: who is logged in, the web session, the ASP session id, the
// web host and the request's path, query string and client address. Outside worker mode they
// read the ASP objects of the current COM+ object context afresh on every call (u_nv_appserver);
// in worker mode (f_is_assync) those that switch read the session-wide values of u_nv_app instead
// and never touch the ASP objects. No reader falls back from one source to the other.
//
// Null and empty are kept apart: a reader typed std::optional gives nullopt where there is no
// session (or the value is Null); a reader typed std::string gives the empty text then. A session
// value that is absent reads as ASP gives it, Empty, which converts to the empty text. Without a
// request object the request readers and f_get_www_host give the empty text.
// Not the settings files, which read the session value "root" themselves (u_nv_ini.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/session.h"

namespace quorin {

// The session value `as_key` (Session.Contents) as text; nullopt without a session object, or
// when the value is Null or does not convert to text. The same in worker mode.
std::optional<std::string> f_get_session_value(platform::rt::Session& session,
                                               const std::string& as_key);

// The login: in worker mode or web-service mode u_nv_app's login, else the session value
// "userLoged" (f_get_session_usr_login).
std::string f_get_login(platform::rt::Session& session);
// The session value "userLoged"; empty without a session. No worker-mode switch.
std::string f_get_session_usr_login(platform::rt::Session& session);
// The session value "userBiometria"; empty without a session. No worker-mode switch.
std::string f_get_session_usr_biometria(platform::rt::Session& session);
// The portal user's login: u_nv_app's in worker mode, else the session value "MM_Username".
std::optional<std::string> f_get_usi_login(platform::rt::Session& session);
// The user's access group: u_nv_app's in worker mode, else the session value "usr_grp".
std::optional<std::string> f_get_usr_grp(platform::rt::Session& session);
// The web session's number: u_nv_app's in worker mode, else the session value "gr_ses_id" as a
// long integer (0 for a text that is no integer; nullopt without a session or for a Null value).
std::optional<std::int32_t> f_get_sessao(platform::rt::Session& session);
// The ASP SessionID as decimal text (u_nv_app's in worker mode); empty without a session.
std::string f_get_asp_session_id(platform::rt::Session& session);
// "SERVER_NAME:SERVER_PORT" of the request, the port always present (u_nv_app's web host in
// worker mode); empty without a request.
std::string f_get_www_host(platform::rt::Session& session);
// The server variables PATH_INFO, QUERY_STRING and REMOTE_ADDR; empty without a request. No
// worker-mode switch.
std::string f_get_request_path_info(platform::rt::Session& session);
std::string f_get_request_query_string(platform::rt::Session& session);
std::string f_get_request_remote_addr(platform::rt::Session& session);

// A text read as the runtime's Long(): an optional sign and decimal digits, blanks around them
// allowed, within the range of a long; 0 for anything else.
std::int32_t long_of_text(std::string_view text);

}  // namespace quorin
