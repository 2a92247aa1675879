// Tests of the run modes and application globals: the portal test inside and outside worker
// mode, the customer and version switches over a settings file, the version texts of the web
// application's settings file, and the application object.
#include "base/app_globals.h"

#include <memory>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "base/u_nv_app.h"
#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace asp = platform::asp;
namespace comrt = platform::comrt;
namespace win = platform::win;
namespace fs = std::filesystem;
using win::testing::write_bytes;

class AppGlobals : public ::testing::Test {
 protected:
  std::shared_ptr<rt::Session> make(bool worker) {
    auto s = std::make_shared<rt::Session>(
        std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
        std::string(worker ? worker_application_name : library_application_name));
    set_session_drive(*s, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
    return s;
  }
  // An ASP session with these values, current until the next call or the test's end.
  void enter_request(std::initializer_list<std::pair<const char*, const char*>> values) {
    scope.reset();
    request = std::make_shared<asp::RequestContext>();
    for (auto& [k, v] : values) request->add(asp::Scope::session, k, v);
    context = std::make_unique<comrt::ObjectContext>();
    context->set_item("Session", request->item("Session"));
    scope = std::make_unique<comrt::ContextScope>(context.get());
  }
  void leave_request() { scope.reset(); }
  void write_main(const std::string& text) { write_bytes(tmp.path() / "drive" / "quorin" / "quorin.ini", text); }

  win::testing::TempFolder tmp;
  std::shared_ptr<asp::RequestContext> request;
  std::unique_ptr<comrt::ObjectContext> context;
  std::unique_ptr<comrt::ContextScope> scope;
};

TEST_F(AppGlobals, WorkerModeIsTheWorkerProgramsName) {
  EXPECT_TRUE(f_is_assync(*make(true)));
  EXPECT_FALSE(f_is_assync(*make(false)));
  rt::Session other(std::make_shared<rt::ClassRegistry>(), {}, "Invoke_Function");
  EXPECT_FALSE(f_is_assync(other));
}

TEST_F(AppGlobals, PortalAndCustomMode) {
  struct Case {
    const char* what;
    bool worker;
    const char* app_word;     // u_nv_app's application word, nullptr: untouched
    const char* custom_word;  // u_nv_app's custom mode
    bool with_session;
    const char* app_name;     // session value APP_NAME, nullptr: absent
    const char* modo_custom;  // session value modo_custom
    bool orvex, custom;
  } cases[] = {
      {"no session", false, nullptr, nullptr, false, nullptr, nullptr, false, false},
      {"session without values", false, nullptr, nullptr, true, nullptr, nullptr, false, false},
      {"portal word in upper case", false, nullptr, nullptr, true, "ORVEX", "S", true, true},
      {"web edition, custom lower-case s", false, nullptr, nullptr, true, "tellavo", "s", false, false},
      {"u_nv_app ignored outside worker mode", false, "orvex", "S", true, "tellavo", "N", false, false},
      {"worker: initial values", true, nullptr, nullptr, false, nullptr, nullptr, false, false},
      {"worker: the exact word", true, "orvex", "S", false, nullptr, nullptr, true, true},
      {"worker: upper case is not the word", true, "ORVEX", "s", false, nullptr, nullptr, false, false},
      {"worker: the ASP session is not read", true, nullptr, nullptr, true, "orvex", "S", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = make(c.worker);
    u_nv_app app(*s);
    if (c.app_word) app.uof_set_app(c.app_word);
    if (c.custom_word) app.uof_set_custom_mode(c.custom_word);
    leave_request();
    if (c.with_session) {
      enter_request({});
      if (c.app_name) request->add(asp::Scope::session, "APP_NAME", c.app_name);
      if (c.modo_custom) request->add(asp::Scope::session, "modo_custom", c.modo_custom);
    }
    EXPECT_EQ(f_is_orvex(*s), c.orvex);
    EXPECT_EQ(f_get_app_name(*s), c.orvex ? "Orvex" : "Tellavo");
    EXPECT_EQ(f_is_modo_custom(*s), c.custom);
    EXPECT_TRUE(f_is_web(*s));
  }
}

TEST_F(AppGlobals, CustomerAndTissSwitches) {
  struct Case {
    const char* ini;  // the main settings file
    bool nerabo, oldtiss;
  } cases[] = {
      {"", false, false},  // defaults "N"
      {"[WEB]\nNERABO=S\n[TISS]\nOLD_MODE=n\n", true, false},
      {"[WEB]\nNERABO=s\n[TISS]\nOLD_MODE=S\n", false, true},
      {"[WEB]\nNERABO=Sim\n[TISS]\nOLD_MODE=X\n", false, true},
      {"[WEB]\nNERABO=\n[TISS]\nOLD_MODE=\n", false, true},  // an empty value is no "N"
      {"[TISS]\nOLD_MODE=N\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    write_main(c.ini);
    auto s = make(false);
    EXPECT_EQ(f_is_nerabo(*s), c.nerabo);
    EXPECT_EQ(f_is_oldtiss_mode(*s), c.oldtiss);
  }
}

TEST_F(AppGlobals, VersionTextsComeFromTheWebApplicationsFile) {
  auto s = make(false);
  EXPECT_EQ(f_get_web_settings_file(*s), "\\inetpub\\wwwroot\\tellavo\\Tellavo.ini");
  EXPECT_EQ(f_get_versao(*s), "?");
  EXPECT_EQ(f_get_versao_completa(*s), "?.?");
  const fs::path drive = tmp.path() / "drive";
  write_bytes(drive / "inetpub" / "wwwroot" / "tellavo" / "Tellavo.ini", "[Other]\nBuild=1\n");
  EXPECT_EQ(f_get_versao(*s), "?") << "no section Version";
  EXPECT_EQ(f_get_versao_completa(*s), "?.?");
  write_bytes(drive / "inetpub" / "wwwroot" / "tellavo" / "Tellavo.ini", "[version]\nbuild=512\n");
  EXPECT_EQ(f_get_versao(*s), "512");
  EXPECT_EQ(f_get_versao_completa(*s), "?.512");
  write_bytes(drive / "inetpub" / "wwwroot" / "orvex" / "Orvex.ini", "[Version]\nNumber=11\nBuild=7\n");
  enter_request({{"APP_NAME", "orvex"}});
  EXPECT_EQ(f_get_web_settings_file(*s), "\\inetpub\\wwwroot\\orvex\\Orvex.ini");
  EXPECT_EQ(f_get_versao(*s), "7");
  EXPECT_EQ(f_get_versao_completa(*s), "11.7");
}

TEST_F(AppGlobals, IdentityTextIsARegistryFormGuid) {
  const std::string id = f_versao_com_plus();
  ASSERT_EQ(id.size(), 36u);
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(id[i], '-');
    else
      EXPECT_TRUE((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'A' && id[i] <= 'F')) << id;
  }
}

TEST_F(AppGlobals, ApplicationObjectHoldsTheSessionsGlobals) {
  auto s = make(false);
  kelvamo_pb& app = s->state<kelvamo_pb>();
  EXPECT_EQ(kelvamo_pb::appname, "kelvamo_pb");
  EXPECT_EQ(&app.sqlca, &platform::db::sqlca(*s));
  EXPECT_EQ(app.g_versao, "");
  EXPECT_EQ(app.g_mdiname, nullptr);
  w_principal window;
  EXPECT_TRUE(window.wf_is_remoto());
  EXPECT_EQ(window.wf_get_empresa_cod(), "");
  EXPECT_EQ(&s->state<kelvamo_pb>(), &app);
}

}  // namespace
}  // namespace quorin
