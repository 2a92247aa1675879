// u_nv_evento: the event log `evt`, one row per business event (a login attempt, a password
// change, a report run without a filter, a deleted row linked to its audit record). Rows are
// written as side work of the session's transaction: they never commit or roll back the caller's
// work, and an event logged inside a unit of work that later rolls back stays logged. Not the
// audit records themselves (f_registrar_aud.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The text that starts the runtime error of a failed event write.
inline constexpr const char* event_error_text = "Erro registrando evento";

// The setting (group and code of f_busca_dupla_ini, the same word as section and key) naming the
// login under which the laboratory-report portal records events of visitors who are not logged
// in; no login when it is not set.
inline constexpr const char* portal_event_login_group = "WEB";
inline constexpr const char* portal_event_login_code = "EVT_LOGIN_ORVEX";

class u_nv_evento {
 public:
  // usr_login is the current login (f_get_login); in the portal, when that is empty, the login
  // of the setting above.
  explicit u_nv_evento(platform::rt::Session& session);

  std::string usr_login;
  // The patient of a deleted row, or -1 for none.
  std::optional<std::int32_t> pac_reg = -1;
  // The linked audit record, or -1 for none.
  std::optional<std::int32_t> aud_serie = -1;
  std::optional<std::int32_t> aud_num = -1;

  // Writes one event: the process text whole, the record and the observation cut to 255
  // characters (an empty observation is Null), the patient when above 0 and the audit record when
  // its series is above 0 (otherwise they become Null here, and stay so for later calls), the web
  // session (f_get_sessao) and the UTC offset. One user has at most one event per date-time: while
  // one exists, the date-time moves one second on (Oracle, SAP DB) or is read again from the clock
  // (other products; one second on when the clock has not moved past it), at most 100 times. A
  // write the database refuses throws platform::rt::RuntimeError with event_error_text, a line
  // feed and the database's text.
  void novo(const std::string& as_processo, const std::string& as_registro, const std::string& as_observacao);
  void novo(const std::string& as_processo, const std::string& as_registro) { novo(as_processo, as_registro, ""); }

  // Links the next event to the last audit record `ds`'s last update wrote (its
  // get_auditoria(serie, num)); nothing changes when it wrote none.
  template <class DataStore>
  void link_auditoria(DataStore& ds) {
    std::int32_t serie = 0, num = 0;
    if (!ds.get_auditoria(serie, num)) return;
    aud_serie = serie;
    aud_num = num;
  }

 private:
  platform::rt::Session& session_;
};

}  // namespace quorin
