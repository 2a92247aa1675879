// comhost serve: an HTTP host on loopback that plays IIS and ASP for the pages: a session cookie
// (random id, HttpOnly) with a Session and an Application that last across requests, Request.Form,
// QueryString and ServerVariables from the HTTP request, an object context per request, static
// files from the web folder, and the generic one-trip page of the Web DataWindow at /dw/OBJECT.
// PageHost answers one request without a socket, so tests can drive it in process; serve() puts
// it behind cpp-httplib.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/asp/application.h"
#include "platform/asp/session.h"

namespace quorin::comhost {

struct HttpRequest {
  std::string method;  // GET, POST, ...
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> query, form, headers;
  std::string remote_addr = "127.0.0.1";
  int local_port = 0;
  std::string header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct ServeOptions {
  int port = 8080;                    // 0: any free port (the address line says which)
  std::filesystem::path root;         // static files (the system's web folder)
  std::filesystem::path objects;      // DataWindow sources, NAME.srd, of the /dw/NAME pages
  // A run-time library of the application's library folder ("web.pbd"): when set, the /dw/NAME
  // pages select NAME from it with setdwobject (the stored versions of the table dwo, the
  // object's access check, the web-call log) instead of creating it from the objects folder.
  std::string library;
  // The login every page runs under (Session "userLoged"), standing in for the portal's login
  // page; empty: none. Chosen by whoever starts the server, never by the browser.
  std::string login;
  // The DataStore service classes a page names (";"-separated); a posted reason ("motivo",
  // "motivo_obs") goes to them as the audit trail's justification.
  std::string serviceclasses;
};

class PageHost {
 public:
  explicit PageHost(ServeOptions options);
  // One request, start to end: its session, its object context, the page. Requests are
  // answered one at a time (the ASP objects are not shared between threads). A session idle for
  // 20 minutes ends, as ASP's do; past 10,000 sessions the least recently used one ends.
  HttpResponse handle(const HttpRequest& request);
  std::size_t session_count() const;

 private:
  HttpResponse static_file(const HttpRequest& request);
  HttpResponse one_trip(const HttpRequest& request, const std::string& object,
                        const std::shared_ptr<platform::asp::Session>& session);

  ServeOptions options_;
  mutable std::mutex mutex_;
  struct Held {
    std::shared_ptr<platform::asp::Session> session;
    std::chrono::steady_clock::time_point used;
  };
  std::map<std::string, Held> sessions_;  // by cookie value
  std::shared_ptr<platform::asp::Application> application_;
  std::int32_t next_session_id_;
};

// "serve [--port N] [--root FOLDER] [--objects FOLDER] [--library LIBRARY] [--login LOGIN]": prints
// the address, then serves until the process ends. The exit status when it cannot start.
int serve(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The page's escaping of a text put into a DataWindow Modify value: tilde, double quote and
// apostrophe each get a tilde in front.
std::string escape_modify_text(std::string_view text);

}  // namespace quorin::comhost
