// The Web DataWindow server's stored objects and column protection as a page reaches them:
// "orvex11.HTMLDataWindow" created by ProgID through comhost (late bound, in an object context
// holding the page's login) over a SQLite database under the test's drive, with the object in a
// library of the application's folder: a stored version replaces it for its tester only, and a
// column bound to a function is not editable on retrieved rows for a login without it, and an
// object whose "fnc" text lists a function the login lacks is refused (-2) and cleared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "schema/schema.h"
#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::comhost::testing;

std::string source(const std::string& where) {
  return "release 10;\ndatawindow(units=0)\n"
         "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
         " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
         " column=(type=char(10) update=yes updatewhereclause=yes name=code dbname=\"qd_item.code\")\n"
         " retrieve=\"SELECT id, name, code FROM qd_item " + where + " ORDER BY id\" update=\"qd_item\" updatewhere=0)\n"
         "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tag=\"Nome\" tabsequence=10)\n"
         "column(band=detail id=3 x=\"20\" y=\"0\" height=\"10\" width=\"10\" name=code tabsequence=20)\n";
}

class ComhostHtmlDwDwoTest : public DriveTest {
 protected:
  ComhostHtmlDwDwoTest() : DriveTest("quorin-comhost-htmldw-dwo-") {}
  void SetUp() override {
    DriveTest::SetUp();
    const fs::path lib = drive_ / "quorin" / "pbd11" / "tellavo" / "web.pbd";
    fs::create_directories(lib);
    std::ofstream(lib / "d_qd.srd") << source("");
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n";
    db.dbms = "SQLITE";
    db.database = (drive_ / "quorin" / "app.db").string();
    db.dbparm = "Create='Yes'";
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    quorin::apply_schema(db);
    db.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60), code VARCHAR(10))");
    db.execute("INSERT INTO qd_item VALUES (1, 'um', 'A'), (2, 'dois', 'B'), (3, 'tres', 'C')");
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    db.commit();
    ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  }
  void TearDown() override {
    db.disconnect();
    DriveTest::TearDown();
  }
  Outcome call(const std::string& login, std::vector<std::string> calls) {
    std::vector<std::string> args = {"call", "orvex11.HTMLDataWindow", "--session", "APP_NAME=tellavo",
                                     "--session", "userLoged=" + login};
    args.insert(args.end(), calls.begin(), calls.end());
    return comhost(args);
  }
  platform::db::Transaction db;
};

TEST_F(ComhostHtmlDwDwoTest, AStoredVersionReplacesTheLibraryObjectForItsTester) {
  db.execute("INSERT INTO dwo (dwo_id, dwo_dataobject, dwo_tipo, dwo_release, dwo_status, dwo_usr_login_teste, "
             "dwo_syntax) VALUES (21, 'd_qd', 'W', '1', 'T', 'TESTE', ?)",
             {platform::rt::Value::string(source("WHERE id = 3"))});
  ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
  db.commit();
  const std::vector<std::string> page = {"--", "setdwobjectdwo", "web.pbd", "d_qd", "--", "settransobject",
                                         "--", "retrieve", "--", "generate", "--", "completework"};
  Outcome tester = call("TESTE", page);
  EXPECT_EQ(tester.status, 0) << tester.out << tester.err;
  EXPECT_NE(tester.out.find(line("setdwobjectdwo", "1")), std::string::npos) << tester.out;
  EXPECT_NE(tester.out.find(line("retrieve", "1")), std::string::npos) << tester.out;
  EXPECT_NE(tester.out.find("tres"), std::string::npos) << tester.out;
  EXPECT_EQ(tester.out.find("dois"), std::string::npos) << "the stored version's rows only";

  Outcome other = call("MARIA", page);
  EXPECT_EQ(other.status, 0) << other.out << other.err;
  EXPECT_NE(other.out.find(line("retrieve", "3")), std::string::npos) << "the library object for everybody else";
}

TEST_F(ComhostHtmlDwDwoTest, AProtectedColumnForALoginWithoutTheRight) {
  db.execute("INSERT INTO fnc (fnc_cod, fnc_dataobject, fnc_ind_web, fnc_dw_campos, fnc_dw_tipo) VALUES "
             "('F_NOME', 'd_qd', 'S', 'name', 'A')");
  db.execute("INSERT INTO acs (acs_fnc_cod, acs_grp_cod, acs_nivel) VALUES ('F_NOME', 'ADM', '1')");
  db.execute("INSERT INTO uaf (uaf_usr_login, uaf_fnc_cod, uaf_ind_acesso) VALUES ('ANA', 'F_NOME', 'S')");
  ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
  db.commit();
  const std::vector<std::string> page = {"--", "setdwobject", "web.pbd", "d_qd", "--", "settransobject", "--",
                                         "retrieve", "--", "generate", "--", "describe", "name.Tag"};
  // In the JSON of the HTML an editable cell is an INPUT whose id ends with the column's name.
  const std::string name_input = "_name\\\" CLASS=", code_input = "_code\\\" CLASS=";

  Outcome refused = call("BETO", page);
  EXPECT_EQ(refused.status, 0) << refused.out << refused.err;
  EXPECT_EQ(refused.out.find(name_input), std::string::npos) << "name is not editable on retrieved rows";
  EXPECT_NE(refused.out.find(code_input), std::string::npos) << "code stays editable";
  EXPECT_NE(refused.out.find(line("describe", "\"Nome (F:A)\"")), std::string::npos) << refused.out;

  Outcome granted = call("ANA", page);
  EXPECT_EQ(granted.status, 0) << granted.out << granted.err;
  EXPECT_NE(granted.out.find(name_input), std::string::npos) << "a login with the function edits it";
  EXPECT_NE(granted.out.find(line("describe", "\"Nome\"")), std::string::npos) << granted.out;
}

TEST_F(ComhostHtmlDwDwoTest, AnObjectsFunctionListRefusesALoginWithoutOne) {
  std::ofstream(drive_ / "quorin" / "pbd11" / "tellavo" / "web.pbd" / "d_fn.srd")
      << source("") << "text(band=header x=\"0\" y=\"0\" height=\"10\" width=\"10\" text=\"F_VER,F_NOME\" name=fnc)\n";
  db.execute("INSERT INTO acs (acs_fnc_cod, acs_grp_cod, acs_nivel) VALUES ('F_NOME', 'ADM', '1')");
  db.execute("INSERT INTO uaf (uaf_usr_login, uaf_fnc_cod, uaf_ind_acesso) VALUES ('ANA', 'F_NOME', 'S')");
  ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
  db.commit();
  struct Case {
    const char* login;
    std::vector<std::string> select;
    const char* member;
    const char* result;
    const char* tag;  // Describe("name.Tag") afterwards: the object is gone on -2
  };
  const Case cases[] = {
      {"ANA", {"setdwobject", "web.pbd", "d_fn"}, "setdwobject", "1", "\"Nome\""},
      {"BETO", {"setdwobject", "web.pbd", "d_fn"}, "setdwobject", "-2", "\"\""},
      {"BETO", {"setdwobjectex", "d_fn"}, "setdwobjectex", "-2", "\"\""},
      {"BETO", {"setdwobject", "web.pbd", "d_qd"}, "setdwobject", "1", "\"Nome\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> page;
    if (c.select[0] == "setdwobjectex") page = {"--", "setdwobject", "web.pbd", "d_qd"};
    page.push_back("--");
    page.insert(page.end(), c.select.begin(), c.select.end());
    page.insert(page.end(), {"--", "describe", "name.Tag"});
    Outcome o = call(c.login, page);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find(line(c.member, c.result)), std::string::npos) << c.login << " " << c.member << ": " << o.out;
    EXPECT_NE(o.out.find(line("describe", c.tag)), std::string::npos) << c.login << " " << c.member << ": " << o.out;
  }
}

}  // namespace
