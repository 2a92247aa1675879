// Tests of the session's temporary names and of the machine facts that read the request: the
// login prefixes over the request context (web edition, portal, worker program, no context),
// 10,000 distinct names, and the server name and web folder in each situation.
#include "base/temp_file_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/machine_request_info.h"
#include "base/request_scope_test.h"
#include "base/u_nv_app.h"
#include "base/u_nv_ini.h"
#include "platform/win/temp_folder_test.h"
#include "winsvc/machine_info.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
using testing::request_with;
using testing::RequestScope;
using Text = std::optional<std::string>;

class FixedClock : public rt::Clock {
 public:
  rt::DateTime now() const override { return *rt::DateTime::parse("2024-03-05 14:07:09.045"); }
};

class TempNameTest : public ::testing::Test {
 protected:
  std::shared_ptr<rt::Session> session(bool worker = false) {
    auto s = testing::make_session(tmp_.path() / "drive", worker);
    s->set_clock(std::make_shared<FixedClock>());
    return s;
  }
  platform::win::testing::TempFolder tmp_;
};

TEST_F(TempNameTest, LoginPrefixes) {
  using Values = std::initializer_list<std::pair<const char*, const char*>>;
  struct Case {
    const char* name;
    bool request;
    Values values;
    bool worker;
    const char* begins;
  };
  const Case cases[] = {
      {"no context: no login at all", false, {}, false, "SEMLOGIN_"},
      {"login and web session",
       true,
       {{"userLoged", "ana maria"}, {"gr_ses_id", "12"}},
       false,
       "anamaria12_"},
      {"web session 0 adds no digits",
       true,
       {{"userLoged", "ana"}, {"gr_ses_id", "0"}},
       false,
       "ana_"},
      {"negative web session adds no digits",
       true,
       {{"userLoged", "ana"}, {"gr_ses_id", "-4"}},
       false,
       "ana_"},
      {"an empty login of a session stays empty", true, {{"gr_ses_id", "12"}}, false, "12_"},
      {"a session without values", true, {}, false, "_"},
      {"a login cannot carry a folder", true, {{"userLoged", "..\\..\\x/y"}}, false, "....xy_"},
      {"portal: the portal user's login",
       true,
       {{"APP_NAME", "ORVEX"},
        {"MM_Username", "joão silva"},
        {"userLoged", "ana"},
        {"gr_ses_id", "12"}},
       false,
       "joãosilva_"},
      {"portal without its login", true, {{"APP_NAME", "orvex"}, {"userLoged", "ana"}}, false, "_"},
      {"worker program with nothing set", false, {}, true, "_"},
  };
  for (const Case& c : cases) {
    auto s = session(c.worker);
    std::optional<RequestScope> scope;
    if (c.request) scope.emplace(request_with(3, c.values));
    Text name = f_get_temp_file_name(*s, "xml");
    ASSERT_TRUE(name) << c.name;
    EXPECT_EQ(name->rfind(c.begins, 0), 0u) << c.name << ": " << *name;
    EXPECT_TRUE(std::regex_match(name->substr(std::string(c.begins).size()),
                                 std::regex(R"(05032024140709045[1-9][0-9]{0,4}\.xml)")))
        << c.name << ": " << *name;
  }
}

TEST_F(TempNameTest, WorkerProgramPrefixFromItsValues) {
  auto s = session(true);
  u_nv_app app(*s);
  app.uof_set_login("Jose Carlos");
  app.uof_set_sessao(44);
  EXPECT_EQ(f_get_temp_file_name(*s, "txt")->rfind("JoseCarlos44_", 0), 0u);
  app.uof_set_app("orvex");
  app.uof_set_usi_login("p user");
  EXPECT_EQ(f_get_temp_file_name(*s, "txt")->rfind("puser_", 0), 0u) << "the worker's portal";
}

TEST_F(TempNameTest, NullExtensionAndTenThousandNames) {
  auto s = session();
  RequestScope scope(request_with(3, {{"userLoged", "ana"}, {"gr_ses_id", "12"}}));
  EXPECT_EQ(f_get_temp_file_name(*s, std::nullopt), std::nullopt);
  EXPECT_EQ(f_get_temp_file(*s, std::nullopt), std::nullopt);
  std::set<std::string> names;
  for (int i = 0; i < 10000; ++i) names.insert(*f_get_temp_file_name(*s, "pdf"));
  EXPECT_EQ(names.size(), 10000u) << "one stopped millisecond, no name twice";

  Text path = f_get_temp_file(*s, "pdf");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->rfind("\\QUORIN\\TEMP\\05032024140709045", 0), 0u) << *path;
  EXPECT_TRUE(fs::is_regular_file(tmp_.path() / "drive" / "QUORIN" / "TEMP" /
                                  path->substr(std::string("\\QUORIN\\TEMP\\").size())))
      << "in the session's drive";
}

TEST_F(TempNameTest, ServerName) {
  auto s = session();
  const Text computer = f_get_computer_name(*s);
  ASSERT_TRUE(computer);
  EXPECT_EQ(f_get_server_name(*s), computer) << "outside a request: the bare computer name";
  {
    RequestScope scope(request_with(3, {}, {{"SERVER_PORT", "8080"}, {"SERVER_NAME", "web01"}}));
    EXPECT_EQ(f_get_server_name(*s), *computer + ":8080");
  }
  {
    RequestScope scope(request_with(3));
    EXPECT_EQ(f_get_server_name(*s), *computer + ":") << "a request without the variable";
  }
}

TEST_F(TempNameTest, SysPath) {
  auto web = session();
  EXPECT_EQ(f_get_sys_path(*web), Text("\\quorin\\tellavo\\")) << "no session, no worker";
  {
    RequestScope scope(request_with(3, {{"sys_path", "\\inetpub\\wwwroot\\tellavo\\"}}));
    EXPECT_EQ(f_get_sys_path(*web), Text("\\inetpub\\wwwroot\\tellavo\\")) << "the page's value";
  }
  {
    RequestScope scope(request_with(3));
    EXPECT_EQ(f_get_sys_path(*web), Text("")) << "a session without the value";
  }

  // The settings file is chosen once per session, so each case has a session of its own.
  EXPECT_EQ(f_get_sys_path(*session(true)), Text("\\quorin\\tellavo\\"))
      << "the main settings file";
  {
    RequestScope scope(request_with(3, {{"root", "clinica"}, {"sys_path", "\\ignored\\"}}));
    EXPECT_EQ(f_get_sys_path(*session(true)), Text("\\quorin\\webclientes\\clinica\\tellavo\\"))
        << "the client's settings folder";
  }
  {
    RequestScope scope(request_with(3, {{"root", "..\\..\\etc"}}));
    EXPECT_EQ(f_get_sys_path(*session(true)), std::nullopt) << "a refused root gives no folder";
  }
}

}  // namespace
}  // namespace quorin
