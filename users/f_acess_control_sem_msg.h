// f_acess_control_sem_msg: whether a login may use a function code of the application ("ADM_DWO",
// "ME_ACESS", a DataWindow object's function list ...), from the privileged logins of the
// settings, the group rights (`acs`, `grp`), the per-user grants and denials (`uaf`) and the
// function's block flag (`fnc`), read through the session's transaction. It writes no message and
// raises nothing; callers decide what the user reads. Not the login itself (ucom_user) nor the
// column protection that asks it.
#pragma once

#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// True when `p_usrlogin` may use `p_fnccod`:
// - a privileged login (privileged_login) may use every function;
// - a function no group right and no per-user row names is open to everybody unless its `fnc`
//   row is blocked (`fnc_bloq` 'S'); a function without an `fnc` row is open;
// - otherwise the group (the ASP session's user group when not empty, else the user's `usr_grp`)
//   needs a right on the function through a group that is not logically deleted, with the
//   user's level at least the right's level (nivel_atende): then a per-user denial ('N') still
//   refuses; without the right, or below its level, only a per-user grant ('S') allows.
// The user's row, when found, gives the login as stored for the per-user lookups. Every value
// is bound, never spliced into the SQL. A lookup that fails refuses (the failure goes to the
// debug output): a check that cannot read the rights must not grant them.
bool f_acess_control_sem_msg(platform::rt::Session& session, const std::string& p_usrlogin,
                             const std::string& p_fnccod);

// Whether the login is the support login (setting SupportLogin of section "quorin", default
// "BROMELIAX") or the partner login (setting PartnerLogin of section "quorin", default
// "BRAXIL"), from the settings files (the client file first, then the main file). Compared
// exactly; an empty login is nobody's, and a setting left empty names nobody.
bool privileged_login(platform::rt::Session& session, const std::string& p_usrlogin);

// Whether a user level reaches a right's minimum level. When both texts are numbers (decimal
// text, blanks around allowed) they compare as numbers, so "10" reaches "5"; otherwise as text,
// character by character. A null level on either side does not reach.
bool nivel_atende(const std::optional<std::string>& usr_nivel,
                  const std::optional<std::string>& acs_nivel);

}  // namespace quorin
