// f_acess_control_sem_msg and its helpers (f_acess_control_sem_msg.h).
#include "users/f_acess_control_sem_msg.h"

#include "base/request_context.h"
#include "base/u_nv_ini.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/decimal.h"
#include "platform/win/debug_output.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

// One lookup's outcome. `failed` covers a database error and a single-row read that found
// several rows.
struct Lookup {
  bool failed = false;
  bool found = false;
  db::Row row;
};

class RightsReader {
 public:
  RightsReader(rt::Session& session, const std::string& fnccod)
      : sqlca_(db::sqlca(session)), fnccod_(fnccod) {}

  Lookup one_row(const char* step, std::string_view sql, const db::Params& params) {
    Lookup out;
    sqlca_.select_into(sql, params, out.row);
    if (sqlca_.sqlcode == 100) return out;
    if (sqlca_.sqlcode != 0 || out.row.empty()) {
      out.failed = true;
      // The code and the step, never the login: the line says what could not be read.
      platform::win::output_debug_string(
          "f_acess_control_sem_msg(" + fnccod_ + "): a consulta " + step + " falhou: " +
          (sqlca_.sqlcode != 0 ? sqlca_.sqlerrtext : std::string("nenhuma coluna lida")));
      return out;
    }
    out.found = true;
    return out;
  }

  // COUNT(*) of a query: nullopt when it failed.
  std::optional<std::int64_t> count(const char* step, std::string_view sql,
                                    const db::Params& params) {
    Lookup l = one_row(step, sql, params);
    if (l.failed || !l.found || l.row.front().is_null()) {
      if (!l.failed)
        platform::win::output_debug_string("f_acess_control_sem_msg(" + fnccod_ + "): a consulta " +
                                           step + " não deu contagem");
      return std::nullopt;
    }
    try {
      return l.row.front().to_int64();
    } catch (const rt::RuntimeError&) {
      return std::nullopt;
    }
  }

 private:
  db::Transaction& sqlca_;
  const std::string& fnccod_;
};

std::optional<std::string> text_of(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.to_string();
}

}  // namespace

bool privileged_login(rt::Session& session, const std::string& p_usrlogin) {
  if (p_usrlogin.empty()) return false;
  u_nv_ini ini(session);
  return p_usrlogin == ini.getstring("quorin", "SupportLogin", "BROMELIAX") ||
         p_usrlogin == ini.getstring("quorin", "PartnerLogin", "BRAXIL");
}

bool nivel_atende(const std::optional<std::string>& usr_nivel,
                  const std::optional<std::string>& acs_nivel) {
  if (!usr_nivel || !acs_nivel) return false;
  const auto user = rt::Decimal::parse(*usr_nivel);
  const auto minimum = rt::Decimal::parse(*acs_nivel);
  if (user && minimum) return *user >= *minimum;
  return *usr_nivel >= *acs_nivel;
}

bool f_acess_control_sem_msg(rt::Session& session, const std::string& p_usrlogin,
                             const std::string& p_fnccod) {
  if (privileged_login(session, p_usrlogin)) return true;

  RightsReader reader(session, p_fnccod);
  const rt::Value code = rt::Value::string(p_fnccod);

  // The user as stored: its spelling of the login, its group and level. Unknown users keep the
  // given login with an empty group and level.
  std::string login = p_usrlogin;
  std::optional<std::string> usr_grp = std::string();
  std::optional<std::string> usr_nivel = std::string();
  {
    Lookup user = reader.one_row("do usuário",
                                 "SELECT usr_login, usr_grp, usr_nivel FROM usr WHERE usr_login = ?",
                                 {rt::Value::string(p_usrlogin)});
    if (user.failed) return false;
    if (user.found && user.row.size() >= 3) {
      if (!user.row[0].is_null()) login = user.row[0].to_string();
      usr_grp = text_of(user.row[1]);
      usr_nivel = text_of(user.row[2]);
    }
  }

  // Restricted: some group right or some per-user decision names the function.
  const auto group_rights =
      reader.count("dos direitos de grupo", "SELECT COUNT(*) FROM acs WHERE acs_fnc_cod = ?", {code});
  if (!group_rights) return false;
  bool restricted = *group_rights > 0;
  if (!restricted) {
    const auto user_rights = reader.count("dos direitos por usuário",
                                          "SELECT COUNT(*) FROM uaf WHERE uaf_fnc_cod = ?", {code});
    if (!user_rights) return false;
    restricted = *user_rights > 0;
  }

  if (!restricted) {
    Lookup function = reader.one_row("da função", "SELECT fnc_bloq FROM fnc WHERE fnc_cod = ?", {code});
    if (function.failed) return false;
    return !(function.found && text_of(function.row.front()) == "S");
  }

  // The group of the ASP session (or of the worker's run context) wins over the stored one.
  std::string group = f_get_usr_grp(session).value_or("");
  if (group.empty()) group = usr_grp.value_or("");

  Lookup right = reader.one_row(
      "do direito do grupo",
      "SELECT acs.acs_nivel FROM acs, grp WHERE acs.acs_fnc_cod = ? AND acs.acs_grp_cod = ? "
      "AND grp.grp_cod = acs.acs_grp_cod AND grp.grp_del_logica = 'N'",
      {code, rt::Value::string(group)});
  if (right.failed) return false;

  // A per-user decision of the kind given ('S' grant, 'N' denial); nullopt when it failed.
  auto decision = [&](const char* kind) -> std::optional<bool> {
    const auto n = reader.count(
        "da decisão por usuário",
        "SELECT COUNT(*) FROM uaf WHERE uaf_fnc_cod = ? AND uaf_usr_login = ? AND uaf_ind_acesso = ?",
        {code, rt::Value::string(login), rt::Value::string(kind)});
    if (!n) return std::nullopt;
    return *n > 0;
  };

  if (right.found && nivel_atende(usr_nivel, text_of(right.row.front()))) {
    const auto denied = decision("N");
    return denied && !*denied;
  }
  const auto granted = decision("S");
  return granted && *granted;
}

}  // namespace quorin
