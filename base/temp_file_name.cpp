// The session's temporary paths and names (temp_file_name.h).
#include "base/temp_file_name.h"

#include "base/app_globals.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "winsvc/temp_files.h"

namespace quorin {

namespace rt = platform::rt;

std::optional<std::string> f_get_temp_file(rt::Session& session,
                                           const std::optional<std::string>& as_extension) {
  return f_get_temp_file(session, as_extension, session_drive(session));
}

std::optional<std::string> temp_file_prefix(rt::Session& session) {
  if (f_is_orvex(session)) {
    std::optional<std::string> login = f_get_usi_login(session);
    if (!login) return std::nullopt;
    return temp_name_prefix(*login);
  }
  const std::string login = f_get_login(session);
  const std::optional<std::int32_t> sessao = f_get_sessao(session);
  if (login.empty() && !sessao) return std::nullopt;
  std::string prefix = temp_name_prefix(login);
  if (sessao && *sessao > 0) prefix += std::to_string(*sessao);
  return prefix;
}

std::optional<std::string> f_get_temp_file_name(rt::Session& session,
                                                const std::optional<std::string>& as_extension) {
  if (!as_extension) return std::nullopt;
  return temp_file_name(session, temp_file_prefix(session), as_extension);
}

}  // namespace quorin
