// The trace switches in the registry (trace_switch.h).
#include "base/trace_switch.h"

#include "base/request_context.h"
#include "base/session_drive.h"
#include "platform/win/registry.h"
#include "winsvc/u_nv_registro.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;

bool trace_switch_valid(const std::optional<std::string>& dthr_start,
                        const std::optional<std::string>& asp_session_id,
                        std::string_view current_session_id, const rt::DateTime& now) {
  if (!dthr_start || !asp_session_id) return false;
  if (current_session_id.empty() || *asp_session_id != current_session_id) return false;
  std::optional<rt::DateTime> start = rt::DateTime::parse(*dthr_start);
  if (!start || !start->valid()) return false;
  if (start->date != now.date) return false;
  const std::int64_t elapsed_us =
      now.time.microseconds_of_day() - start->time.microseconds_of_day();
  return elapsed_us >= 0 && elapsed_us < trace_switch_seconds * 1'000'000;
}

bool trace_switch_is_valid(rt::Session& session, std::string_view key) {
  u_nv_registro registro(session_drive(session));
  std::string start, id;
  const std::string k(key);
  if (registro.get(k, "dthr_start", start) != 1) return false;
  if (registro.get(k, "asp_session_id", id) != 1) return false;
  return trace_switch_valid(start, id, f_get_asp_session_id(session), session.clock().now());
}

std::int32_t trace_switch_write(
    rt::Session& session, std::string_view key,
    std::initializer_list<std::pair<std::string_view, std::string>> values) {
  auto store = win::Registry::open(session_drive(session));
  if (!store) return -1;
  const std::string full = std::string(u_nv_registro::default_root) + std::string(key);
  win::ErrorCode e = store.value().transact([&](win::Registry& r) {
    if (win::ErrorCode c = r.create_key(full); c != win::error_success) return c;
    for (const auto& [name, text] : values)
      if (win::ErrorCode c = r.set_value(full, name, win::RegValue::sz(text));
          c != win::error_success)
        return c;
    return win::error_success;
  });
  return e == win::error_success ? 1 : -1;
}

std::int32_t trace_switch_enable(rt::Session& session, std::string_view key) {
  // Both values in one step: a failed second write must not leave a fresh time under the id of
  // the session traced before.
  return trace_switch_write(session, key,
                            {{"dthr_start", u_nv_registro::text_of(session.clock().now())},
                             {"asp_session_id", f_get_asp_session_id(session)}});
}

std::int32_t trace_switch_disable(rt::Session& session, std::string_view key) {
  return u_nv_registro(session_drive(session)).remove(std::string(key));
}

}  // namespace quorin
