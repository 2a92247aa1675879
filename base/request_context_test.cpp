// Tests of the request readers: one table over the four situations (no context, a request with
// session values, worker mode with and without values), then the edges of each reader.
#include "base/request_context.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "base/app_globals.h"
#include "base/u_nv_app.h"
#include "base/u_nv_appserver.h"
#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace asp = platform::asp;
namespace comrt = platform::comrt;

using Text = std::optional<std::string>;

// A session of the component library, or of the worker program.
std::shared_ptr<rt::Session> make_session(bool worker) {
  return std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
                                       std::string(worker ? worker_application_name
                                                          : library_application_name));
}

// An object context holding the ASP objects of `request`, current for the scope's life.
class RequestScope {
 public:
  explicit RequestScope(std::shared_ptr<asp::RequestContext> request) : request_(std::move(request)) {
    context_.attach(request_);
    for (const char* name : {"Session", "Request", "Response", "Server", "Application"})
      context_.set_item(name, request_->item(name));
    scope_.emplace(&context_);
  }

 private:
  std::shared_ptr<asp::RequestContext> request_;
  comrt::ObjectContext context_;
  std::optional<comrt::ContextScope> scope_;
};

std::shared_ptr<asp::RequestContext> full_request() {
  auto r = std::make_shared<asp::RequestContext>();
  r->session().set_session_id(917263);
  r->add(asp::Scope::session, "userLoged", "MARIA");
  r->add(asp::Scope::session, "userBiometria", "S");
  r->add(asp::Scope::session, "MM_Username", "portal.user");
  r->add(asp::Scope::session, "usr_grp", "ADM");
  r->add(asp::Scope::session, "gr_ses_id", "12");
  r->add(asp::Scope::server, "SERVER_NAME", "web01");
  r->add(asp::Scope::server, "SERVER_PORT", "80");
  r->add(asp::Scope::server, "PATH_INFO", "/tellavo/pac.asp");
  r->add(asp::Scope::server, "QUERY_STRING", "id=7&x=1");
  r->add(asp::Scope::server, "REMOTE_ADDR", "10.1.2.3");
  return r;
}

void set_worker_values(rt::Session& s) {
  u_nv_app app(s);
  app.uof_set_login("WORKER");
  app.uof_set_usi_login("w.portal");
  app.uof_set_usr_grp_cod("GRP");
  app.uof_set_sessao(44);
  app.uof_set_asp_session_id("5555");
  app.uof_set_www_host("srv:8080");
}

struct Readings {
  std::string login, usr_login, biometria;
  Text usi_login, usr_grp;
  std::optional<std::int32_t> sessao;
  std::string asp_session_id, www_host, path_info, query_string, remote_addr;
  Text session_value;  // f_get_session_value("userLoged")
};

Readings read_all(rt::Session& s) {
  return {f_get_login(s),           f_get_session_usr_login(s),  f_get_session_usr_biometria(s),
          f_get_usi_login(s),       f_get_usr_grp(s),            f_get_sessao(s),
          f_get_asp_session_id(s),  f_get_www_host(s),           f_get_request_path_info(s),
          f_get_request_query_string(s), f_get_request_remote_addr(s),
          f_get_session_value(s, "userLoged")};
}

void expect_readings(const Readings& got, const Readings& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.login, want.login);
  EXPECT_EQ(got.usr_login, want.usr_login);
  EXPECT_EQ(got.biometria, want.biometria);
  EXPECT_EQ(got.usi_login, want.usi_login);
  EXPECT_EQ(got.usr_grp, want.usr_grp);
  EXPECT_EQ(got.sessao, want.sessao);
  EXPECT_EQ(got.asp_session_id, want.asp_session_id);
  EXPECT_EQ(got.www_host, want.www_host);
  EXPECT_EQ(got.path_info, want.path_info);
  EXPECT_EQ(got.query_string, want.query_string);
  EXPECT_EQ(got.remote_addr, want.remote_addr);
  EXPECT_EQ(got.session_value, want.session_value);
}

TEST(RequestReaders, TableOfSituations) {
  struct Case {
    std::string name;
    bool worker;
    bool with_request;
    bool with_worker_values;
    Readings want;
  };
  const Readings request_values{"MARIA", "MARIA", "S", Text("portal.user"), Text("ADM"), 12,
                                "917263", "web01:80", "/tellavo/pac.asp", "id=7&x=1", "10.1.2.3",
                                Text("MARIA")};
  const Case cases[] = {
      // Outside COM+: the string readers give empty, the nullable ones null.
      {"no context", false, false, false,
       {"", "", "", std::nullopt, std::nullopt, std::nullopt, "", "", "", "", "", std::nullopt}},
      // Values set in u_nv_app are not read outside worker mode.
      {"no context, worker values ignored", false, false, true,
       {"", "", "", std::nullopt, std::nullopt, std::nullopt, "", "", "", "", "", std::nullopt}},
      {"request with session values", false, true, false, request_values},
      {"request, worker values ignored", false, true, true, request_values},
      // Worker mode, nothing set: u_nv_app's initial values; the readers without a switch still
      // read the ASP objects, which are absent.
      {"worker without values", true, false, false,
       {"", "", "", Text(""), Text(""), 0, "", "", "", "", "", std::nullopt}},
      {"worker with values", true, false, true,
       {"WORKER", "", "", Text("w.portal"), Text("GRP"), 44, "5555", "srv:8080", "", "", "",
        std::nullopt}},
      // In worker mode the switching readers ignore a request that happens to be there; the
      // others still read it.
      {"worker with values and a request", true, true, true,
       {"WORKER", "MARIA", "S", Text("w.portal"), Text("GRP"), 44, "5555", "srv:8080",
        "/tellavo/pac.asp", "id=7&x=1", "10.1.2.3", Text("MARIA")}},
  };
  for (const Case& c : cases) {
    auto s = make_session(c.worker);
    if (c.with_worker_values) set_worker_values(*s);
    std::optional<RequestScope> scope;
    if (c.with_request) scope.emplace(full_request());
    expect_readings(read_all(*s), c.want, c.name);
  }
}

TEST(RequestReaders, EmptySessionValuesAreNotReplacedByOtherSources) {
  // An empty session value stays empty; an absent one reads as Empty, the empty text.
  auto s = make_session(false);
  auto r = std::make_shared<asp::RequestContext>();
  r->add(asp::Scope::session, "userLoged", "");
  RequestScope scope(r);
  u_nv_app(*s).uof_set_login("OTHER");
  EXPECT_EQ(f_get_login(*s), "");
  EXPECT_EQ(f_get_usi_login(*s), Text(""));
  EXPECT_EQ(f_get_sessao(*s), 0);
  EXPECT_EQ(f_get_asp_session_id(*s), "0");
}

TEST(RequestReaders, NullSessionValueReadsAsNull) {
  auto s = make_session(false);
  auto r = std::make_shared<asp::RequestContext>();
  r->session().contents().set("gr_ses_id", platform::automation::Variant::null());
  r->session().contents().set("usr_grp", platform::automation::Variant::null());
  RequestScope scope(r);
  EXPECT_EQ(f_get_sessao(*s), std::nullopt);
  EXPECT_EQ(f_get_usr_grp(*s), std::nullopt);
}

TEST(RequestReaders, SessionNumberConversion) {
  struct Case {
    const char* text;
    std::int32_t want;
  };
  const Case cases[] = {{"12", 12},   {" 12 ", 12},         {"-3", -3},         {"abc", 0},
                        {"12abc", 0}, {"", 0},              {"1.5", 0},         {"2147483647", 2147483647},
                        {"2147483648", 0}, {"-2147483648", -2147483647 - 1}, {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    auto s = make_session(false);
    auto r = std::make_shared<asp::RequestContext>();
    r->add(asp::Scope::session, "gr_ses_id", c.text);
    RequestScope scope(r);
    EXPECT_EQ(f_get_sessao(*s), c.want) << "'" << c.text << "'";
  }
}

TEST(RequestReaders, SessionValueKeysIgnoreCaseAndNonTextValuesConvert) {
  auto s = make_session(false);
  auto r = std::make_shared<asp::RequestContext>();
  r->session().contents().set("GR_SES_ID", platform::automation::Variant::i4(31));
  RequestScope scope(r);
  EXPECT_EQ(f_get_sessao(*s), 31);
  EXPECT_EQ(f_get_session_value(*s, "gr_ses_id"), Text("31"));
}

TEST(RequestReaders, WebServiceModeSwitchesOnlyTheLogin) {
  auto s = make_session(false);
  u_nv_app app(*s);
  app.uof_set_app("webservice");
  app.uof_set_login("BROMELIAX");
  app.uof_set_sessao(9);
  EXPECT_EQ(f_get_login(*s), "BROMELIAX");
  EXPECT_EQ(f_get_sessao(*s), std::nullopt);  // still the (absent) ASP session
  app.uof_set_app("WebService");              // the word is compared exactly
  EXPECT_FALSE(app.uof_get_is_webservice());
  EXPECT_EQ(f_get_login(*s), "");
}

TEST(RequestReaders, WorkerModeNeverTouchesTheAspObjects) {
  // A context whose session object is there but whose values differ: the worker readers do not
  // see them.
  auto s = make_session(true);
  RequestScope scope(full_request());
  EXPECT_EQ(f_get_login(*s), "");
  EXPECT_EQ(f_get_www_host(*s), "");
  EXPECT_EQ(f_get_sessao(*s), 0);
}

TEST(RequestReaders, EveryCallReadsTheContextAfresh) {
  auto s = make_session(false);
  auto r = full_request();
  {
    RequestScope scope(r);
    EXPECT_EQ(f_get_login(*s), "MARIA");
    r->add(asp::Scope::session, "userLoged", "JOAO");
    EXPECT_EQ(f_get_login(*s), "JOAO");
  }
  // The context is gone: nothing of it was kept.
  EXPECT_EQ(f_get_login(*s), "");
  EXPECT_EQ(f_get_sessao(*s), std::nullopt);
}

TEST(UNvApp, ValuesAreSessionWideAndKeptAsGiven) {
  auto s = make_session(false);
  {
    u_nv_app a(*s);
    EXPECT_EQ(a.uof_get_app(), "tellavo");
    EXPECT_EQ(a.uof_get_custom_mode(), "N");
    EXPECT_EQ(a.uof_get_sessao(), 0);
    a.uof_set_login("  Mixed Case ");
    a.uof_set_file_async("\\quorin\\temp\\x.txt");
    a.uof_set_www_root("http://h/app/");
  }
  u_nv_app b(*s);
  EXPECT_EQ(b.uof_get_login(), "  Mixed Case ");
  EXPECT_EQ(b.uof_get_file_async(), "\\quorin\\temp\\x.txt");
  EXPECT_EQ(b.uof_get_www_root(), "http://h/app/");
  // Another session has its own values.
  auto other = make_session(false);
  EXPECT_EQ(u_nv_app(*other).uof_get_login(), "");
}

TEST(UNvAppServer, GivesTheIntrinsicObjectsOrNull) {
  {
    u_nv_appserver server;
    EXPECT_FALSE(server.objcontext());
    EXPECT_FALSE(server.getsessionobject());
    EXPECT_FALSE(server.getapplicationobject());
  }
  auto r = std::make_shared<asp::RequestContext>();
  RequestScope scope(r);
  u_nv_appserver server;
  EXPECT_TRUE(server.objcontext());
  EXPECT_EQ(server.getsessionobject().get(), r->item("Session").get());
  EXPECT_EQ(server.getrequestobject().get(), r->item("Request").get());
  EXPECT_EQ(server.getresponseobject().get(), r->item("Response").get());
  EXPECT_EQ(server.getserverobject().get(), r->item("Server").get());
  EXPECT_EQ(server.getapplicationobject().get(), r->item("Application").get());
}

TEST(UNvAppServer, AContextWithoutTheObjectGivesNull) {
  comrt::ObjectContext context;  // no items at all
  comrt::ContextScope scope(&context);
  u_nv_appserver server;
  EXPECT_TRUE(server.objcontext());
  EXPECT_FALSE(server.getsessionobject());
  auto s = make_session(false);
  EXPECT_EQ(f_get_session_value(*s, "x"), std::nullopt);
  EXPECT_EQ(f_get_www_host(*s), "");
}

}  // namespace
}  // namespace quorin
