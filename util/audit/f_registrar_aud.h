// f_registrar_aud: one row of the audit table `aud` holding the SQL text a program ran, when the
// program's switches in `pad` ask for it. The rows (and a program's first `pad` row) are written
// as side work of the session's transaction: they never commit or roll back the caller's work,
// and they stay written whatever the caller's unit of work does. Not the audit trail of
// DataWindow updates (the DataStore layer) nor the event log (u_nv_evento.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The text that starts the runtime error of a failed audit write.
inline constexpr const char* audit_error_text = "Erro no registro da auditoria.";

// Records that program `p_npadnum` ran `p_ssyntax` (type "I" insert, "A" change, "D" deletion or
// any other type) for `login`. A program without a `pad` row gets one (name "?", every switch
// "S", the login and the date-time) and this first call records nothing for "I", "A" and "D".
// For those types a switch holding anything but "S" skips the record; a Null switch does not.
// The record is `aud` (year - 1900, f_contador("AUD", series), program, login,
// f_server_datetime, type, text). True when written or not needed, also when the switches could
// not be read. A write the database refuses throws platform::rt::RuntimeError with
// audit_error_text, a line feed and the database's text.
bool f_registrar_aud(platform::rt::Session& session, std::int32_t p_npadnum, const std::string& p_stipo,
                     const std::string& p_ssyntax, const std::string& login);

}  // namespace quorin
