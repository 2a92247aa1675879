// The web-call log rows (web_call_log.h).
#include "base/web_call_log.h"

#include <unistd.h>

#include <random>

#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/u_nv_debugmessage.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "platform/runtime/strings.h"
#include "platform/runtime/value.h"
#include "platform/win/profile.h"

namespace quorin {

namespace rt = platform::rt;

namespace {

void report(rt::Session& session, const char* step, const platform::db::SideWork::Result& r) {
  if (r.sqlcode != 0) f_debug(session, std::string("kvt: ") + step + " não gravado: " + r.sqlerrtext);
}

}  // namespace

bool f_kvt_ligado(rt::Session& session) {
  return platform::win::profile_string(session_drive(session), "\\QUORIN\\QUORIN.INI", "QUORIN", "TELLAVO_LOG",
                                       "N") != "N";
}

void f_kvt_ini(rt::Session& session, std::int32_t& al_instance_id, std::optional<rt::DateTime>& adthr_ini,
               std::string& as_url, const std::string& as_obj, const std::string& as_method,
               const std::string& as_msg) {
  if (!f_kvt_ligado(session)) return;
  if (al_instance_id < 0) {
    std::random_device seed;
    std::uniform_int_distribution<std::int32_t> number(1, 32767);
    al_instance_id = number(seed);
  }
  if (as_url == "?") as_url = rt::left(f_get_request_path_info(session), 255);
  adthr_ini = session.clock().now();
  const std::string args = rt::left(f_get_request_query_string(session), 255);
  const std::string address = rt::left(f_get_request_remote_addr(session), 30);
  platform::db::SideWork side(platform::db::sqlca(session));
  report(session, "início",
         side.write("INSERT INTO kvt (kvt_instance_id, kvt_dthr_ini, kvt_status, kvt_url, kvt_get_args, kvt_object, "
                    "kvt_method, kvt_msg_ini, kvt_process_id, kvt_usr_login, kvt_client_ip) "
                    "VALUES (?, ?, 'E', ?, ?, ?, ?, ?, ?, ?, ?)",
                    {rt::Value::long_(al_instance_id), rt::Value::datetime(*adthr_ini), rt::Value::string(as_url),
                     rt::Value::string(args), rt::Value::string(as_obj), rt::Value::string(as_method),
                     rt::Value::string(as_msg), rt::Value::long_(static_cast<std::int32_t>(::getpid())),
                     rt::Value::string(f_get_session_usr_login(session)), rt::Value::string(address)}));
}

void f_kvt_fim(rt::Session& session, std::int32_t& al_instance_id, std::optional<rt::DateTime>& adthr_ini,
               const std::string& as_msg) {
  if (!f_kvt_ligado(session)) return;
  if (!adthr_ini) return;  // no row was opened: none can match
  platform::db::SideWork side(platform::db::sqlca(session));
  report(session, "fim",
         side.write("UPDATE kvt SET kvt_dthr_fim = ?, kvt_msg_fim = ?, kvt_status = 'C' "
                    "WHERE kvt_instance_id = ? AND kvt_dthr_ini = ?",
                    {rt::Value::datetime(session.clock().now()), rt::Value::string(as_msg),
                     rt::Value::long_(al_instance_id), rt::Value::datetime(*adthr_ini)}));
}

}  // namespace quorin
