// The Web DataWindow server's item access and additions as a page reaches them: created by ProgID
// through comhost inside an object context, called late bound: typed items read as texts, the
// guarded getter's initial value, statuses by name, saveas kept in the export folder, the
// cumulative filter and the service classes' messages as HTML.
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
    " column=(type=date update=yes updatewhereclause=yes name=born dbname=\"qd_item.born\")\n"
    " retrieve=\"SELECT id, name, born FROM qd_item ORDER BY id\" update=\"qd_item\" updatewhere=0"
    " updatekeyinplace=no)\n"
    "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tabsequence=10)\n";

class ComhostHtmlDwItemsTest : public DriveTest {
 protected:
  ComhostHtmlDwItemsTest() : DriveTest("quorin-comhost-htmldw-items-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin" / "temp");
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n";
    db.dbms = "SQLITE";
    db.database = (drive_ / "quorin" / "app.db").string();
    db.dbparm = "Create='Yes'";
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    quorin::apply_schema(db);
    db.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL, born DATE)");
    db.execute("INSERT INTO qd_item VALUES (1, 'um', '2024-03-05'), (2, 'dois', NULL)");
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    db.commit();
  }
  void TearDown() override {
    db.disconnect();
    DriveTest::TearDown();
  }
  platform::db::Transaction db;
};

TEST_F(ComhostHtmlDwItemsTest, MembersLateBound) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = comhost({"call", "orvex11.HTMLDataWindow", "--session", "APP_NAME=tellavo", "--", "create", item_source,
                       "--", "settransobject", "--", "retrieve", "--", "getitemstring", "1", "name", "--",
                       "getitemdate", "1", "born", "--", "getitemdate", "99", "born", "--", "getitemstatus", "1",
                       "name", "primary", "--", "setitemstring", "2", "name", "DOIS", "--", "getitemstatusbycolnum",
                       "2", "0", "PRIMARY!", "--", "saveas", "..\\fora.csv", "CSV!", "true", "--", "saveas",
                       "lista.csv", "csv", "true", "--", "setfiltercumulative", "id > 0", "--", "addfilter",
                       "id < 9", "--", "describe", "DataWindow.Table.Filter", "--", "isrownew", "1", "--",
                       "uof_get_msg", "--", "completework"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("getitemstring", "\"um\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("getitemdate", "\"2024-03-05\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("getitemdate", "\"1900-01-01\"")), std::string::npos) << r.out;  // the error path
  EXPECT_NE(r.out.find(line("getitemstatus", "\"NotModified!\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("getitemstatusbycolnum", "\"DataModified!\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("saveas", "-1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("saveas", "1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("describe", "\"id > 0 and id < 9\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("isrownew", "false")), std::string::npos) << r.out;
  // The recorded getter error reaches the page as an error box.
  EXPECT_NE(r.out.find("<div class='msg error'>"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(drive_ / "quorin" / "temp" / "lista.csv"));
  EXPECT_FALSE(fs::exists(drive_ / "quorin" / "fora.csv"));
}

}  // namespace
