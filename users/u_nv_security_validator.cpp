// u_nv_security_validator (u_nv_security_validator.h).
#include "users/u_nv_security_validator.h"

#include "base/u_nv_debugmessage.h"
#include "util/string_helpers.h"

namespace quorin {

void u_nv_security_validator::uof_sanitize_sql(std::string& p_sargument) const {
  for (std::size_t i = 0; i < sql_injection_array.size(); ++i) {
    const std::string& fragment = sql_injection_array[i];
    if (fragment.empty() || p_sargument.find(fragment) == std::string::npos) continue;
    p_sargument = f_replace(p_sargument, fragment, 1, "", true);
    // The line says what was removed; the cleaned value may be a password or personal data.
    u_nv_debugmessage().debugmessage("limpo ==> U_NV_SECURITY_VALIDATOR: fragmento " +
                                     std::to_string(i + 1) + " \"" + fragment + "\" removido");
  }
}

}  // namespace quorin
