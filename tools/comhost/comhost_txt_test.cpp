// The text component as a page reaches it: "orvex11.ucom_txt" created by ProgID through comhost
// over a SQLite database with the system's schema under the test's drive: select, read, write,
// the refusal before a selection, and the receipt member without a selected template.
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

class ComhostTxtTest : public DriveTest {
 protected:
  ComhostTxtTest() : DriveTest("quorin-comhost-txt-") {}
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
    db.execute("INSERT INTO wtxt (wtxt_nome, wtxt_parag, wtxt_texto) VALUES ('RECIBO', 1, 'Recebi de <b>x</b>')");
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    db.commit();
  }
  void TearDown() override {
    db.disconnect();
    DriveTest::TearDown();
  }
  std::string value(const std::string& sql) {
    platform::db::Row row;
    db.select_into(sql, {}, row);
    db.commit();
    if (db.sqlcode != 0 || row.empty() || row[0].is_null()) return "<none>";
    return row[0].to_string();
  }
  Outcome call(std::vector<std::string> calls) {
    std::vector<std::string> args = {"call", "orvex11.ucom_txt", "--session", "APP_NAME=tellavo"};
    args.insert(args.end(), calls.begin(), calls.end());
    return comhost(args);
  }
  platform::db::Transaction db;
};

TEST_F(ComhostTxtTest, SelectReadWrite) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = call({"--", "uof_set_txt", "RECIBO", "1", "--", "uof_get_texto", "--", "uof_set_texto",
                    "Recebi de {nome} & cia", "--", "uof_get_texto", "--", "completework"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("uof_set_txt", "true")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_get_texto", "\"Recebi de <b>x</b>\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_set_texto", "1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_get_texto", "\"Recebi de {nome} & cia\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"({"work": "committed")"), std::string::npos) << r.out;

  Outcome again = call({"--", "uof_set_txt", "RECIBO", "1", "--", "uof_get_texto"});
  EXPECT_NE(again.out.find(line("uof_get_texto", "\"Recebi de {nome} & cia\"")), std::string::npos) << again.out;
}

TEST_F(ComhostTxtTest, NothingSelectedAndTheReceiptMember) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = call({"--", "uof_set_txt", "NADA", "1", "--", "uof_set_texto", "x", "--", "i_smensagem"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("uof_set_txt", "false")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_set_texto", "-1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("i_smensagem", "\"CAB não definido.\"")), std::string::npos) << r.out;
  EXPECT_EQ(value("SELECT COUNT(*) FROM wtxt"), "1");

  // The receipt member without a selected template: no receipt, the reason in the message.
  Outcome html = call({"--", "uof_get_html", "126", "1", "1", "10.5", "--", "i_smensagem"});
  EXPECT_EQ(html.status, 0) << html.out << html.err;
  EXPECT_NE(html.out.find(line("uof_get_html", "\"\"")), std::string::npos) << html.out;
  EXPECT_NE(html.out.find(line("i_smensagem", "\"CAB não definido.\"")), std::string::npos) << html.out;
}

}  // namespace
