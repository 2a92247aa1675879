// The request readers over u_nv_appserver and u_nv_app.
#include "base/request_context.h"

#include <limits>

#include "base/app_globals.h"
#include "base/u_nv_app.h"
#include "base/u_nv_appserver.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"

namespace quorin {

namespace au = platform::automation;
namespace rt = platform::rt;

namespace {

// A late-bound property read with one text argument (Contents("x"), ServerVariables("x")) or
// none, as text; nullopt when the call fails or the value does not convert.
std::optional<std::string> read_text(au::IDispatch* object, std::string_view member,
                                     std::optional<std::string_view> key) {
  if (!object) return std::nullopt;
  std::vector<au::Variant> args;
  if (key) args.push_back(au::Variant::string(*key));
  au::Variant value;
  if (au::FAILED(au::invoke_by_name(object, member, au::DISPATCH_METHOD | au::DISPATCH_PROPERTYGET,
                                std::move(args), &value)))
    return std::nullopt;
  return value.to_text();
}

// A server variable of the current request; nullopt without a request object.
std::optional<std::string> server_variable(std::string_view name) {
  u_nv_appserver server;
  auto request = server.getrequestobject();
  if (!request) return std::nullopt;
  return read_text(request.get(), "ServerVariables", name).value_or("");
}

}  // namespace

std::int32_t long_of_text(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min())
    return 0;
  return static_cast<std::int32_t>(value);
}

std::optional<std::string> f_get_session_value(rt::Session&, const std::string& as_key) {
  u_nv_appserver server;
  auto session = server.getsessionobject();
  if (!session) return std::nullopt;
  return read_text(session.get(), "Contents", as_key);
}

std::string f_get_session_usr_login(rt::Session& session) {
  return f_get_session_value(session, "userLoged").value_or("");
}

std::string f_get_session_usr_biometria(rt::Session& session) {
  return f_get_session_value(session, "userBiometria").value_or("");
}

std::string f_get_login(rt::Session& session) {
  if (f_is_assync(session)) return u_nv_app(session).uof_get_login();
  u_nv_app app(session);
  if (app.uof_get_is_webservice()) return app.uof_get_login();
  return f_get_session_usr_login(session);
}

std::optional<std::string> f_get_usi_login(rt::Session& session) {
  if (f_is_assync(session)) return u_nv_app(session).uof_get_usi_login();
  return f_get_session_value(session, "MM_Username");
}

std::optional<std::string> f_get_usr_grp(rt::Session& session) {
  if (f_is_assync(session)) return u_nv_app(session).uof_get_usr_grp_cod();
  return f_get_session_value(session, "usr_grp");
}

std::optional<std::int32_t> f_get_sessao(rt::Session& session) {
  if (f_is_assync(session)) return u_nv_app(session).uof_get_sessao();
  std::optional<std::string> value = f_get_session_value(session, "gr_ses_id");
  if (!value) return std::nullopt;
  return long_of_text(*value);
}

std::string f_get_asp_session_id(rt::Session& session) {
  if (f_is_assync(session)) return u_nv_app(session).uof_get_asp_session_id();
  u_nv_appserver server;
  auto object = server.getsessionobject();
  if (!object) return "";
  return read_text(object.get(), "SessionID", std::nullopt).value_or("");
}

std::string f_get_www_host(rt::Session& session) {
  if (f_is_assync(session)) return u_nv_app(session).uof_get_www_host();
  u_nv_appserver server;
  auto request = server.getrequestobject();
  if (!request) return "";
  return read_text(request.get(), "ServerVariables", "SERVER_NAME").value_or("") + ":" +
         read_text(request.get(), "ServerVariables", "SERVER_PORT").value_or("");
}

std::string f_get_request_path_info(rt::Session&) {
  return server_variable("PATH_INFO").value_or("");
}

std::string f_get_request_query_string(rt::Session&) {
  return server_variable("QUERY_STRING").value_or("");
}

std::string f_get_request_remote_addr(rt::Session&) {
  return server_variable("REMOTE_ADDR").value_or("");
}

}  // namespace quorin
