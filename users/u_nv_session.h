// u_nv_session: the register of the web edition's browser sessions in the table `gr_ses`:
// registering a session with its server, worker process, user, address and browser, renewing
// its pulse, finding a user's open session, ending sessions (by logout, by another party, by
// inactivity) and telling the user why a session ended. Every operation commits on its own. A
// plain class of the run-time libraries, not a COM class; not the login itself (ucom_user).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

class u_nv_session {
 public:
  // Adds the web application's general library to the session's library list.
  explicit u_nv_session(platform::rt::Session& session);

  std::int32_t i_ngrsesid = 0;         // the session registered last by this object
  std::optional<std::string> i_sip = std::string();  // client address, set before registering

  // register_por_palvero inside an error handler: a runtime error gives false with its text in
  // `as_error`. (`register` is a reserved word of the language, hence the final underscore.)
  bool register_(const std::string& as_session_id, const std::string& as_login, const std::string& as_remote_addr,
                 std::int32_t al_timeout, std::string& as_browser, std::string& as_error);
  // Inserts the session row 'A' numbered by the counter "SES" and commits; false with the
  // database message in `as_error` (after a rollback) when the insert fails. `as_remote_addr`
  // and `al_timeout` are not used; `as_browser` is not changed.
  bool register_por_palvero(const std::string& as_session_id, const std::string& as_login,
                            const std::string& as_remote_addr, std::int32_t al_timeout, std::string& as_browser,
                            std::string& as_error);
  // Renews the pulse of an open session (pushed `minutes_after` minutes ahead when above 0): true.
  // An ended session gets its user text in `gr_ses_msg_usr` and answers false with "Sessao
  // encerrada por inatividade!". An unknown number, 0 or a text that is no number: false,
  // `as_error` unchanged.
  bool update(const std::string& session_id, std::string& as_error, std::int32_t minutes_after);
  // The lowest number of the user's open sessions on this server, as text; the support login
  // gets one only from its third open session on. Null when there is none or the query fails.
  std::optional<std::string> get_session_id(const std::string& as_login);
  // Ends an open session with status 'E' and the note `as_log`; an ended one stays as it is.
  // Throws the database error. True unless `as_error` holds a text afterwards.
  bool unregister(const std::string& session_id, std::string& as_error, const std::string& as_log);
  // Ends an open session on behalf of `as_killer` (status 'C'), or of itself when it is
  // "myself" (status 'X'). An ended or unknown session is left as it is (true). False with
  // "Erro no encerramento da sessão. " LF + the database text when the update fails.
  bool kill(std::int32_t al_sessao, std::string& as_error, const std::string& as_killer);
  // Ends (kill, status 'C') the open sessions whose pulse is more than five minutes behind the
  // database clock, in number order; the first failure stops it with false.
  bool _clean(std::string& as_error);

 private:
  platform::rt::Session& session_;
};

}  // namespace quorin
