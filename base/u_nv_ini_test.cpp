// Tests of the settings files and the settings table: which file a session uses, the
// client-to-main fallback, getboolean, the table lookup and the order of f_busca_dupla_ini,
// over small ini files and a fresh SQLite database with the `ini` table.
#include "base/u_nv_ini.h"

#include <memory>

#include <gtest/gtest.h>

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "base/settings_lookup.h"
#include "base/u_nv_app.h"
#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"
#include "platform/win/debug_output.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace asp = platform::asp;
namespace comrt = platform::comrt;
namespace win = platform::win;
namespace fs = std::filesystem;
using win::testing::read_bytes;
using win::testing::write_bytes;

// A session on a fresh drive, with an ASP session holding "root" when one is given.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    set_session_drive(*session, win::DriveMap::at(drive(), tmp.path()));
    fs::create_directories(drive() / "quorin");
  }
  fs::path drive() const { return tmp.path() / "drive"; }
  fs::path main_ini() const { return drive() / "quorin" / "quorin.ini"; }
  fs::path client_ini(const std::string& root) const {
    return drive() / "quorin" / "webclientes" / root / "quorin.ini";
  }
  // Makes an object context whose ASP session holds "root" = `root`, current from now on.
  void enter_request(const std::string& root) {
    scope.reset();  // the previous context's scope ends first, restoring none
    request = std::make_shared<asp::RequestContext>();
    request->add(asp::Scope::session, "root", root);
    context = std::make_unique<comrt::ObjectContext>();
    context->set_item("Session", request->item("Session"));
    scope = std::make_unique<comrt::ContextScope>(context.get());
  }
  void connect_database() {
    auto& sqlca = platform::db::sqlca(*session);
    sqlca.dbms = "SQLITE";
    sqlca.database = (tmp.path() / "quorin.db").string();
    sqlca.dbparm = "Create='Yes'";
    sqlca.connect();
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrtext;
    apply_schema(sqlca);
  }
  void add_row(const std::string& grp, const std::string& cod, std::optional<std::string> value) {
    auto& sqlca = platform::db::sqlca(*session);
    sqlca.execute("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES (?, ?, ?)",
                  {rt::Value::string(grp), rt::Value::string(cod),
                   value ? rt::Value::string(*value) : rt::Value::null(rt::Kind::String)});
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrtext;
  }

  win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> session = std::make_shared<rt::Session>(
      std::make_shared<rt::ClassRegistry>(), rt::LibraryList{}, std::string(library_application_name));
  std::shared_ptr<asp::RequestContext> request;
  std::unique_ptr<comrt::ObjectContext> context;
  std::unique_ptr<comrt::ContextScope> scope;
};

TEST_F(Settings, FileInUseFollowsTheSessionRoot) {
  {
    u_nv_ini ini(*session);  // no COM+ context: the main file
    EXPECT_EQ(ini.getfilename(), "C:\\quorin\\quorin.ini");
    EXPECT_TRUE(ini.is_main());
  }
  auto other = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>());
  set_session_drive(*other, win::DriveMap::at(drive(), tmp.path()));
  enter_request("clinica1");
  u_nv_ini ini(*other);
  EXPECT_EQ(ini.getfilename(), "C:\\quorin\\webclientes\\clinica1\\quorin.ini");
  EXPECT_FALSE(ini.is_main());
  EXPECT_FALSE(ini.is_refused());
}

TEST_F(Settings, DefaultIsComputedOncePerSession) {
  enter_request("a");
  EXPECT_EQ(u_nv_ini(*session).getfilename(), "C:\\quorin\\webclientes\\a\\quorin.ini");
  request->add(asp::Scope::session, "root", "b");
  EXPECT_EQ(f_get_ini(*session).getfilename(), "C:\\quorin\\webclientes\\a\\quorin.ini");
  u_nv_ini(*session).set_file_name_default("\\quorin\\outro.ini");
  EXPECT_EQ(u_nv_ini(*session).getfilename(), "C:\\quorin\\outro.ini");
}

TEST_F(Settings, RootMustNameOneFolder) {
  const char* refused[] = {"..", ".", "a\\b", "a/b", "..\\..\\etc", "C:x", "x.", " x", "x ",
                           "x*", "x?", "a\tb", "a\nb", "x|y", "\"x\""};
  write_bytes(main_ini(), "[quorin]\nDatabase=main.db\n");
  for (const char* root : refused) {
    SCOPED_TRACE(root);
    EXPECT_FALSE(u_nv_ini::valid_root(root));
    auto s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>());
    set_session_drive(*s, win::DriveMap::at(drive(), tmp.path()));
    enter_request(root);
    win::DebugCapture capture;
    u_nv_ini ini(*s);
    EXPECT_TRUE(ini.is_refused());
    EXPECT_EQ(ini.getfilename(), "");  // no file: the database connect finds none
    EXPECT_FALSE(ini.is_main());
    EXPECT_EQ(ini.set("quorin", "x", "1"), -1);
    EXPECT_EQ(capture.lines().size(), 1u);
    // Reads still find the main file's keys, as for a client file that is missing.
    EXPECT_EQ(ini.getstring("quorin", "Database", "?"), "main.db");
  }
  for (const char* root : {"clinica1", "Clínica São José", "a.b", "x-1_2"})
    EXPECT_TRUE(u_nv_ini::valid_root(root)) << root;
}

TEST_F(Settings, MainFileIsTheMainFileItselfNotASubstring) {
  struct Case {
    const char* name;
    bool main;
  } cases[] = {
      {"\\quorin\\quorin.ini", true},
      {"\\QUORIN\\Quorin.INI", true},
      {"C:\\quorin\\quorin.ini", true},
      {"\\quorin\\x\\..\\quorin.ini", true},
      {"\\quorin\\quorin.ini.bak", false},
      {"\\outro\\quorin\\quorin.ini", false},
      {"\\quorin\\webclientes\\a\\quorin.ini", false},
  };
  u_nv_ini ini(*session);
  for (const Case& c : cases) {
    ini.setfilename(c.name);
    EXPECT_EQ(ini.is_main(), c.main) << c.name;
  }
}

TEST_F(Settings, ClientFileFallsBackToTheMainFileKeyByKey) {
  write_bytes(main_ini(),
              "[quorin]\nonly_main=M\nboth=main\nempty=main\nmarker=main\nn_both=2\nn_marker=3\n"
              "n_text=4\n");
  write_bytes(client_ini("c1"),
              "[QUORIN]\nONLY_CLIENT=C\nBoth=client\nempty=\nmarker=?!\nn_both=1\nn_marker=-54321\n"
              "n_text=abc\n");
  enter_request("c1");
  u_nv_ini ini(*session);
  struct Case {
    const char* key;
    const char* want;
    const char* what;
  } strings[] = {
      {"only_client", "C", "client value"},
      {"only_main", "M", "missing in the client file: the main file"},
      {"both", "client", "the client file wins; letter case ignored"},
      {"empty", "", "an empty client value is a value"},
      {"marker", "main", "the marker value counts as missing"},
      {"nowhere", "dflt", "the caller's default"},
  };
  for (const Case& c : strings) EXPECT_EQ(ini.getstring("quorin", c.key, "dflt"), c.want) << c.what;
  struct IntCase {
    const char* key;
    std::int32_t want;
    const char* what;
  } ints[] = {
      {"n_both", 1, "client value"},
      {"n_marker", 3, "the marker value counts as missing"},
      {"n_text", 4, "no integer in the client file: the main file"},
      {"nowhere", 9, "the caller's default"},
  };
  for (const IntCase& c : ints) EXPECT_EQ(ini.getint("quorin", c.key, 9), c.want) << c.what;
  // Plain reads do not fall back.
  EXPECT_EQ(ini.getstring("\\quorin\\quorin.ini", "quorin", "only_client", "d"), "d");
  EXPECT_EQ(ini.getint("\\quorin\\quorin.ini", "quorin", "n_both", 0), 2);
}

TEST_F(Settings, MissingClientFileReadsTheMainFile) {
  write_bytes(main_ini(), "[quorin]\nk=main\n");
  enter_request("semarquivo");
  u_nv_ini ini(*session);
  EXPECT_EQ(ini.getstring("quorin", "k", "d"), "main");
  EXPECT_FALSE(fs::exists(client_ini("semarquivo")));
}

TEST_F(Settings, SetWritesTheFileInUse) {
  write_bytes(main_ini(), "[quorin]\nk=main\n");
  fs::create_directories(client_ini("c1").parent_path());
  enter_request("c1");
  u_nv_ini ini(*session);
  EXPECT_EQ(ini.set("quorin", "k", "client"), 1);
  EXPECT_EQ(ini.getstring("quorin", "k", "d"), "client");
  EXPECT_EQ(read_bytes(main_ini()), "[quorin]\nk=main\n");
  EXPECT_NE(read_bytes(client_ini("c1")).find("k=client"), std::string::npos);
  EXPECT_EQ(ini.set("quorin", "bad=key", "x"), -1);
}

TEST_F(Settings, GetBoolean) {
  write_bytes(main_ini(),
              "[b]\nsim=Sim\nyes=yes\ntrue=True\nverd=Verdadeiro\nnao=Não\nno=No\nfalse=false\n"
              "one=1\nzero=0\nempty=\nblank=\" x\"\n");
  u_nv_ini ini(*session);
  struct Case {
    const char* key;
    std::optional<bool> want;  // nullopt: the default, whichever it is
  } cases[] = {
      {"sim", true},        {"yes", true},         {"true", true},  {"verd", true},
      {"nao", false},       {"no", false},         {"false", false}, {"one", std::nullopt},
      {"zero", std::nullopt}, {"empty", std::nullopt}, {"blank", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const Case& c : cases)
    for (bool def : {true, false})
      EXPECT_EQ(ini.getboolean("B", c.key, def), c.want.value_or(def)) << c.key << " default " << def;
}

TEST_F(Settings, TableLookup) {
  connect_database();
  add_row("G", "VALUE", "x");
  add_row("G", "NULL", std::nullopt);
  add_row("G", "EMPTY", "");
  EXPECT_EQ(f_busca_ini(*session, "G", "VALUE"), "x");
  EXPECT_EQ(f_busca_ini(*session, "G", "NULL"), std::nullopt);
  EXPECT_EQ(f_busca_ini(*session, "G", "EMPTY"), "");
  EXPECT_EQ(f_busca_ini(*session, "G", "MISSING"), std::nullopt);
  EXPECT_EQ(f_busca_ini(*session, "G'; DROP TABLE ini; --", "VALUE"), std::nullopt);
  EXPECT_EQ(f_busca_ini_row(*session, "G", "NULL").status, ini_lookup::Status::found);
  EXPECT_EQ(f_busca_ini_row(*session, "G", "MISSING").status, ini_lookup::Status::missing);
  EXPECT_EQ(f_busca_ini(*session, "G", "VALUE"), "x");
}

TEST_F(Settings, FailedTableQueryIsNoStoredValue) {
  // Not connected: the query fails; that is neither a value nor an empty text.
  win::DebugCapture capture;
  ini_lookup row = f_busca_ini_row(*session, "G", "C");
  EXPECT_EQ(row.status, ini_lookup::Status::failed);
  EXPECT_EQ(f_busca_ini(*session, "G", "C"), std::nullopt);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find("f_busca_ini(G, C)"), std::string::npos);
  // The combined lookup goes on to the settings file.
  write_bytes(main_ini(), "[S]\nK=file\n");
  EXPECT_EQ(f_busca_dupla_ini(*session, "G", "C", "S", "K", "d"), "file");
}

TEST_F(Settings, DoubleLookupOrder) {
  struct Case {
    const char* what;
    const char* file;                   // main settings file
    std::optional<std::optional<std::string>> row;  // table row (G, C): none, Null or a value
    const char* code;
    const char* key;
    const char* want;
  } cases[] = {
      {"file [group] code first", "[G]\nC=f1\n[S]\nK=f2\n", std::optional<std::string>("t"), "C", "K", "f1"},
      {"then the table", "[S]\nK=f2\n", std::optional<std::string>("t"), "C", "K", "t"},
      {"a file value of '?' counts as absent", "[G]\nC=?\n[S]\nK=f2\n", std::optional<std::string>("t"), "C", "K", "t"},
      {"an empty table value is a value", "[S]\nK=f2\n", std::optional<std::string>(""), "C", "K", ""},
      {"a Null table value: file [section] key", "[S]\nK=f2\n", std::optional<std::string>(), "C", "K", "f2"},
      {"no row: file [section] key", "[S]\nK=f2\n", std::nullopt, "C", "K", "f2"},
      {"nowhere: the default", "", std::nullopt, "C", "K", "dflt"},
      {"an empty file value is a value", "[G]\nC=\n", std::optional<std::string>("t"), "C", "K", ""},
      // Code and key equal: the first file read is skipped, the table comes first.
      {"equal names: table first", "[G]\nC=f1\n[S]\nC=f2\n", std::optional<std::string>("t"), "C", "C", "t"},
      {"equal names, no row: file [section] key", "[G]\nC=f1\n[S]\nC=f2\n", std::nullopt, "C", "C", "f2"},
      {"names compared exactly", "[G]\nC=f1\n", std::optional<std::string>("t"), "C", "c", "f1"},
  };
  connect_database();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(main_ini(), c.file);
    platform::db::sqlca(*session).execute("DELETE FROM ini");
    if (c.row) add_row("G", c.code, *c.row);
    EXPECT_EQ(f_busca_dupla_ini(*session, "G", c.code, "S", c.key, "dflt"), c.want);
  }
}

TEST_F(Settings, DoubleLookupReadsTheClientFileFirst) {
  write_bytes(main_ini(), "[G]\nC=main\n");
  write_bytes(client_ini("c1"), "[G]\nC=client\n");
  enter_request("c1");
  connect_database();
  EXPECT_EQ(f_busca_dupla_ini(*session, "G", "C", "S", "K", "d"), "client");
}

TEST_F(Settings, WebServiceModeTakesTheSupportLogin) {
  u_nv_app app(*session);
  app.uof_set_is_web_service();
  EXPECT_EQ(app.uof_get_login(), "BROMELIAX");
  EXPECT_TRUE(app.uof_get_is_webservice());
  auto other = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>());
  set_session_drive(*other, win::DriveMap::at(drive(), tmp.path()));
  write_bytes(main_ini(), "[quorin]\nSupportLogin=SUPORTE\n");
  u_nv_app second(*other);
  second.uof_set_is_web_service();
  EXPECT_EQ(second.uof_get_login(), "SUPORTE");
  EXPECT_EQ(second.uof_get_app(), "webservice");
}

}  // namespace
}  // namespace quorin
