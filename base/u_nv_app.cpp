// u_nv_app: the session-wide run context.
#include "base/u_nv_app.h"

#include "base/u_nv_ini.h"

namespace quorin {

u_nv_app::u_nv_app(platform::rt::Session& session)
    : session_(session), v_(session.state<u_nv_app_values>()) {}

void u_nv_app::uof_set_is_web_service() {
  v_.s_slogin = u_nv_ini(session_).getstring("quorin", "SupportLogin", "BROMELIAX");
  v_.s_sapplicationname = "webservice";
}

}  // namespace quorin
