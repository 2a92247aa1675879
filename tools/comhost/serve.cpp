// comhost serve (see serve.h): the page host over HTTP. The one-trip page does what a page of the
// web application did: it creates "orvex11.HTMLDataWindow" by ProgID inside the request's object
// context, calls it late-bound (create, settransobject, onetripex, completework) and writes the
// HTML it answers; the component's vote and deactivation commit its work or roll it back.
#include "tools/comhost/serve.h"

#include <httplib.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/asp/request_context.h"
#include "platform/automation/bstr.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/guid.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/context.h"
#include "platform/dw/html_escape.h"
#include "platform/dw/html_gen.h"
#include "platform/runtime/strings.h"
#include "platform/win/environment.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "tools/comhost/comhost.h"

namespace quorin::comhost {

namespace fs = std::filesystem;
namespace asp = platform::asp;
namespace dw = platform::dw;
namespace rt = platform::rt;
namespace au = platform::automation;

namespace {

constexpr const char* kCookie = "QUORINSESSION";
constexpr const char* kProgId = "orvex11.HTMLDataWindow";

std::string random_token() {
  std::random_device rd;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    const unsigned v = rd();
    for (int b = 0; b < 4; ++b) {
      out += hex[(v >> (b * 8)) & 15];
      out += hex[(v >> (b * 8 + 4)) & 15];
    }
  }
  return out;  // 256 bits from the system's random source
}

std::string cookie_value(const HttpRequest& r, std::string_view name) {
  const std::string cookies = r.header("Cookie");
  std::size_t p = 0;
  while (p < cookies.size()) {
    std::size_t end = cookies.find(';', p);
    if (end == std::string::npos) end = cookies.size();
    std::string_view item(cookies.data() + p, end - p);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == '=')
      return std::string(item.substr(name.size() + 1));
    p = end + 1;
  }
  return {};
}

bool is_identifier(std::string_view s) {
  if (s.empty() || s.size() > 100) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string content_type_of(const fs::path& p) {
  const std::string e = rt::lower(p.extension().string());
  if (e == ".js") return "text/javascript; charset=utf-8";
  if (e == ".css") return "text/css; charset=utf-8";
  if (e == ".html" || e == ".htm") return "text/html; charset=utf-8";
  if (e == ".png") return "image/png";
  if (e == ".gif") return "image/gif";
  if (e == ".svg") return "image/svg+xml";
  if (e == ".json") return "application/json";
  return "text/plain; charset=utf-8";
}

HttpResponse text_response(int status, const std::string& text) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = text + "\n";
  return r;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (rt::lower(k) == rt::lower(name)) return v;
  return {};
}

std::string escape_modify_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '~' || c == '"' || c == '\'') out += '~';
    out += c;
  }
  return out;
}

PageHost::PageHost(ServeOptions options)
    : options_(std::move(options)), application_(std::make_shared<asp::Application>()) {
  std::random_device rd;
  next_session_id_ = static_cast<std::int32_t>(rd() % 900000000u) + 1;
}

std::size_t PageHost::session_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

HttpResponse PageHost::handle(const HttpRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The session: the cookie's when it names one of ours; otherwise a new one under a new random
  // id (an id the browser makes up is never taken).
  const auto now = std::chrono::steady_clock::now();
  for (auto it = sessions_.begin(); it != sessions_.end();)
    it = now - it->second.used > std::chrono::minutes(20) ? sessions_.erase(it) : std::next(it);
  std::string token = cookie_value(request, kCookie);
  std::shared_ptr<asp::Session> session;
  bool fresh = false;
  if (auto it = sessions_.find(token); !token.empty() && it != sessions_.end()) {
    session = it->second.session;
    it->second.used = now;
  } else {
    if (sessions_.size() >= 10000) {
      auto oldest = sessions_.begin();
      for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
      sessions_.erase(oldest);
    }
    token = random_token();
    session = std::make_shared<asp::Session>();
    session->set_session_id(next_session_id_++);
    sessions_[token] = Held{session, now};
    fresh = true;
  }
  HttpResponse response;
  if (request.path.rfind("/dw/", 0) == 0) {
    const std::string object = request.path.substr(4);
    if (!is_identifier(object)) response = text_response(404, "objeto desconhecido");
    else if (request.method != "GET" && request.method != "POST") response = text_response(405, "método não aceito");
    else response = one_trip(request, object, session);
  } else if (request.method == "GET" || request.method == "HEAD") {
    response = static_file(request);
  } else {
    response = text_response(405, "método não aceito");
  }
  if (fresh)
    response.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax");
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

HttpResponse PageHost::static_file(const HttpRequest& request) {
  if (options_.root.empty()) return text_response(404, "sem pasta web");
  std::string rel = request.path;
  if (rel == "/") rel = "/index.html";
  // One path under the root: no "..", no hidden names, no backslashes or NULs.
  std::vector<std::string> parts;
  std::size_t p = 1;
  while (p <= rel.size()) {
    std::size_t e = rel.find('/', p);
    if (e == std::string::npos) e = rel.size();
    const std::string part = rel.substr(p, e - p);
    if (part.empty() || part[0] == '.' || part.find('\\') != std::string::npos || part.find('\0') != std::string::npos)
      return text_response(404, "não encontrado");
    parts.push_back(part);
    p = e + 1;
  }
  fs::path file = options_.root;
  for (const std::string& part : parts) file /= part;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return text_response(404, "não encontrado");
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  HttpResponse r;
  r.content_type = content_type_of(file);
  r.body = ss.str();
  return r;
}

HttpResponse PageHost::one_trip(const HttpRequest& request, const std::string& object,
                                const std::shared_ptr<asp::Session>& session) {
  auto asp_request = std::make_shared<asp::RequestContext>(session, application_);
  std::string action, context, args;
  for (const auto& [k, v] : request.form) {
    asp_request->add(asp::Scope::form, k, v);
    if (k == object + "_action") action = v;
    if (k == object + "_context") context = v;
  }
  for (const auto& [k, v] : request.query) {
    asp_request->add(asp::Scope::query, k, v);
    if (k == "args") args = v;
  }
  if (!options_.login.empty()) asp_request->add(asp::Scope::session, "userLoged", options_.login);
  auto& vars = asp_request->request().server_variables();
  vars.set("REQUEST_METHOD", request.method);
  vars.set("REMOTE_ADDR", request.remote_addr);
  vars.set("SERVER_NAME", "localhost");
  vars.set("SERVER_PORT", std::to_string(request.local_port));
  vars.set("PATH_INFO", request.path);
  vars.set("SCRIPT_NAME", request.path);
  vars.set("URL", request.path);
  vars.set("HTTP_HOST", request.header("Host"));
  vars.set("HTTP_USER_AGENT", request.header("User-Agent"));
  asp_request->complete_server_variables();

  platform::comrt::ObjectContext work;
  attach_request(work, asp_request);
  platform::comrt::ContextScope scope(&work);

  std::string source;
  if (options_.library.empty()) {
    std::ifstream in(options_.objects / (object + ".srd"), std::ios::binary);
    if (!in) return text_response(404, "objeto desconhecido: " + object);
    std::stringstream ss;
    ss << in.rdbuf();
    source = ss.str();
  }
  // The page's road: the Web DataWindow server created by ProgID inside the request's object
  // context (its activation connects the session from the settings), called late-bound by name.
  au::ComPtr<au::IDispatch> dw;
  au::HRESULT hr = platform::comrt::create_by_progid(kProgId, au::IID_IDispatch, dw.out_void());
  if (au::FAILED(hr) || !dw) {
    work.end_work();
    return text_response(500, std::string("o componente ") + kProgId + " não pôde ser criado (" +
                                  std::to_string(hr) + "); registre o módulo com \"comhost register\"");
  }
  au::ComPtr<au::IObjectControl> control;
  dw->QueryInterface(au::IID_IObjectControl, reinterpret_cast<void**>(control.out()));
  if (control && au::FAILED(control->Activate())) {
    work.doom();
    work.end_work();
    return text_response(500, std::string("a ativação de ") + kProgId + " falhou");
  }
  std::string failure;
  auto call = [&](std::string_view member, std::vector<au::Variant> args) -> std::string {
    au::Variant result;
    const au::HRESULT h = au::invoke_by_name(dw.get(), member, au::DISPATCH_METHOD, std::move(args), &result);
    if (au::FAILED(h)) {
      if (failure.empty()) failure = std::string(member) + " falhou (" + std::to_string(h) + ")";
      return {};
    }
    return result.vt() == au::VT_BSTR ? au::bstr_to_utf8(result.raw().bstrVal) : std::string();
  };
  auto text = [](std::string_view v) { return au::Variant::string(v); };

  // The one trip: the object from its source, the transaction, then onetripex with the object
  // name, the retrieval arguments, the browser, the self link and what the browser posted.
  std::string self_link = "/dw/" + object;
  if (!args.empty()) {
    std::string q;
    dw::append_url_component(q, args);
    self_link += "?args=" + q;
  }
  std::string errors, html;
  std::string created;
  if (options_.library.empty()) {
    created = call("create", {text(source)});
  } else {
    // From the library, through the stored-object lookup and the object's access check.
    au::Variant chosen;
    const au::HRESULT h = au::invoke_by_name(dw.get(), "setdwobject", au::DISPATCH_METHOD,
                                             {text(options_.library), text(object)}, &chosen);
    const long answer = au::SUCCEEDED(h) && chosen.vt() == au::VT_I2 ? chosen.raw().iVal : -1;
    if (answer == -2) created = "o usuário não tem acesso ao objeto";
    else if (answer != 1) created = "não está na biblioteca " + options_.library;
  }
  if (!failure.empty() || !created.empty()) {
    errors.clear();
    // The engine's words go into the page as text.
    dw::append_html_text(errors, failure.empty() ? "o objeto " + object + " não se lê: " + created : failure);
  } else {
    call("settransobject", {});
    if (!options_.serviceclasses.empty()) {
      call("setserverserviceclasses", {text(options_.serviceclasses)});
      // The reason the user gave for the change, as a data message of the service classes; the
      // audit trail reads it from their incoming lists (an unknown code is kept as given).
      for (const auto& [k, v] : request.form) {
        if (k == "motivo") call("addmsgdadoin", {text("motivo"), text("@#motivocod" + v)});
        if (k == "motivo_obs") call("addmsgdadoin", {text("motivo_obs"), text("@#motivoobs" + v)});
      }
    }
    // Without retrieval arguments onetripex retrieves nothing: the page retrieves first.
    long retrieved = 0;
    if (args.empty()) {
      au::Variant rows;
      if (au::FAILED(au::invoke_by_name(dw.get(), "retrieve", au::DISPATCH_METHOD, {}, &rows)) ||
          rows.vt() != au::VT_I2)
        retrieved = -1;
      else
        retrieved = rows.raw().iVal;
    }
    std::string answer;
    if (retrieved < 0) {
      dw::append_html_text(answer, call("getlasterrorstring", {}));
      answer += call("generate", {});
    } else {
      answer = call("onetripex", {text(object), text(args), text(request.header("User-Agent")), text(self_link),
                                  text(""), text(action), text(context)});
    }
    // The component puts the first error text (as HTML text) in front of its form.
    const std::size_t form = answer.find("<div class=\"dw\">");
    if (form == std::string::npos) {
      html = answer;
    } else {
      errors = answer.substr(0, form);
      html = answer.substr(form);
    }
    call("completework", {});
    if (!failure.empty() && errors.empty()) dw::append_html_text(errors, failure);
  }
  if (control) control->Deactivate();
  dw.reset();
  const platform::comrt::WorkResult result = work.end_work();
  if (!result.errors.empty() && errors.empty()) dw::append_html_text(errors, result.errors.front());

  HttpResponse r;
  r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
  dw::append_html_text(r.body, object);
  r.body += "</title>\n<script src=\"/htdw.js\"></script>\n</head><body>\n";
  if (!errors.empty()) r.body += "<div class=\"dw_error\" id=\"dw_error\">" + errors + "</div>\n";
  r.body += html + "\n</body></html>\n";
  return r;
}

int serve(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ServeOptions options;
  platform::win::ProcessEnvironment env;
  const platform::win::DriveMap drive(env);
  options.root = drive.map_path("\\inetpub\\wwwroot\\tellavo");
  options.objects = drive.map_path("\\quorin\\dwo");
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        err << "comhost: serve: " << args[i] << " pede " << what << "\n";
        return std::nullopt;
      }
      return args[++i];
    };
    if (args[i] == "--port") {
      auto v = value("um número");
      if (!v) return 2;
      int port = -1;
      try {
        std::size_t used = 0;
        port = std::stoi(*v, &used);
        if (used != v->size()) port = -1;
      } catch (const std::exception&) {
        port = -1;
      }
      if (port < 0 || port > 65535) {
        err << "comhost: serve: porta inválida '" << *v << "'\n";
        return 2;
      }
      options.port = port;
    } else if (args[i] == "--root") {
      auto v = value("uma pasta");
      if (!v) return 2;
      options.root = *v;
    } else if (args[i] == "--objects") {
      auto v = value("uma pasta");
      if (!v) return 2;
      options.objects = *v;
    } else if (args[i] == "--library") {
      auto v = value("uma biblioteca");
      if (!v) return 2;
      options.library = *v;
    } else if (args[i] == "--login") {
      auto v = value("um login");
      if (!v) return 2;
      options.login = *v;
    } else if (args[i] == "--serviceclasses") {
      auto v = value("nomes de classes");
      if (!v) return 2;
      options.serviceclasses = *v;
    } else {
      err << "comhost: serve: opção desconhecida '" << args[i] << "'\n";
      return 2;
    }
  }
  PageHost host(options);
  httplib::Server server;
  // The body is read through a content reader: the library's own form reading refuses
  // url-encoded bodies over 8 KB, and a page's context is often larger.
  auto adapt = [&host](const httplib::Request& in, httplib::Response& res, const std::string& body) {
    HttpRequest r;
    r.method = in.method;
    r.path = in.path;
    r.remote_addr = in.remote_addr;
    r.local_port = in.local_port;
    for (const auto& [k, v] : in.headers) r.headers.emplace_back(k, v);
    const std::string type = in.get_header_value("Content-Type");
    const std::string query =
        in.target.find('?') != std::string::npos ? in.target.substr(in.target.find('?') + 1) : "";
    httplib::Params q;
    httplib::detail::parse_query_text(query, q);
    for (const auto& [k, v] : q) r.query.emplace_back(k, v);
    if (in.method == "POST" && type.rfind("application/x-www-form-urlencoded", 0) == 0) {
      httplib::Params f;
      httplib::detail::parse_query_text(body, f);
      for (const auto& [k, v] : f) r.form.emplace_back(k, v);
    }
    const HttpResponse out = host.handle(r);
    res.status = out.status;
    for (const auto& [k, v] : out.headers) res.set_header(k, v);
    res.set_content(out.body, out.content_type);
  };
  server.Get(".*", [&](const httplib::Request& in, httplib::Response& res) { adapt(in, res, {}); });
  server.Post(".*", [&](const httplib::Request& in, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    constexpr std::size_t limit = 16 * 1024 * 1024;
    bool too_large = false;
    reader([&](const char* data, std::size_t length) {
      if (body.size() + length > limit) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (too_large) {
      res.status = 413;
      return;
    }
    adapt(in, res, body);
  });
  server.set_payload_max_length(16 * 1024 * 1024);
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) {
      err << "comhost: serve: nenhuma porta livre em 127.0.0.1\n";
      return 1;
    }
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    err << "comhost: serve: a porta " << port << " não pôde ser aberta em 127.0.0.1\n";
    return 1;
  }
  out << "comhost serve: http://127.0.0.1:" << port << "/" << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace quorin::comhost
