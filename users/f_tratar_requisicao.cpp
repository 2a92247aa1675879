// f_tratar_requisicao (f_tratar_requisicao.h).
#include "users/f_tratar_requisicao.h"

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "platform/runtime/strings.h"
#include "platform/win/profile.h"

namespace quorin {

std::vector<std::string> f_filtro_requisicao(platform::rt::Session& session) {
  const std::string list = platform::win::profile_string(
      session_drive(session), f_get_web_settings_file(session), "FiltroRequisicao", "filtro", "");
  std::vector<std::string> items;
  if (list.empty()) return items;
  // Cut here rather than with f_split, whose last item keeps the rest of a list longer than its
  // item limit, commas included; such an item would match nothing it was meant to.
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::size_t end = comma == std::string::npos ? list.size() : comma;
    if (end > start) items.push_back(list.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

bool f_tratar_requisicao(const std::vector<std::string>& filter, std::string_view ps_requisicao) {
  if (filter.empty()) return true;
  const std::string value = platform::rt::upper(ps_requisicao);
  for (const std::string& item : filter)
    if (!item.empty() && value.find(item) != std::string::npos) return false;
  return true;
}

bool f_tratar_requisicao(platform::rt::Session& session,
                         const std::optional<std::string>& ps_requisicao) {
  if (!ps_requisicao) return true;
  return f_tratar_requisicao(f_filtro_requisicao(session), *ps_requisicao);
}

}  // namespace quorin
