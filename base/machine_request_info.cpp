// The machine facts that depend on the request or the run mode (machine_request_info.h).
#include "base/machine_request_info.h"

#include <vector>

#include "base/app_globals.h"
#include "base/request_context.h"
#include "base/u_nv_appserver.h"
#include "base/u_nv_ini.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"
#include "winsvc/machine_info.h"

namespace quorin {

namespace au = platform::automation;
namespace rt = platform::rt;

std::optional<std::string> f_get_server_name(rt::Session& session) {
  std::optional<std::string> name = f_get_computer_name(session);
  if (!name) return std::nullopt;
  auto request = u_nv_appserver().getrequestobject();
  if (!request) return name;
  std::vector<au::Variant> args;
  args.push_back(au::Variant::string("SERVER_PORT"));
  au::Variant port;
  std::string text;
  if (au::SUCCEEDED(au::invoke_by_name(request.get(), "ServerVariables",
                                       au::DISPATCH_METHOD | au::DISPATCH_PROPERTYGET,
                                       std::move(args), &port)))
    text = port.to_text().value_or("");
  return *name + ":" + text;
}

std::optional<std::string> f_get_sys_path(rt::Session& session) {
  static constexpr const char* default_folder = "\\quorin\\tellavo\\";
  if (f_is_assync(session)) {
    std::string file = u_nv_ini(session).getfilename();
    if (file.empty()) return std::nullopt;
    // The path as the settings use it, without the drive: "C:\quorin\quorin.ini" is
    // "\quorin\quorin.ini".
    if (file.size() >= 2 && file[1] == ':') file.erase(0, 2);
    const auto cut = file.find_last_of('\\');
    return (cut == std::string::npos ? std::string() : file.substr(0, cut + 1)) + "tellavo\\";
  }
  if (u_nv_appserver().getsessionobject()) return f_get_session_value(session, "sys_path");
  return std::string(default_folder);
}

}  // namespace quorin
