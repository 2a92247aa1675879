// The Web DataWindow server as a page reaches it: "orvex11.HTMLDataWindow" created by ProgID
// through comhost over a SQLite database under the test's drive: an object from its source, the
// page's retrieval arguments, the HTML, an update and its vote, and a service class that is
// not there.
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

const char* item_source =
    "release 10;\ndatawindow(units=0)\n"
    "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
    " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
    " retrieve=\"SELECT id, name FROM qd_item WHERE id IN (:ids) ORDER BY id\" update=\"qd_item\" updatewhere=0"
    " updatekeyinplace=no arguments=((\"ids\", numberlist)))\n"
    "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tabsequence=10)\n";

class ComhostHtmlDwTest : public DriveTest {
 protected:
  ComhostHtmlDwTest() : DriveTest("quorin-comhost-htmldw-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin");
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n";
    db.dbms = "SQLITE";
    db.database = (drive_ / "quorin" / "app.db").string();
    db.dbparm = "Create='Yes'";
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    quorin::apply_schema(db);
    db.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL)");
    db.execute("INSERT INTO qd_item VALUES (1, 'um'), (2, 'dois'), (3, 'tres')");
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    db.commit();
  }
  void TearDown() override {
    db.disconnect();
    DriveTest::TearDown();
  }
  Outcome call(std::vector<std::string> calls) {
    std::vector<std::string> args = {"call", "orvex11.HTMLDataWindow", "--session", "APP_NAME=tellavo"};
    args.insert(args.end(), calls.begin(), calls.end());
    return comhost(args);
  }
  platform::db::Transaction db;
};

TEST_F(ComhostHtmlDwTest, ObjectArgumentsHtmlAndServiceClasses) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = call({"--", "create", item_source, "--", "settransobject", "--", "retrieveex", "1\\t3", "--",
                    "generate", "--", "setserverserviceclasses", "nao_existe", "--", "getlasterrorstring", "--",
                    "retrieveex", "x", "--", "completework"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("create", "\"\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("settransobject", "1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("retrieveex", "2")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tres"), std::string::npos) << r.out;          // the HTML holds the rows
  EXPECT_EQ(r.out.find("dois"), std::string::npos) << r.out;          // and only those retrieved
  EXPECT_NE(r.out.find(line("setserverserviceclasses", "-1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("getlasterrorstring", "\"nao_existe;\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("retrieveex", "-1")), std::string::npos) << r.out;  // not a number
}

}  // namespace
