// Run modes, version texts and the application object.
#include "base/app_globals.h"

#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/settings_lookup.h"
#include "base/u_nv_app.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"
#include "platform/win/profile.h"

namespace quorin {

namespace rt = platform::rt;

bool f_is_assync(rt::Session& session) {
  return session.application_name() == worker_application_name;
}

bool f_is_orvex(rt::Session& session) {
  if (f_is_assync(session)) return u_nv_app(session).uof_get_app() == "orvex";
  std::optional<std::string> app = f_get_session_value(session, "APP_NAME");
  return app && rt::lower(*app) == "orvex";
}

bool f_is_nerabo(rt::Session& session) {
  return f_busca_dupla_ini(session, "WEB", "NERABO", "WEB", "NERABO", "N") == "S";
}

bool f_is_oldtiss_mode(rt::Session& session) {
  return rt::upper(f_busca_dupla_ini(session, "TISS", "OLD_MODE", "TISS", "OLD_MODE", "N")) != "N";
}

bool f_is_modo_custom(rt::Session& session) {
  if (f_is_assync(session)) return u_nv_app(session).uof_get_custom_mode() == "S";
  return f_get_session_value(session, "modo_custom") == std::optional<std::string>("S");
}

bool f_is_web(rt::Session&) { return true; }

std::string f_get_app_name(rt::Session& session) { return f_is_orvex(session) ? "Orvex" : "Tellavo"; }

std::string f_get_web_settings_file(rt::Session& session) {
  return std::string(f_is_orvex(session) ? portal_settings_file : web_settings_file);
}

std::string f_get_versao(rt::Session& session) {
  return platform::win::profile_string(session_drive(session), f_get_web_settings_file(session),
                                       "Version", "Build", "?");
}

std::string f_get_versao_completa(rt::Session& session) {
  const std::string file = f_get_web_settings_file(session);
  const auto& drive = session_drive(session);
  return platform::win::profile_string(drive, file, "Version", "Number", "?") + "." +
         platform::win::profile_string(drive, file, "Version", "Build", "?");
}

std::string f_versao_com_plus() { return std::string(versao_com_plus); }

kelvamo_pb::kelvamo_pb(rt::Session& session) : sqlca(platform::db::sqlca(session)) {}

}  // namespace quorin
