// ucom_user: the component through which the web application logs its users in and out and
// manages their passwords. The login (uof_login, for business code only) checks a login and
// password, or a biometric login, against the table `usr` under the status, company, expiry,
// validity-date and forced-change rules, counts failed attempts in the database and writes an
// event for every outcome; the members judge a candidate password against the policy, change the
// password of the user the login established, flag a user for a forced change and remove a
// user's web-server registration. Not the web-session register (users/u_nv_session.h) nor the
// digests (users/password_hash.h, users/password_verify.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "component/uo_webgen.h"

namespace quorin {

class ucom_user : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_user)

 public:
  // Results of uof_login.
  static constexpr std::int16_t login_ok = 0;
  static constexpr std::int16_t login_unknown = -1;
  static constexpr std::int16_t login_inactive = -2;
  static constexpr std::int16_t login_wrong_password = -3;
  static constexpr std::int16_t login_change_password = -6;
  static constexpr std::int16_t login_other_company = -7;
  // A runtime error interrupted the login (the text went to the debug output).
  static constexpr std::int16_t login_error = -9;

  std::string i_usrcod;
  std::string i_usrsenha;  // legacy property; never holds the stored password
  std::string i_usrgrupo;
  std::string i_usrnome;
  bool i_bgr_webc = false;
  std::string i_smotivologin;

  // Who the login established. A page reads them; a put that would change them is refused
  // (the same value is accepted), so a page cannot aim the password change at another user.
  std::string usuario() const { return usuario_; }
  bool set_usuario(const std::string& value) { return value == usuario_; }
  bool isloged() const { return isloged_; }
  bool set_isloged(bool value) { return value == isloged_; }
  bool bloginbio() const { return bloginbio_; }
  bool set_bloginbio(bool value) { return value == bloginbio_; }

  void constructor() override;

  void debugend() {}
  std::string uof_get_usr_nome() { return i_usrnome; }
  std::string uof_get_grupo() { return i_usrgrupo; }
  std::int16_t uof_logout(const std::string& p_slogin);
  bool is_senha_valida(const std::optional<std::string>& as_senha, std::string& as_error);
  bool uof_alterarsenha(const std::optional<std::string>& p_snovasenha, std::string& as_error);
  void uof_set_ip(const std::string& as_ip) { i_sip = as_ip; }
  bool check_senha_anterior(const std::string& as_login, const std::string& as_senha_nova, std::string& as_error);
  bool uof_reset_senha(const std::string& as_login);
  void uof_set_login(const std::string& p_slogin) { i_slogin = p_slogin; }

  // The login, for code of the same runtime session (no automation member): 0, or one of the
  // negative results above.
  std::int16_t uof_login(const std::string& p_slogin, const std::optional<std::string>& p_ssenha, bool p_bloginbio);
  std::int16_t uof_login2(const std::string& p_slogin, const std::optional<std::string>& p_ssenha) {
    return uof_login(p_slogin, p_ssenha, false);
  }

 private:
  struct StoredUser;
  std::int16_t login_steps(const std::string& p_slogin, const std::optional<std::string>& p_ssenha, bool p_bloginbio);
  // -7 when the company rule applies and refuses this unit; 0 otherwise.
  std::int16_t company_rule();
  // Whether the password given to the login matches what the row stores.
  bool password_matches(const StoredUser& user);
  // The password in the legacy form PWD_CRIPTO selects.
  std::string uof_criptografar(const std::string& p_ssenha);
  // One event of the authentication process for `usr_login`.
  void evento(const std::string& usr_login, const std::string& registro);
  void alterarsenha_falhou(const std::string& as_error);

  std::optional<std::string> i_senha = std::string();
  std::string i_slogin;
  std::string i_sip;
  std::string usuario_;     // i_usuario
  bool isloged_ = false;    // i_isloged
  bool bloginbio_ = false;  // i_bloginbio
};

}  // namespace quorin
