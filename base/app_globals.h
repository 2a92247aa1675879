// The run modes and application globals of the component library: which program runs the code
// (the COM library or the outside worker program), which web application it serves, the
// customer and version switches, the version texts of the web application's settings file, and
// the application object with its globals and its empty main window. Every test is evaluated
// anew on each call; none raises an error or writes a message: a missing session, setting or
// file gives the default. Not the request readers (request_context.h) nor the settings files
// (u_nv_ini.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/transaction.h"
#include "platform/runtime/session.h"

namespace quorin {

// The application name of the outside worker program of asynchronous invocation.
inline constexpr std::string_view worker_application_name = "invoke_function";
// The application name of the component library.
inline constexpr std::string_view library_application_name = "kelvamo_pb";

// The settings files of the two web applications, under the drive root.
inline constexpr std::string_view portal_settings_file = "\\inetpub\\wwwroot\\orvex\\Orvex.ini";
inline constexpr std::string_view web_settings_file = "\\inetpub\\wwwroot\\tellavo\\Tellavo.ini";

// The running application is the outside worker program (its name exactly "invoke_function").
bool f_is_assync(platform::rt::Session& session);
// The laboratory-report portal runs: in worker mode u_nv_app's application word is exactly
// "orvex"; otherwise the ASP session value "APP_NAME", lower-cased, is "orvex" (false without a
// session).
bool f_is_orvex(platform::rt::Session& session);
// The customer switch WEB/NERABO (f_busca_dupla_ini, default "N") is exactly "S".
bool f_is_nerabo(platform::rt::Session& session);
// The setting TISS/OLD_MODE (default "N"), upper-cased, is anything but "N", the empty value
// included.
bool f_is_oldtiss_mode(platform::rt::Session& session);
// The custom mode is exactly "S": u_nv_app's in worker mode, else the session value "modo_custom".
bool f_is_modo_custom(platform::rt::Session& session);
// Always true: the code runs as the web component.
bool f_is_web(platform::rt::Session& session);
// "Orvex" for the portal, else "Tellavo".
std::string f_get_app_name(platform::rt::Session& session);
// The settings file of the web application that runs (portal or web edition).
std::string f_get_web_settings_file(platform::rt::Session& session);
// Key Build of section Version of the web application's settings file, "?" when missing.
std::string f_get_versao(platform::rt::Session& session);
// Number (default "?"), a point, Build (default "?") of the same section.
std::string f_get_versao_completa(platform::rt::Session& session);
// The fixed identity text of this component build (a GUID without braces, upper-case). The
// utility component carries a copy and reports whether the two agree: change both together.
std::string f_versao_com_plus();
inline constexpr std::string_view versao_com_plus = "ADEA29F0-3725-4878-B8E5-C3C7ABBCDE4B";

// The main window: no controls; the components never open one.
class w_principal {
 public:
  bool wf_is_remoto() const { return true; }
  std::string wf_get_empresa_cod() const { return ""; }
};

// The application object of the component library and the globals it declares, one per runtime
// session (session.state<kelvamo_pb>()). Made with the session's sqlca; its dynamic-SQL areas
// are the session's own.
class kelvamo_pb {
 public:
  static constexpr std::string_view appname = library_application_name;

  explicit kelvamo_pb(platform::rt::Session& session);

  platform::db::Transaction& sqlca;
  platform::db::Descriptor sqlda;
  platform::db::DynamicStatement sqlsa;
  std::shared_ptr<w_principal> g_mdiname;  // read by the printing code; holds no window
  std::string g_versao;                   // read by the PDF retry log; nothing assigns it
};

}  // namespace quorin
