// The user component: login, password policy and change, forced change, logout. See ucom_user.h.
#include "users/ucom_user/ucom_user.h"

#include "base/build_profile.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/library_list.h"
#include "base/machine_request_info.h"
#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "base/u_nv_appserver.h"
#include "base/u_nv_debugmessage.h"
#include "base/u_nv_ini.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "users/f_definir_empresa.h"
#include "users/password_hash.h"
#include "users/password_verify.h"
#include "users/u_nv_session.h"
#include "users/vl_cst_encryptor.h"
#include "util/audit/u_nv_evento.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

using T = ucom_user;

QUORIN_CLASS(ucom_user, uo_webgen) {
  c.property("i_usrcod", &T::i_usrcod);
  c.property("i_usrsenha", &T::i_usrsenha);
  c.property("i_usrgrupo", &T::i_usrgrupo);
  c.property("i_usrnome", &T::i_usrnome);
  c.property("i_usuario", &T::usuario, &T::set_usuario);
  c.property("i_isloged", &T::isloged, &T::set_isloged);
  c.property("i_bgr_webc", &T::i_bgr_webc);
  c.property("i_bloginbio", &T::bloginbio, &T::set_bloginbio);
  c.property("i_smotivologin", &T::i_smotivologin);
  c.function("debugend", &T::debugend, {});
  c.function("uof_get_usr_nome", &T::uof_get_usr_nome, {});
  c.function("uof_get_grupo", &T::uof_get_grupo, {});
  c.function("uof_logout", &T::uof_logout, {"p_slogin"});
  c.function("is_senha_valida", &T::is_senha_valida, {"as_senha", "as_error"});
  c.function("uof_alterarsenha", &T::uof_alterarsenha, {"p_snovasenha", "as_error"});
  c.function("uof_set_ip", &T::uof_set_ip, {"as_ip"});
  c.function("check_senha_anterior", &T::check_senha_anterior, {"as_login", "as_senha_nova", "as_error"});
  c.function("uof_reset_senha", &T::uof_reset_senha, {"as_login"});
  c.function("uof_set_login", &T::uof_set_login, {"p_slogin"});
  // Two forms of one name: callable by name from business code, never part of the interface.
  c.function("uof_login", &T::uof_login, {"p_slogin", "p_ssenha", "p_bloginbio"});
  c.function("uof_login", &T::uof_login2, {"p_slogin", "p_ssenha"});
}

namespace {

constexpr const char* processo = "Autenticacao de Usuario";
// The web application's administration library and its second general library.
constexpr const char* user_libraries = "kelvamo_adm.pbd,kelvamo_gen2.pbd";

std::optional<std::string> text_of(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.to_string();
}

std::optional<rt::DateTime> datetime_of(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  try {
    const rt::Value d = v.convert_to(rt::Kind::DateTime);
    if (!d.is_null()) return d.as_datetime();
  } catch (const rt::RuntimeError&) {
  }
  return std::nullopt;
}

std::string setting(rt::Session& s, const char* group, const char* key, const char* fallback) {
  return f_busca_dupla_ini(s, group, key, group, key, fallback);
}

bool has_char(const std::string& text, char from, char to) {
  for (char c : text)
    if (c >= from && c <= to) return true;
  return false;
}

}  // namespace

// The row of the user a login reads.
struct ucom_user::StoredUser {
  std::optional<std::string> senha;  // the legacy password, kept private
  std::optional<std::string> status;
  std::string senha_hash;
  std::optional<rt::DateTime> dt_alter_senha;
  std::optional<std::string> ind_senha_expira;
  std::optional<std::string> ind_valid;
  std::optional<rt::DateTime> dthr_valid;
};

void ucom_user::constructor() {
  uo_webgen::constructor();
  f_add_to_library_list(session(), user_libraries);
}

void ucom_user::evento(const std::string& usr_login, const std::string& registro) {
  u_nv_evento event(session());
  event.usr_login = usr_login;
  event.novo(processo, registro);
}

std::string ucom_user::uof_criptografar(const std::string& p_ssenha) {
  const auto form = f_busca_ini(session(), "QUORIN", "PWD_CRIPTO");
  if (!form) return p_ssenha;
  if (*form == "S") {
    vl_cst_encryptor cipher(session());
    cipher.of_set(p_ssenha, i_slogin);
    return cipher.of_getencrypted();
  }
  if (*form == "I" || *form == "C") return f_crip_senha(i_slogin, p_ssenha);
  return p_ssenha;
}

bool ucom_user::password_matches(const StoredUser& user) {
  // No password given, or none stored, never logs in: an account without a password is not an
  // open account.
  if (!i_senha || i_senha->empty()) return false;
  if (!user.senha_hash.empty()) return senha_confere(i_slogin, *i_senha, user.senha_hash);
  if (!user.senha || user.senha->empty()) return false;
  return *i_senha == *user.senha || uof_criptografar(*i_senha) == *user.senha ||
         f_crip_senha(i_slogin, *i_senha) == *user.senha;
}

std::int16_t ucom_user::uof_login(const std::string& p_slogin, const std::optional<std::string>& p_ssenha,
                                  bool p_bloginbio) {
  try {
    return login_steps(p_slogin, p_ssenha, p_bloginbio);
  } catch (const rt::RuntimeError& e) {
    f_debug(session(), std::string("Erro ") + e.what());
    return login_error;
  }
}

std::int16_t ucom_user::company_rule() {
  if (!build_profile(session()).company_selection) return 0;  // the builds for the older runtime
  u_nv_ini ini(session());
  std::string unit = ini.getstring("QUORIN", "UNIDADE", "999");
  std::optional<std::string> company = f_definir_empresa(session(), i_slogin);
  const bool applies = setting(session(), "QUORIN", "MULT_EMP", "N") == "S" &&
                       rt::lower(ini.getfilename()).find("webclientes") != std::string::npos && company;
  if (!applies) return 0;

  if (!unit.empty() && unit.front() == '*') unit.erase(0, 1);
  if (!company->empty() && company->front() == '*') company->erase(0, 1);

  auto& sqlca = db::sqlca(session());
  db::Row row;
  std::optional<std::string> unit_group;
  sqlca.select_into("SELECT gcc_cod_grupo FROM gcc WHERE gcc_cod = ?", {rt::Value::string(unit)}, row);
  if (sqlca.sqlcode == 0 && !row.empty()) unit_group = text_of(row[0]);

  std::optional<std::string> user_group;
  sqlca.select_into(
      "SELECT gcc.gcc_cod_grupo FROM gcc, usr WHERE usr.usr_login = ? AND gcc.gcc_str_cod = usr.usr_str_cod "
      "ORDER BY gcc.gcc_cod",
      {rt::Value::string(i_slogin)}, row);
  if (sqlca.sqlcode == 0 && !row.empty()) {
    user_group = text_of(row[0]);
  } else {
    // No company on the user's own sector: the parent sector's company stands for it.
    sqlca.select_into(
        "SELECT gcc.gcc_cod, gcc.gcc_cod_grupo FROM gcc, str, usr WHERE usr.usr_login = ? "
        "AND str.str_cod = usr.usr_str_cod AND gcc.gcc_str_cod = str.str_str_cod ORDER BY gcc.gcc_cod",
        {rt::Value::string(i_slogin)}, row);
    if (sqlca.sqlcode == 0 && row.size() >= 2) {
      company = text_of(row[0]);
      user_group = text_of(row[1]);
    }
  }

  if (company && unit == *company) return 0;
  if (unit_group && user_group && *unit_group == *user_group) return 0;
  evento(i_slogin, "Tentativa de login com usuário '" + i_slogin + "' que não possui permissão para acessar essa empresa.");
  uof_add_msg_dado_out(std::string("Usuário não tem permissão para acessar essa empresa."), std::string("msg"));
  return login_other_company;
}

std::int16_t ucom_user::login_steps(const std::string& p_slogin, const std::optional<std::string>& p_ssenha,
                                    bool p_bloginbio) {
  {
    std::string clean_error;
    u_nv_session(session())._clean(clean_error);
  }
  i_slogin = p_slogin;
  i_senha = p_ssenha;

  if (p_bloginbio) {
    const std::string bio = rt::trim(f_get_session_usr_biometria(session()));
    bloginbio_ = !bio.empty();
    if (bloginbio_) i_slogin = bio;
  }

  auto& sqlca = db::sqlca(session());
  db::Row row;
  sqlca.select_into(
      "SELECT usr_cod, usr_senha, usr_grp, usr_nome, usr_status, usr_senha_hash, usr_login_fail_count, "
      "usr_dt_alter_senha, usr_ind_senha_expira, usr_ind_valid, usr_dthr_valid FROM usr WHERE usr_login = ?",
      {rt::Value::string(i_slogin)}, row);
  if (sqlca.sqlcode == 100) {
    evento(u_nv_ini(session()).getstring("quorin", "SupportLogin", "BROMELIAX"),
           "Tentativa de login com usuário '" + i_slogin + "' não cadastrado");
    return login_unknown;
  }
  if (sqlca.sqlcode != 0 || row.size() < 11)
    throw rt::RuntimeError("Erro buscando informações do usuário '" + p_slogin + "'.\r\n" + sqlca.sqlerrtext);

  StoredUser user;
  i_usrcod = text_of(row[0]).value_or("");
  user.senha = text_of(row[1]);
  i_usrgrupo = text_of(row[2]).value_or("");
  i_usrnome = text_of(row[3]).value_or("");
  user.status = text_of(row[4]);
  user.senha_hash = text_of(row[5]).value_or("");
  user.dt_alter_senha = datetime_of(row[7]);
  user.ind_senha_expira = text_of(row[8]);
  user.ind_valid = text_of(row[9]);
  user.dthr_valid = datetime_of(row[10]);

  if (user.status == "I") {
    evento(i_slogin, "Tentativa de login com usuário '" + i_slogin + "' desativado");
    return login_inactive;
  }

  if (const std::int16_t refused = company_rule(); refused != 0) return refused;

  auto must_change = [&](const std::string& registro) {
    usuario_ = i_slogin;
    isloged_ = true;
    evento(i_slogin, registro);
    return login_change_password;
  };

  bool matched = bloginbio_;
  if (!bloginbio_) {
    matched = password_matches(user);
    if (matched) {
      const rt::DateTime now = f_server_datetime(session());
      const std::int32_t days = long_of_text(setting(session(), "QUORIN", "USR_EXP_PR", "999"));
      if (days != 999 && user.ind_senha_expira == "S" && user.dt_alter_senha) {
        const std::int64_t d =
            user.dt_alter_senha->date.add_days(days).day_number() - now.date.day_number();
        if (d <= 0) return must_change("Tentativa de login com usuário '" + i_slogin + "' com senha expirada.");
        if (d == 1)
          uof_add_msg_dado_out(std::string("Falta 1 dia para a expiração da sua senha."), std::string("msg"));
        else if (d <= 5)
          uof_add_msg_dado_out("Faltam " + std::to_string(d) + " dias para a expiração da sua senha.",
                               std::string("msg"));
      }
      if (user.ind_valid == "S" && user.dthr_valid && *user.dthr_valid <= now)
        return must_change("Tentativa de login com usuário '" + i_slogin + "' com senha expirada.");
      if (setting(session(), "QUORIN", "TROC_SENHA", "N") == "S") {
        sqlca.select_into("SELECT usr_primeiro_login FROM usr WHERE usr_login = ?", {rt::Value::string(i_slogin)},
                          row);
        if (sqlca.sqlcode == 0 && !row.empty() && rt::trim(text_of(row[0]).value_or("S")) == "S") {
          uof_add_msg_dado_out(std::string("Sua senha deve ser trocada."), std::string("msg"));
          return must_change("Sua senha deve ser trocada.");
        }
      }
    }
  }

  if (matched) {
    usuario_ = i_slogin;
    isloged_ = true;
    sqlca.execute("UPDATE usr SET usr_login_fail_count = 0 WHERE usr_login = ?", {rt::Value::string(i_slogin)});
    f_erro_sql(session(), std::string("Erro atualizando dados do usuário"));
    sqlca.commit();
    evento(i_slogin, "Usuário '" + i_slogin + "' logado com sucesso (" + i_sip + ") " + i_smotivologin);
    return login_ok;
  }

  // Counted by the database itself, so two failed logins at the same time both count.
  const std::int32_t max_login = long_of_text(setting(session(), "QUORIN", "MAX_LOGIN", "10000000"));
  sqlca.execute(
      "UPDATE usr SET usr_status = CASE WHEN COALESCE(usr_login_fail_count, 0) + 1 >= ? THEN 'I' ELSE usr_status END, "
      "usr_login_fail_count = COALESCE(usr_login_fail_count, 0) + 1 WHERE usr_login = ?",
      {rt::Value::long_(max_login), rt::Value::string(i_slogin)});
  f_erro_sql(session(), std::string("Erro atualizando dados do usuário"));
  sqlca.commit();
  evento(i_slogin, "Tentativa de login com usuário '" + i_slogin + "' com senha inválida");
  return login_wrong_password;
}

bool ucom_user::is_senha_valida(const std::optional<std::string>& as_senha, std::string& as_error) {
  if (!as_senha || rt::trim(*as_senha).empty()) {
    as_error = "A senha não foi preenchida";
    return false;
  }
  const std::int32_t minimum = long_of_text(f_busca_ini(session(), "WEB", "SEN_QTDMIN").value_or("0"));
  if (setting(session(), "WEB", "SENH_FORT", "N") != "S") return true;
  auto on = [&](const char* key) { return setting(session(), "WEB", key, "N") == "S"; };
  const std::string& text = *as_senha;
  if (rt::len(text) < minimum) {
    as_error = "A senha deve conter no mínimo " + std::to_string(minimum) + "caracteres.";
    return false;
  }
  if (on("SEN_NUMERI") && !has_char(text, '0', '9')) {
    as_error = "A senha deve conter pelo menos 1 caracter não alfabético.";
    return false;
  }
  if (on("SEN_LOWER") && !has_char(text, 'a', 'z')) {
    as_error = "A senha deve conter pelo menos 1 caracter alfabético minísculo.";
    return false;
  }
  if (on("SEN_ALFAB") && !has_char(rt::upper(text), 'A', 'Z')) {
    as_error = "A senha deve conter pelo menos 1 caracter alfabético.";
    return false;
  }
  if (on("SEN_UPPER") && !has_char(text, 'A', 'Z')) {
    as_error = "A senha deve conter pelo menos 1 caracter alfabético maiúsculo.";
    return false;
  }
  if (on("SEN_ESPEC")) {
    bool special = false;
    for (char c : text)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) special = true;
    if (!special) {
      as_error = "A senha deve conter pelo menos 1 caracter especial.";
      return false;
    }
  }
  return true;
}

void ucom_user::alterarsenha_falhou(const std::string& as_error) {
  evento(usuario_, "Tentativa de alteração de login do usuário '" + usuario_ + "' sem sucesso. " + as_error);
}

bool ucom_user::uof_alterarsenha(const std::optional<std::string>& p_snovasenha, std::string& as_error) {
  if (!isloged_ || usuario_.empty()) return false;
  if (!is_senha_valida(p_snovasenha, as_error)) {
    alterarsenha_falhou(as_error);
    return false;
  }
  const std::string& nova = *p_snovasenha;

  auto& sqlca = db::sqlca(session());
  db::Row row;
  sqlca.select_into("SELECT usr_senha_hash, usr_senha, usr_ultima_senha FROM usr WHERE usr_login = ?",
                    {rt::Value::string(usuario_)}, row);
  std::string error;
  f_erro_sql_ex(session(), std::string("Erro buscando informações do usuário"), error);
  if (sqlca.sqlcode == 100 || row.size() < 3) {
    as_error = "Usuário '" + usuario_ + "' não cadastrado.";
    alterarsenha_falhou(as_error);
    return false;
  }
  const std::string current_hash = text_of(row[0]).value_or("");
  const std::optional<std::string> current_legacy = text_of(row[1]);
  const std::string previous_hash = text_of(row[2]).value_or("");

  const std::string digest = f_gerar_senha_hash_nova(session(), usuario_, nova);
  // The previous password: the stored digest compared as it stands, and also checked by its own
  // form, so a salted or differently hashed previous digest is recognised too.
  if (check_senha_anterior(usuario_, digest, as_error) ||
      (!previous_hash.empty() && senha_confere(usuario_, nova, previous_hash))) {
    as_error = "A senha deve ser diferente da anterior.";
    alterarsenha_falhou(as_error);
    return false;
  }
  const bool is_current = !current_hash.empty() ? senha_confere(usuario_, nova, current_hash)
                                                : (current_legacy && !current_legacy->empty() &&
                                                   (nova == *current_legacy || f_crip_senha(usuario_, nova) == *current_legacy));
  if (is_current) {
    as_error = "A nova senha deve ser diferente da senha atual.";
    alterarsenha_falhou(as_error);
    return false;
  }

  const rt::DateTime now = f_server_datetime(session());
  sqlca.execute(
      "UPDATE usr SET usr_ultima_senha = usr_senha_hash, usr_senha_hash = ?, usr_senha = '', "
      "usr_dt_alter_senha = ?, usr_primeiro_login = 'N' WHERE usr_login = ?",
      {rt::Value::string(digest), rt::Value::datetime(now), rt::Value::string(usuario_)});
  f_erro_sql_ex(session(), std::string("Erro atualizando senha do usuário"), error);

  sqlca.select_into("SELECT usr_ind_valid, usr_dthr_valid FROM usr WHERE usr_login = ?",
                    {rt::Value::string(usuario_)}, row);
  f_erro_sql_ex(session(), std::string("Erro atualizando dados do usuário"), error);
  if (sqlca.sqlcode == 0 && row.size() >= 2 && text_of(row[0]) == "S") {
    const auto valid_until = datetime_of(row[1]);
    if (valid_until && *valid_until <= now) {
      sqlca.execute("UPDATE usr SET usr_ind_valid = 'N', usr_dthr_valid = NULL WHERE usr_login = ?",
                    {rt::Value::string(usuario_)});
      f_erro_sql_ex(session(), std::string("Erro atualizando dados do usuário"), error);
    }
  }
  sqlca.commit();
  evento(usuario_, "Tentativa de alteração de login do usuário '" + usuario_ + "' com sucesso.");
  return true;
}

bool ucom_user::check_senha_anterior(const std::string& as_login, const std::string& as_senha_nova,
                                     std::string& as_error) {
  auto& sqlca = db::sqlca(session());
  db::Row row;
  sqlca.select_into("SELECT usr_ultima_senha FROM usr WHERE usr_login = ?", {rt::Value::string(as_login)}, row);
  if (sqlca.sqlcode != 0 || row.empty()) return false;
  const auto previous = text_of(row[0]);
  if (previous && !previous->empty() && *previous == as_senha_nova) {
    as_error = "A senha deve ser diferente da anterior.";
    return true;
  }
  return false;
}

bool ucom_user::uof_reset_senha(const std::string& as_login) {
  auto& sqlca = db::sqlca(session());
  sqlca.execute("UPDATE usr SET usr_primeiro_login = 'S' WHERE usr_login = ?", {rt::Value::string(as_login)});
  f_erro_sql(session(), std::string("Erro ao solicitar troca de senha do usuário."));
  // A login no row has is not reported as flagged.
  if (sqlca.sqlnrows == 0) return false;
  sqlca.commit();
  evento(as_login, "Solicitação de troca de senha para o usuário '" + as_login + "' feita pelo usuário '" +
                       f_get_login(session()) + "'.");
  return true;
}

std::int16_t ucom_user::uof_logout(const std::string& p_slogin) {
  if (!u_nv_appserver().getrequestobject())
    throw rt::RuntimeError("uof_logout: não há objeto Request do ASP.");
  const std::string address = f_get_server_name(session()).value_or("");
  auto& sqlca = db::sqlca(session());
  sqlca.execute("DELETE FROM gr_wse WHERE gr_wse_server_addr = ? AND gr_wse_usr_login = ?",
                {rt::Value::string(address), rt::Value::string(p_slogin)});
  if (uof_erro_sql(std::string("Erro desregistrando usuário."))) return -1;
  sqlca.commit();
  return 0;
}

}  // namespace quorin
