// The trace switches in the registry: one key per kind of trace under the system's registry root
// ("\trace_app" for the application trace, "\trace_db" for the database trace), each naming the
// one ASP session it traces and when it was set. A switch holds for that session on the day it
// was set, for 30 minutes. Shared by every process on the machine, last writer wins. Not the
// traces themselves (u_nv_trace_app.h, u_nv_trace_db.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/runtime/datetime.h"
#include "platform/runtime/session.h"

namespace quorin {

inline constexpr std::string_view trace_app_key = "\\trace_app";
inline constexpr std::string_view trace_db_key = "\\trace_db";
inline constexpr std::int64_t trace_switch_seconds = 1800;

// Whether a switch holds at `now` for the ASP session `current_session_id`, from its two stored
// values: both present, the stored session exactly the current one, the stored date today and
// the time since the stored time of day at least 0 and below 1800 seconds. An empty current
// session id (no ASP session) is never traced, so a switch written outside a session does not
// trace every session without one; a time of day after `now` does not hold either, so a switch
// cannot be set for longer than 30 minutes by writing a later time.
bool trace_switch_valid(const std::optional<std::string>& dthr_start,
                        const std::optional<std::string>& asp_session_id,
                        std::string_view current_session_id, const platform::rt::DateTime& now);

// The validity test on `key` for the session: its registry values, its ASP session id and its
// clock. A value that cannot be read makes the switch invalid.
bool trace_switch_is_valid(platform::rt::Session& session, std::string_view key);

// Writes text values into `key` (created when missing) in one registry transaction: all of them
// or none. 1, or -1 when the store failed.
std::int32_t trace_switch_write(
    platform::rt::Session& session, std::string_view key,
    std::initializer_list<std::pair<std::string_view, std::string>> values);

// Sets the switch for the session's ASP session now: "dthr_start" and "asp_session_id" together.
std::int32_t trace_switch_enable(platform::rt::Session& session, std::string_view key);
// Removes the key with all its values: 1, or -1 (a missing key included).
std::int32_t trace_switch_disable(platform::rt::Session& session, std::string_view key);

}  // namespace quorin
