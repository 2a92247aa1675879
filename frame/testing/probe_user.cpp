// The probe over the user component. See probe_user.h.
#include "frame/testing/probe_user.h"

namespace quorin::probe {

namespace rt = platform::rt;

QUORIN_CLASS(probe_user, ucom_user) { c.function("of_login", &probe_user::of_login, {"as_login", "as_senha", "ab_bio"}); }

std::int16_t probe_user::of_login(const std::string& as_login, const std::string& as_senha, bool ab_bio) {
  const rt::Value result =
      ab_bio ? invoke("uof_login", {rt::Value::string(as_login), rt::Value::string(as_senha), rt::Value::boolean(true)})
             : invoke("uof_login", {rt::Value::string(as_login), rt::Value::string(as_senha)});
  return static_cast<std::int16_t>(result.to_int64());
}

}  // namespace quorin::probe
