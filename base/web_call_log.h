// The web-call log (table kvt): f_kvt_ini opens a row for a use of the Web DataWindow server
// (start, URL, query string, client address, login, process, object, method, text) and f_kvt_fim
// closes it. Switched by QUORIN/TELLAVO_LOG of the main settings file "\quorin\quorin.ini" (read
// on every call; off only for exactly "N", the default). Rows are written as side work of the
// session's transaction: they never commit or roll back the page's work and stay written after
// it rolls back. Neither function reports a failure (it goes to the debug output). Not the
// slow-query log (datawindow/ds_sql_rewrite.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/datetime.h"
#include "platform/runtime/session.h"

namespace quorin {

// Whether the log is switched on.
bool f_kvt_ligado(platform::rt::Session& session);

// Opens a row. The three by-reference values are the caller's memory between the calls: a
// negative al_instance_id receives a random number from 1 to 32767, adthr_ini the row's start,
// and as_url "?" the request path (its first 255 characters). With the log off nothing changes.
void f_kvt_ini(platform::rt::Session& session, std::int32_t& al_instance_id,
               std::optional<platform::rt::DateTime>& adthr_ini, std::string& as_url, const std::string& as_obj,
               const std::string& as_method, const std::string& as_msg);

// Closes the row of that number and start: end time, closing text, status 'C'.
void f_kvt_fim(platform::rt::Session& session, std::int32_t& al_instance_id,
               std::optional<platform::rt::DateTime>& adthr_ini, const std::string& as_msg);

}  // namespace quorin
