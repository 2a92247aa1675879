// comhost serve (see serve.h): the page host over HTTP. The one-trip page drives the DataWindow
// engine itself, in the order the Web DataWindow server's one trip takes (object name, browser,
// self link, retrieval, the posted action, the HTML), until that component exists; it runs in an
// object context of its own whose vote commits the work or rolls it back after a failed update.
#include "tools/comhost/serve.h"

#include <httplib.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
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

namespace {

constexpr const char* kCookie = "QUORINSESSION";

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

// The retrieval arguments of the page ("a\nb" with the two-character separator, "null!" for
// NULL), as texts or numbers by the object's declarations.
std::vector<dw::RetrieveArg> retrieval_args(const dw::DataStore& ds, const std::string& text,
                                            std::string& error) {
  std::vector<dw::RetrieveArg> out;
  if (text.empty()) return out;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = text.find("\\n", start);
    parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 2;
  }
  const auto& declared = ds.model().table.arguments;
  if (parts.size() > declared.size()) {
    error = "o objeto declara " + std::to_string(declared.size()) + " argumento(s), a página deu " +
            std::to_string(parts.size());
    return {};
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string type = rt::lower(declared[i].type);
    if (rt::lower(parts[i]) == "null!") {
      out.emplace_back(rt::Value::null(type.starts_with("number") ? rt::Kind::Decimal : rt::Kind::String));
    } else if (type == "number") {
      auto d = rt::Decimal::parse(parts[i]);
      if (!d) {
        error = "o argumento " + std::to_string(i + 1) + " não é um número";
        return {};
      }
      out.emplace_back(*d);
    } else {
      out.emplace_back(parts[i]);
    }
  }
  return out;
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

  std::string errors;
  dw::DataStore ds;
  {
    std::ifstream in(options_.objects / (object + ".srd"), std::ios::binary);
    if (!in) return text_response(404, "objeto desconhecido: " + object);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    if (ds.create(ss.str(), error) != 1) return text_response(500, "o objeto " + object + " não se lê: " + error);
  }
  // The session's transaction, from the settings file, enlisted in the request's work.
  platform::win::ProcessEnvironment env;
  const platform::win::DriveMap drive(env);
  platform::db::Transaction sqlca;
  sqlca.dbms = platform::win::profile_string(drive, "\\quorin\\quorin.ini", "quorin", "DBMS", "");
  sqlca.database = platform::win::profile_string(drive, "\\quorin\\quorin.ini", "quorin", "Database", "");
  sqlca.dbparm = platform::win::profile_string(drive, "\\quorin\\quorin.ini", "quorin", "DBParm", "");
  if (platform::db::choose_dbms(sqlca.dbms).family == platform::db::Family::Sqlite) {
    // Database names the file as a Windows path under the drive; a missing file is an error,
    // never a new empty database.
    const fs::path host = drive.map_path(sqlca.database);
    std::error_code ec;
    if (sqlca.database.empty() || !fs::is_regular_file(host, ec))
      return text_response(500, "o arquivo do banco de dados " + sqlca.database + " não existe");
    sqlca.database = host.string();
  }
  sqlca.connect();
  if (sqlca.sqlcode != 0) return text_response(500, "a conexão falhou: " + sqlca.sqlerrtext);
  work.enlist(sqlca.enlist());
  ds.set_trans_object(&sqlca);

  // The one trip: object name, browser, self link; retrieval; the posted action; the HTML.
  std::string self_link = "/dw/" + object;
  if (!args.empty()) {
    std::string q;
    dw::append_url_component(q, args);
    self_link += "?args=" + q;
  }
  errors += ds.modify("DataWindow.htmlgen.ObjectName='" + object + "'");
  if (errors.empty())
    errors += ds.modify("DataWindow.htmlgen.Browser='" + escape_modify_text(request.header("User-Agent")) + "'");
  if (errors.empty()) errors += ds.modify("DataWindow.htmlgen.SelfLink='" + escape_modify_text(self_link) + "'");
  bool update_failed = false;
  if (errors.empty()) {
    std::string why;
    const auto retrieve_args = retrieval_args(ds, args, why);
    if (!why.empty()) errors = why;
    else if (ds.retrieve(retrieve_args) < 0) errors = ds.last_error();
  }
  if (errors.empty()) {
    const long answer = ds.set_html_action(action, context);
    if (answer < 0) errors = ds.last_error();
    update_failed = action == "Update" && answer != 1;
  }
  if (update_failed) work.set_abort();
  else work.set_complete();
  std::string html = ds.describe("DataWindow.Data.HTML");
  // The Web DataWindow server's own steps: the engine's script include no longer loads (the page
  // loads the client script itself) and the paging script follows the form.
  const std::string include = "<SCRIPT LANGUAGE=\"JavaScript\" SRC";
  if (auto p = html.find(include); p != std::string::npos)
    html.replace(p, include.size(), "<SCRIPT LANGUAGE=\"JavaScript\" _RC");
  html += "<script>try{" + object + ".rowCount=" + std::to_string(ds.row_count()) + "; " + object + ".pageSize='" +
          std::to_string(dw::html_page_size(ds)) + "' - 0; }catch(catch_e){}</script>";
  ds.set_trans_object(nullptr);
  sqlca.disconnect();
  const platform::comrt::WorkResult result = work.end_work();
  if (!result.errors.empty() && errors.empty()) errors = result.errors.front();

  HttpResponse r;
  r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
  dw::append_html_text(r.body, object);
  r.body += "</title>\n<script src=\"/htdw.js\"></script>\n</head><body>\n";
  if (!errors.empty()) {
    r.body += "<div class=\"dw_error\" id=\"dw_error\">";
    dw::append_html_text(r.body, errors);
    r.body += "</div>\n";
  }
  r.body += "<div class=\"dw\">" + html + "</div>\n</body></html>\n";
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
