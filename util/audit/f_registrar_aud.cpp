// f_registrar_aud over db::SideWork. See f_registrar_aud.h.
//
// On SQLite a side row written while the caller's unit of work is open waits for the end of that
// unit, so a `pad` row this session created may not be readable yet: the session remembers the
// programs whose row it handed over, and reads them as created (every switch "S") meanwhile,
// instead of inserting the row a second time.
#include "util/audit/f_registrar_aud.h"

#include <set>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "platform/win/debug_output.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

constexpr const char* kSwitches =
    "SELECT pad_audit_incl, pad_audit_alt, pad_audit_excl FROM pad WHERE pad_num = ?";
constexpr const char* kNewProgram =
    "INSERT INTO pad (pad_num, pad_nome, pad_audit_incl, pad_audit_alt, pad_audit_excl, pad_usr_login, pad_dthr) "
    "VALUES (?, '?', 'S', 'S', 'S', ?, ?)";
constexpr const char* kRecord =
    "INSERT INTO aud (aud_serie, aud_num, aud_pad_num, aud_usr_login, aud_dthr, aud_tipo, aud_sqlsyntax, "
    "aud_dwsyntax, aud_dados) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, NULL)";

// Programs whose `pad` row this session handed to side work that has not run yet.
struct pending_programs {
  std::set<std::int32_t> created;
};

std::optional<std::string> text_of(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.to_string();
}

// A switch that prevents the record: one holding a value other than "S" (Null does not).
bool prevents(const std::optional<std::string>& sw) { return sw && *sw != "S"; }

[[noreturn]] void fail(rt::Session& session, const std::string& why) {
  throw f_create_runtime_error(session, std::string(audit_error_text) + "\n" + why);
}

}  // namespace

bool f_registrar_aud(rt::Session& session, std::int32_t p_npadnum, const std::string& p_stipo,
                     const std::string& p_ssyntax, const std::string& login) {
  const rt::DateTime now = f_server_datetime(session);
  db::Transaction& sqlca = db::sqlca(session);
  auto& pending = session.state<pending_programs>().created;

  // The switches of a program found nowhere stay empty: a first call records no I, A or D.
  std::optional<std::string> incl = "", alt = "", excl = "";
  db::Row row;
  sqlca.select_into(kSwitches, {rt::Value::long_(p_npadnum)}, row);
  if (sqlca.sqlcode == 0 && row.size() == 3) {
    pending.erase(p_npadnum);
    incl = text_of(row[0]);
    alt = text_of(row[1]);
    excl = text_of(row[2]);
  } else if (sqlca.sqlcode == 100 && pending.count(p_npadnum) != 0) {
    incl = alt = excl = "S";
  } else if (sqlca.sqlcode == 100) {
    db::SideWork side(sqlca);
    const auto r = side.write(kNewProgram, {rt::Value::long_(p_npadnum), rt::Value::string(login),
                                            rt::Value::datetime(now)});
    if (r.sqlcode != 0) fail(session, r.sqlerrtext);
    if (r.deferred) pending.insert(p_npadnum);
  } else {
    // Switches that cannot be read record nothing and stop nobody.
    platform::win::output_debug_string("f_registrar_aud " + std::to_string(p_npadnum) + ": " + sqlca.sqlerrtext);
    return true;
  }

  if (p_stipo == "I" && prevents(incl)) return true;
  if (p_stipo == "D" && prevents(excl)) return true;
  if (p_stipo == "A" && prevents(alt)) return true;

  const std::int32_t serie = now.date.year - 1900;
  const std::int32_t num = f_contador(session, "AUD", serie);
  db::SideWork side(sqlca);
  const auto r = side.write(kRecord, {rt::Value::long_(serie), rt::Value::long_(num), rt::Value::long_(p_npadnum),
                                      rt::Value::string(login), rt::Value::datetime(now),
                                      rt::Value::string(p_stipo), rt::Value::string(p_ssyntax)});
  if (r.sqlcode != 0) fail(session, r.sqlerrtext);
  return true;
}

}  // namespace quorin
