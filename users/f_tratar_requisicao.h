// f_tratar_requisicao: the request filter. A request value that holds any of the texts listed in
// the running web application's settings file (section FiltroRequisicao, key filtro, a
// comma-separated list) is refused; the parameter bag asks it for every value it hands out. Not
// the SQL fragment cleaning (u_nv_security_validator.h) and not a replacement for escaping or
// binding where the value is used.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/session.h"

namespace quorin {

// The filter list of the web application's settings file (f_get_web_settings_file: the portal's
// or the web edition's; no client file, no settings table), cut at every comma, items exactly as
// written (blanks and letter case kept). Empty items (two commas in a row, a comma at either
// end) are dropped: the empty text is in every value and would refuse them all. A file or key
// that cannot be read gives no items. Read afresh on every call.
std::vector<std::string> f_filtro_requisicao(platform::rt::Session& session);

// False when the value, upper-cased (by characters), contains one of the items; items are not
// upper-cased, so an item with a lower-case letter never matches. A null value always passes,
// and so does every value when the list is empty. Nothing is written anywhere.
bool f_tratar_requisicao(platform::rt::Session& session,
                         const std::optional<std::string>& ps_requisicao);

// The same check against a list already read.
bool f_tratar_requisicao(const std::vector<std::string>& filter, std::string_view ps_requisicao);

}  // namespace quorin
