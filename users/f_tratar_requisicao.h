// f_tratar_requisicao: the request filter. A request value that holds any of the texts listed in
// the web application's settings file (section FiltroRequisicao, key filtro, comma-separated) is
// refused. Not the SQL cleaning (u_nv_security_validator.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/session.h"

namespace quorin {

// The filter list of the running web application's settings file (f_get_web_settings_file),
// split at every comma, items exactly as written; empty items are dropped (an empty text is in
// every value and would refuse them all). A file or key that cannot be read gives no items.
std::vector<std::string> f_filtro_requisicao(platform::rt::Session& session);

// False when the value, upper-cased, contains one of the items. A null value, or an empty list,
// always passes. The settings file is read on every call, so a changed list holds at once.
bool f_tratar_requisicao(platform::rt::Session& session, const std::optional<std::string>& ps_requisicao);

// The same check against a list already read.
bool f_tratar_requisicao(const std::vector<std::string>& filter, std::string_view ps_requisicao);

}  // namespace quorin
