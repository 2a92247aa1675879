// u_nv_app: the session-wide run context.
#include "base/u_nv_app.h"

namespace quorin {

u_nv_app::u_nv_app(platform::rt::Session& session)
    : session_(session), v_(session.state<u_nv_app_values>()) {}

}  // namespace quorin
