// u_nv_app: the run context of runs without an ASP request (the outside worker program, the
// web-service host): application word, logins, exchange-file path, web host and root, web session
// number, ASP session id, user group, custom mode. The values are one copy per runtime session,
// shared by every instance made in it; making and dropping instances leaves them as they are.
// Not the ASP request's context (u_nv_appserver) nor the readers that choose between the two
// (request_context.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The session-wide values behind every u_nv_app of a session.
struct u_nv_app_values {
  std::string s_sapplicationname = "tellavo";
  std::string s_slogin;
  std::string s_susilogin;
  std::string s_sfileasync;
  std::string s_swwwhost;
  std::string s_swwwroot_url;
  std::int32_t s_ngrsesid = 0;
  std::string s_saspsessionid;
  std::string s_susrgrpcod;
  std::string s_scustommode = "N";
};

class u_nv_app {
 public:
  explicit u_nv_app(platform::rt::Session& session);

  // Getters give the stored value; setters store the argument unchanged.
  const std::string& uof_get_app() const { return v_.s_sapplicationname; }
  void uof_set_app(const std::string& as_app) { v_.s_sapplicationname = as_app; }
  const std::string& uof_get_login() const { return v_.s_slogin; }
  void uof_set_login(const std::string& as_login) { v_.s_slogin = as_login; }
  const std::string& uof_get_usi_login() const { return v_.s_susilogin; }
  void uof_set_usi_login(const std::string& as_usilogin) { v_.s_susilogin = as_usilogin; }
  const std::string& uof_get_file_async() const { return v_.s_sfileasync; }
  void uof_set_file_async(const std::string& as_file_async) { v_.s_sfileasync = as_file_async; }
  const std::string& uof_get_www_host() const { return v_.s_swwwhost; }
  void uof_set_www_host(const std::string& a_swwwhost) { v_.s_swwwhost = a_swwwhost; }
  const std::string& uof_get_www_root() const { return v_.s_swwwroot_url; }
  void uof_set_www_root(const std::string& a_swwwroot_url) { v_.s_swwwroot_url = a_swwwroot_url; }
  std::int32_t uof_get_sessao() const { return v_.s_ngrsesid; }
  void uof_set_sessao(std::int32_t an_sessao) { v_.s_ngrsesid = an_sessao; }
  const std::string& uof_get_asp_session_id() const { return v_.s_saspsessionid; }
  void uof_set_asp_session_id(const std::string& as_asp_session_id) {
    v_.s_saspsessionid = as_asp_session_id;
  }
  const std::string& uof_get_usr_grp_cod() const { return v_.s_susrgrpcod; }
  void uof_set_usr_grp_cod(const std::string& as_grp_cod) { v_.s_susrgrpcod = as_grp_cod; }
  const std::string& uof_get_custom_mode() const { return v_.s_scustommode; }
  void uof_set_custom_mode(const std::string& as_custom_mode) {
    v_.s_scustommode = as_custom_mode;
  }

  // Web-service mode: the login becomes the support login (setting SupportLogin of section
  // "quorin" of the settings files, default "BROMELIAX") and the application word "webservice".
  void uof_set_is_web_service();
  // The stored application word is exactly "webservice" (letter case counts).
  bool uof_get_is_webservice() const { return v_.s_sapplicationname == "webservice"; }

 private:
  platform::rt::Session& session_;
  u_nv_app_values& v_;
};

}  // namespace quorin
