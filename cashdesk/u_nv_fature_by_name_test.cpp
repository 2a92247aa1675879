// Billing notes as a page reaches them through dynamic invocation: comhost creates
// "orvex11.ucom_invoke_function" in an object context, the page adds the note's key to the bag and
// invokes uof_teste_nota of the run-time library "faturamento_teste.pbd" (its classes.so), which
// creates the billing object by class name and processes or cancels the note late bound. The
// database is a SQLite file of the drive with the schema and a small note; the work is committed
// by the object context, and the test reads the file afterwards through a connection of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "schema/schema.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::comhost::testing;
using platform::rt::Value;

class NotesByName : public DriveTest {
 protected:
  NotesByName() : DriveTest("quorin-notas-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin" / "temp");
    db_.dbms = "SQLITE";
    db_.database = (drive_ / "quorin" / "app.db").string();
    db_.dbparm = "Create='Yes'";
    db_.connect();
    ASSERT_EQ(db_.sqlcode, 0) << db_.sqlerrtext;
    quorin::apply_schema(db_);
    for (const char* sql : {
             "INSERT INTO ccr (ccr_cod, ccr_tipo, ccr_nat, ccr_dini, ccr_sini, ccr_rec, ccr_sld) VALUES "
             "('MED10', 0, 'C', '2024-01-01 00:00:00', 0, 0, 0), ('RAD', 0, 'C', '2024-01-01 00:00:00', 0, 0, 0)",
             "INSERT INTO cfg (cfg_matriz) VALUES ('M')",
             "INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (10, 'Dr. Ana', 'MED10')",
             "INSERT INTO str (str_cod, str_nome, str_cc) VALUES ('RAD', 'Radiologia', 'RAD')",
             "INSERT INTO hon (hon_seq, hon_cc1, hon_pc1, hon_cc3, hon_pc3, hon_gmr_cod, hon_emp_cod, "
             "hon_psv_solic, hon_ctf_categ, hon_ih_origem) VALUES (1, '99999', 60, '99999', 40, 0, 0, 0, '0', 'A')",
             "INSERT INTO osm (osm_serie, osm_num, osm_cnv, osm_str, osm_mreq) VALUES (1, 1, '001', 'PS', 10)",
             "INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_dt_emis, nfs_valor, nfs_status, nfs_str_cod) "
             "VALUES ('NR', 'R', 5, '2024-06-10 00:00:00', 25, 'A', 'RAD')",
             "INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
             "smm_hon_seq) VALUES (1, 1, 1, 10, 'RAD', 100, 1, '202406', 1)",
             "INSERT INTO glf (glf_osm_serie, glf_osm_num, glf_smm_num, glf_vlr_item, glf_nfs_tipo, glf_nfs_serie, "
             "glf_nfs_numero) VALUES (1, 1, 1, 25, 'NR', 'R', 5)"}) {
      db_.execute(sql);
      ASSERT_EQ(db_.sqlcode, 0) << sql << ": " << db_.sqlerrtext;
    }
    db_.commit();
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Timeout=5000\n";
    install_test_library("faturamento_teste.pbd", QUORIN_NOTES_TEST_LIBRARY);
    ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  }
  void TearDown() override {
    db_.disconnect();
    DriveTest::TearDown();
  }
  Outcome call(const std::string& acao) {
    return comhost({"call", "orvex11.ucom_invoke_function", "--session", "APP_NAME=tellavo", "--session",
                    "userLoged=ANA", "--", "add", "acao", acao, "--", "add", "tipo", "NR", "--", "add", "serie", "R",
                    "--", "add", "numero", "5", "--", "invoke_ex", "uof_teste_nota", "faturamento_teste.pbd", "--",
                    "get", "msg"});
  }
  std::string scalar(const std::string& sql) {
    platform::db::Row row;
    db_.select_into(sql, {}, row);
    EXPECT_EQ(db_.sqlcode, 0) << sql << ": " << db_.sqlerrtext;
    return row.empty() || row[0].is_null() ? "<null>" : row[0].to_string();
  }
  platform::db::Transaction db_;
};

TEST_F(NotesByName, AFunctionInvokedByNameProcessesAndCancelsANote) {
  Outcome o = call("processar");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find(line("invoke_ex", "\"\"")), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(line("get", "\"\"")), std::string::npos) << "the processing's text is empty\n" << o.out;
  EXPECT_NE(o.out.find("\"work\": \"committed\""), std::string::npos) << o.out;
  EXPECT_EQ(scalar("SELECT nfs_status || nfs_usr_login FROM nfs"), "PANA");
  EXPECT_EQ(scalar("SELECT mcc_cre FROM mcc WHERE mcc_ccr = 'MED10'") + " " +
                scalar("SELECT mcc_cre FROM mcc WHERE mcc_ccr = 'RAD'") + " " + scalar("SELECT COUNT(*) FROM mcc"),
            "15.00 10.00 2");
  EXPECT_EQ(scalar("SELECT mns_tipo FROM mns") + scalar("SELECT mns_vlr FROM mns"), "NR25.00");

  Outcome again = call("processar");
  EXPECT_NE(again.out.find(line("get", "\"Esta nota fiscal já foi processada por outro usuário.\"")),
            std::string::npos)
      << again.out;

  Outcome cancel = call("cancelar");
  ASSERT_EQ(cancel.status, 0) << cancel.out << cancel.err;
  EXPECT_NE(cancel.out.find(line("get", "\"\"")), std::string::npos) << cancel.out;
  EXPECT_EQ(scalar("SELECT nfs_status FROM nfs"), "A");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc") + scalar("SELECT COUNT(*) FROM mns") + scalar("SELECT COUNT(*) FROM ext"),
            "000");
  EXPECT_EQ(scalar("SELECT ccr_sld FROM ccr WHERE ccr_cod = 'MED10'"), "0.00");
}

}  // namespace
