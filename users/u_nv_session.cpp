// The web-session register. See u_nv_session.h.
#include "users/u_nv_session.h"

#include <vector>

#include "base/app_globals.h"
#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/library_list.h"
#include "base/machine_request_info.h"
#include "base/request_context.h"
#include "base/u_nv_ini.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "util/date_helpers.h"
#include "winsvc/machine_info.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

constexpr const char* aplicacao = "TELLAVO";

std::optional<std::string> text_of(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.to_string();
}

}  // namespace

u_nv_session::u_nv_session(rt::Session& session) : session_(session) {
  f_add_to_library_list(session_, std::string(general_library));
}

bool u_nv_session::register_(const std::string& as_session_id, const std::string& as_login,
                             const std::string& as_remote_addr, std::int32_t al_timeout, std::string& as_browser,
                             std::string& as_error) {
  try {
    return register_por_palvero(as_session_id, as_login, as_remote_addr, al_timeout, as_browser, as_error);
  } catch (const rt::RuntimeError& e) {
    as_error = e.what();
    return false;
  }
}

bool u_nv_session::register_por_palvero(const std::string& as_session_id, const std::string& as_login,
                                        const std::string& /*as_remote_addr*/, std::int32_t /*al_timeout*/,
                                        std::string& as_browser, std::string& as_error) {
  const std::string server = f_get_server_name(session_).value_or("");
  std::string address = rt::left(server, 15);
  const rt::DateTime now = f_server_datetime_2(session_);
  const std::int32_t pid = f_get_w3wp_pid(session_);
  const std::int32_t number = f_contador(session_, "SES", 0);
  const std::string version = f_get_versao(session_);
  const std::string equipment = server + " / " + as_session_id;
  const std::string browser = rt::left(as_browser, 255);
  if (i_sip) {
    const auto n = rt::len(*i_sip);
    if (n > 7 && n < 16) address = *i_sip;
  }
  i_ngrsesid = number;

  auto& sqlca = db::sqlca(session_);
  sqlca.execute(
      "INSERT INTO gr_ses (gr_ses_id, gr_ses_eqp_nome, gr_ses_apl_cod, gr_ses_versao, gr_ses_pid, gr_usr_login, "
      "gr_ses_dthr_ini, gr_ses_status, gr_ses_dthr_pulso, gr_ses_server_name, gr_ses_remote_addr, gr_ses_browser) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, 'A', ?, ?, ?, ?)",
      {rt::Value::long_(number), rt::Value::string(equipment), rt::Value::string(aplicacao),
       rt::Value::string(version), rt::Value::long_(pid), rt::Value::string(as_login), rt::Value::datetime(now),
       rt::Value::datetime(now), rt::Value::string(server), rt::Value::string(address),
       rt::Value::string(browser)});
  as_error = f_remote_erro_sql(session_, std::string("Erro registrando usuario."));
  if (!as_error.empty()) return false;
  sqlca.commit();
  return true;
}

bool u_nv_session::update(const std::string& session_id, std::string& as_error, std::int32_t minutes_after) {
  const std::int32_t number = long_of_text(session_id);
  if (number == 0) return false;
  rt::DateTime now = f_server_datetime_2(session_);
  if (minutes_after > 0) now = now.add_seconds(static_cast<std::int64_t>(minutes_after) * 60);

  auto& sqlca = db::sqlca(session_);
  db::Row row;
  sqlca.select_into("SELECT gr_ses_status, gr_ses_eqp_nome, gr_ses_kill_obs FROM gr_ses WHERE gr_ses_id = ?",
                    {rt::Value::long_(number)}, row);
  if (sqlca.sqlcode != 0 || row.size() < 3) return false;
  const auto status = text_of(row[0]);
  std::string equipment = text_of(row[1]).value_or("");
  if (equipment.empty()) equipment = "?";
  const auto kill_obs = text_of(row[2]);

  if (status && *status == "A") {
    // Only while it is still open: a session ended between the read and this write stays ended.
    sqlca.execute("UPDATE gr_ses SET gr_ses_dthr_pulso = ? WHERE gr_ses_id = ? AND gr_ses_status = 'A'",
                  {rt::Value::datetime(now), rt::Value::long_(number)});
    if (sqlca.sqlcode != 0) {
      sqlca.rollback();
      return false;
    }
    sqlca.commit();
    return true;
  }

  std::string reason;
  if (kill_obs) reason = *kill_obs == "OVERWRITE" ? std::string(" Logado em outra sessao.") : " " + *kill_obs;
  const std::string text =
      rt::left("Sessao encerrada! (" + equipment + ")" + reason + " (" + std::to_string(number) + ")", 100);
  sqlca.execute("UPDATE gr_ses SET gr_ses_msg_usr = ? WHERE gr_ses_id = ?",
                {rt::Value::string(text), rt::Value::long_(number)});
  as_error = "Sessao encerrada por inatividade!";
  if (sqlca.sqlcode != 0) {
    sqlca.rollback();
    return false;
  }
  sqlca.commit();
  return false;
}

std::optional<std::string> u_nv_session::get_session_id(const std::string& as_login) {
  const std::string server = f_get_server_name(session_).value_or("");
  auto& sqlca = db::sqlca(session_);
  db::Row row;
  sqlca.select_into(
      "SELECT MIN(gr_ses_id), COUNT(*) FROM gr_ses WHERE gr_ses_server_name = ? AND gr_usr_login = ? "
      "AND gr_ses_apl_cod = ? AND gr_ses_status = 'A'",
      {rt::Value::string(server), rt::Value::string(as_login), rt::Value::string(aplicacao)}, row);
  if (sqlca.sqlcode != 0 || row.size() < 2 || row[0].is_null()) return std::nullopt;
  const std::string support = u_nv_ini(session_).getstring("quorin", "SupportLogin", "BROMELIAX");
  if (as_login == support && row[1].to_int64() <= 2) return std::nullopt;
  return std::to_string(row[0].to_int64());
}

bool u_nv_session::unregister(const std::string& session_id, std::string& as_error, const std::string& as_log) {
  const std::int32_t number = long_of_text(session_id);
  const rt::DateTime now = f_server_datetime_2(session_);
  auto& sqlca = db::sqlca(session_);
  sqlca.execute(
      "UPDATE gr_ses SET gr_ses_dthr_fim = ?, gr_ses_status = 'E', gr_ses_kill_obs = ? "
      "WHERE gr_ses_id = ? AND gr_ses_status = 'A'",
      {rt::Value::datetime(now), rt::Value::string(as_log), rt::Value::long_(number)});
  f_erro_sql(session_, std::string("Erro na finalização da sessão."));
  sqlca.commit();
  return as_error.empty();
}

bool u_nv_session::kill(std::int32_t al_sessao, std::string& as_error, const std::string& as_killer) {
  const rt::DateTime now = f_server_datetime_2(session_);
  const std::string status = as_killer == "myself" ? "X" : "C";
  auto& sqlca = db::sqlca(session_);
  // One statement that only ends an open session: an ended one keeps its status, note and times,
  // also when another party ends it between a read and a write.
  sqlca.execute(
      "UPDATE gr_ses SET gr_ses_status = ?, gr_ses_kill_dthr = ?, gr_ses_kill_obs = ?, gr_ses_dthr_fim = ? "
      "WHERE gr_ses_id = ? AND gr_ses_status = 'A'",
      {rt::Value::string(status), rt::Value::datetime(now), rt::Value::string(as_killer), rt::Value::datetime(now),
       rt::Value::long_(al_sessao)});
  if (sqlca.sqlcode != 0) {
    as_error = "Erro no encerramento da sessão. \n" + sqlca.sqlerrtext;
    sqlca.rollback();
    return false;
  }
  sqlca.commit();
  return true;
}

bool u_nv_session::_clean(std::string& as_error) {
  std::string note = std::string(aplicacao) + " (" + f_get_versao(session_) + ") @ " +
                     f_get_computer_name(session_).value_or("");
  const std::string asp_id = f_get_asp_session_id(session_);
  if (!asp_id.empty()) note += " / S: " + asp_id;
  const rt::DateTime limit = relativetime(f_server_datetime_2(session_), rt::Time{0, 5, 0, 0}, 0, true);

  auto& sqlca = db::sqlca(session_);
  std::vector<std::int32_t> numbers;
  db::Cursor cursor = sqlca.declare_cursor(
      "SELECT gr_ses_id FROM gr_ses WHERE gr_ses_status = 'A' AND gr_ses_dthr_pulso < ? ORDER BY gr_ses_id");
  sqlca.open(cursor, {rt::Value::datetime(limit)});
  if (sqlca.sqlcode != 0) {
    // Reported without a rollback: the login runs the cleaning first and must not lose its
    // caller's work to a cleaning that could not even read.
    as_error = "Erro buscando as sessões inativas.\n" + sqlca.sqlerrtext;
    return false;
  }
  db::Row row;
  while (sqlca.fetch(cursor, row))
    if (!row.empty() && !row[0].is_null()) numbers.push_back(static_cast<std::int32_t>(row[0].to_int64()));
  const bool failed = sqlca.sqlcode != 0 && sqlca.sqlcode != 100;
  const std::string fetch_error = sqlca.sqlerrtext;
  sqlca.close(cursor);
  if (failed) {
    as_error = "Erro buscando as sessões inativas.\n" + fetch_error;
    return false;
  }
  for (std::int32_t number : numbers)
    if (!kill(number, as_error, note)) return false;
  return true;
}

}  // namespace quorin
