// u_nv_security_validator (u_nv_security_validator.h).
#include "users/u_nv_security_validator.h"

#include "base/u_nv_debugmessage.h"
#include "util/string_helpers.h"

namespace quorin {

void u_nv_security_validator::uof_sanitize_sql(std::string& p_sargument) const {
  for (std::size_t k = 0; k < sql_injection_array.size(); ++k) {
    const std::string& fragment = sql_injection_array[k];
    if (fragment.empty() || p_sargument.find(fragment) == std::string::npos) continue;
    p_sargument = f_replace(p_sargument, fragment, 1, "", true);
    u_nv_debugmessage().debugmessage("limpo ==> U_NV_SECURITY_VALIDATOR: fragmento " +
                                     std::to_string(k + 1) + " \"" + fragment + "\" removido");
  }
}

}  // namespace quorin
