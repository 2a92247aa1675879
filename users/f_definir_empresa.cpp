// The company of a user for the login's company rule. See f_definir_empresa.h.
#include "users/f_definir_empresa.h"

#include "base/settings_lookup.h"
#include "base/request_context.h"
#include "base/u_nv_ini.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"
#include "users/f_acess_control_sem_msg.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

// One single-row read: found (with the row), not found, or failed.
struct Read {
  bool found = false;
  bool failed = false;
  db::Row row;
};

Read read_one(db::Transaction& sqlca, std::string_view sql, const db::Params& params) {
  Read r;
  sqlca.select_into(sql, params, r.row);
  if (sqlca.sqlcode == 0 && !r.row.empty()) r.found = true;
  else if (sqlca.sqlcode != 100) r.failed = true;
  return r;
}

std::optional<std::string> text_of(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.to_string();
}

// The user may use several companies: the right "ME_ACESS" is granted, the login is not the
// support login, and the right is really configured (some group holds it). The access check
// lets everybody use a function nobody holds, so without that last test every user would count.
bool several_companies(rt::Session& session, db::Transaction& sqlca, const std::string& login) {
  if (!f_acess_control_sem_msg(session, login, "ME_ACESS")) return false;
  if (login == u_nv_ini(session).getstring("quorin", "SupportLogin", "BROMELIAX")) return false;
  Read n = read_one(sqlca, "SELECT COUNT(*) FROM acs WHERE acs_fnc_cod = 'ME_ACESS'", {});
  return n.found && !n.row[0].is_null() && n.row[0].to_int64() > 0;
}

}  // namespace

std::optional<std::string> f_definir_empresa(rt::Session& session, const std::string& login) {
  auto& sqlca = db::sqlca(session);
  u_nv_ini ini(session);
  std::optional<std::string> company;

  const bool client_file = rt::lower(ini.getfilename()).find("webclientes") != std::string::npos;
  if (client_file && !several_companies(session, sqlca, login)) {
    std::string unit = ini.getstring("QUORIN", "UNIDADE", "999");
    Read cfg = read_one(sqlca, "SELECT cfg_matriz FROM cfg", {});
    const std::optional<std::string> head_office = cfg.found ? text_of(cfg.row[0]) : std::nullopt;
    bool unit_is_head_office = false;
    if (unit == "999") {
      unit = head_office.value_or("999");
      unit_is_head_office = true;
    }

    std::string sector;
    Read user = read_one(sqlca, "SELECT usr_str_cod FROM usr WHERE usr_login = ?", {rt::Value::string(login)});
    if (user.found) sector = text_of(user.row[0]).value_or("999");

    // The top of the user's branch, at most ten levels up (a loop in the tree stops there too).
    for (int level = 0; level < 10; ++level) {
      Read parent = read_one(sqlca, "SELECT str_str_cod FROM str WHERE str_cod = ?", {rt::Value::string(sector)});
      if (!parent.found || parent.row[0].is_null()) break;
      sector = parent.row[0].to_string();
    }

    // A link to the unit itself or to a direct child of it makes the unit the user's sector. A
    // lookup that fails gives no link: a read error must not let a user into a company.
    if (unit != sector) {
      Read link = read_one(sqlca,
                           "SELECT COUNT(*) FROM stu, str WHERE stu.stu_usr_login = ? AND str.str_cod = stu.stu_str_cod "
                           "AND (str.str_cod = ? OR str.str_str_cod = ?)",
                           {rt::Value::string(login), rt::Value::string(unit), rt::Value::string(unit)});
      if (link.found && !link.row[0].is_null() && link.row[0].to_int64() > 0) sector = unit;
    }

    Read gcc = read_one(sqlca, "SELECT gcc_cod FROM gcc WHERE gcc_str_cod = ? ORDER BY gcc_cod",
                        {rt::Value::string(sector)});
    company = gcc.found ? text_of(gcc.row[0]).value_or("!!!") : std::string("!!!");
    if (unit_is_head_office || (head_office && *head_office == sector)) company = "*" + *company;
  }

  if (f_busca_dupla_ini(session, "QUORIN", "MULT_EMP_S", "QUORIN", "MULT_EMP_S", "S") == "S") {
    const auto session_sector = f_get_session_value(session, "usr_str_cod");
    if (session_sector && !session_sector->empty()) {
      // The company of the session sector's parent.
      Read gcc = read_one(sqlca,
                          "SELECT gcc.gcc_cod FROM gcc, str WHERE str.str_cod = ? AND gcc.gcc_str_cod = str.str_str_cod "
                          "ORDER BY gcc.gcc_cod",
                          {rt::Value::string(*session_sector)});
      if (gcc.found) {
        company = text_of(gcc.row[0]);
        if (company && company->empty()) company.reset();
      }
    }
  }
  return company;
}

}  // namespace quorin
