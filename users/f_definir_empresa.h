// f_definir_empresa: the company (`gcc_cod`) a user belongs to for the login's company rule:
// from the unit of the client settings file, the top of the user's branch of the sector tree,
// the user's links to further sectors, the head office, and (when so configured) the sector of
// the ASP session. It reports nothing; database failures fall back to the documented values.
// Not the rule itself, which the login applies (ucom_user).
#pragma once

#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The user's company: a company code; the code with a leading "*" when it is the head
// office's; "!!!" when no company is attached to the sector found; null when no company
// applies (no client settings file, or a user who may use several companies, with no session
// sector that decides).
std::optional<std::string> f_definir_empresa(platform::rt::Session& session, const std::string& login);

}  // namespace quorin
