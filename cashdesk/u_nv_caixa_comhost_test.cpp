// A payment for a service order as a page makes it through dynamic invocation: comhost creates
// "orvex11.ucom_invoke_function" in an object context, the page adds the order's key to the bag
// and invokes uof_teste_caixa of the run-time library "caixa_teste.pbd" (its classes.so), which
// creates the cash desk by class name and runs uof_gerar_mte late bound, the whole chain: item
// linking, the internal note processed by billing, the till posting at the reception, the
// payment item and its receipt movement. The database is a SQLite file of the drive with the
// schema and the whole payment's fixture (an adult patient, an order of two billed items with a
// fee rule, a reception sector the user belongs to, the accounts and billing settings); the test
// reads the file afterwards through a connection of its own. The server's clock is the
// machine's: nothing asserted depends on the date.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cashdesk/caixa_chain_fixture_test.h"
#include "platform/db/transaction.h"
#include "schema/schema.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::comhost::testing;

class CaixaComhost : public DriveTest {
 protected:
  CaixaComhost() : DriveTest("quorin-caixa-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin" / "temp");
    db_.dbms = "SQLITE";
    db_.database = (drive_ / "quorin" / "app.db").string();
    db_.dbparm = "Create='Yes'";
    db_.connect();
    ASSERT_EQ(db_.sqlcode, 0) << db_.sqlerrtext;
    quorin::apply_schema(db_);
    for (const char* sql : quorin::testing::caixa_chain_rows) {
      db_.execute(sql);
      ASSERT_EQ(db_.sqlcode, 0) << sql << ": " << db_.sqlerrtext;
    }
    db_.commit();
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Timeout=5000\n";
    install_test_library("caixa_teste.pbd", QUORIN_CAIXA_TEST_LIBRARY);
    ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  }
  void TearDown() override {
    db_.disconnect();
    DriveTest::TearDown();
  }
  Outcome gerar_mte(int serie, int num) {
    return comhost({"call", "orvex11.ucom_invoke_function", "--session", "APP_NAME=tellavo", "--session",
                    "userLoged=ANA", "--", "add", "osm_serie", std::to_string(serie), "--", "add", "osm_num",
                    std::to_string(num), "--", "invoke_ex", "uof_teste_caixa", "caixa_teste.pbd", "--", "get", "ok",
                    "--", "get", "msg"});
  }
  // Rows of `sql`, one line each, values followed by "|", "~" for null.
  std::string rows(const std::string& sql) {
    std::string out;
    platform::db::Cursor c = db_.declare_cursor(sql);
    db_.open(c);
    EXPECT_EQ(db_.sqlcode, 0) << sql << ": " << db_.sqlerrtext;
    platform::db::Row row;
    while (db_.fetch(c, row)) {
      for (const auto& v : row) out += (v.is_null() ? std::string("~") : v.to_string()) + "|";
      out += "\n";
    }
    db_.close(c);
    return out;
  }
  std::string log_text() {
    std::ifstream in(drive_ / "Quorin" / "log_mte_proc_interrompido.txt", std::ios::binary);
    if (!in) in.open(drive_ / "quorin" / "log_mte_proc_interrompido.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  platform::db::Transaction db_;
};

TEST_F(CaixaComhost, GerarMteThroughTheInvocationComponent) {
  Outcome o = gerar_mte(1, 1);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find(line("invoke_ex", "\"\"")), std::string::npos) << o.out;

  EXPECT_NE(o.out.find(line("get", "\"S\"")), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(line("get", "\"\"")), std::string::npos) << o.out;
  // The payment: type "A", posted ("D"), 100.00, at the reception of sector REC by ANA, the
  // patient paying, its note and its till lot recorded.
  EXPECT_EQ(rows("SELECT mte_seq, mte_tipo, mte_status, mte_valor, mte_recepcao, mte_str_recep, mte_usr_login, "
                 "mte_ind_pac_resp, mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_mcc_serie_caixa = mte_serie, "
                 "mte_mcc_lote_caixa IS NOT NULL, mte_del_logica FROM mte"),
            "1|A|D|100.00|R|REC|ANA|S|NC|C|1|1|1|N|\n");
  // Both items linked to it with fee rule 1 and competence 202405; the order closed.
  EXPECT_EQ(rows("SELECT smm_num, smm_sfat, smm_mte_seq, smm_mte_serie = mte_serie, smm_hon_seq, smm_yymm FROM smm "
                 "JOIN mte ON 1 = 1 ORDER BY smm_num"),
            "1|F|1|1|1|202405|\n2|F|1|1|1|202405|\n");
  EXPECT_EQ(rows("SELECT osm_status FROM osm"), "F|\n");
  // The internal note, processed by billing.
  EXPECT_EQ(rows("SELECT nfs_tipo, nfs_serie, nfs_numero, nfs_valor, nfs_emp_codigo, nfs_status, nfs_emp_cod FROM nfs"),
            "NC|C|1|100.00|001|P|1|\n");
  // The till lot: the reception account carries the net (the direct-receipt entry of the
  // item-less payment is 0 and skipped).
  EXPECT_EQ(rows("SELECT mcc_ccr, mcc_tipo, mcc_deb, mcc_cre FROM mcc JOIN mte ON mcc_serie = mte_mcc_serie_caixa AND "
                 "mcc_lote = mte_mcc_lote_caixa ORDER BY mcc_seq"),
            "CXREC|R|100.00|0.00|\n");
  // Item 1: "W", 100.00, processed, its receipt movement of the whole net on till account 999.
  EXPECT_EQ(rows("SELECT rdi_seq, rdi_forma_pag, rdi_valor, rdi_lib_repasse, rdi_recepcao, rdi_usr_login, mns_tipo, "
                 "mns_vlr, mns_ccr_cod FROM rdi JOIN mns ON mns_serie = rdi_mns_serie AND mns_num = rdi_mns_num"),
            "1|W|100.00|P|R|ANA|RN|100.00|999|\n");
  // The interruption log: the linking's and the note's entries, no failure.
  const std::string log = log_text();
  const std::size_t linking = log.find("] u_nv_caixa.uof_processar_smm:131\r\n\tmte_serie = ");
  const std::size_t note = log.find("] u_nv_caixa.uof_processar_mte:10\r\n\tmte_serie = ");
  ASSERT_NE(linking, std::string::npos) << log;
  ASSERT_NE(note, std::string::npos) << log;
  EXPECT_LT(linking, note) << log;
  EXPECT_NE(log.find(", mte_seq = 1, mte_status = 'X'\r\n", linking), std::string::npos) << log;
  EXPECT_NE(log.find(", mte_seq = 1, mte_status = 'Z'\r\n", note), std::string::npos) << log;
  EXPECT_EQ(log.find("uof_gerar_mte:"), std::string::npos) << log;
  const std::string after = rows("SELECT * FROM mte") + rows("SELECT * FROM smm ORDER BY smm_num");

  // An order that does not exist: refused, nothing written.
  Outcome missing = gerar_mte(1, 77);
  ASSERT_EQ(missing.status, 0) << missing.out << missing.err;
  EXPECT_NE(missing.out.find(line("get", "\"N\"")), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find(line("get", "\"Ordem de serviço não encontrada.\"")), std::string::npos) << missing.out;
  EXPECT_EQ(rows("SELECT * FROM mte") + rows("SELECT * FROM smm ORDER BY smm_num"), after);

  // The same order again: its items are taken, no second payment.
  Outcome again = gerar_mte(1, 1);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find(line("get", "\"N\"")), std::string::npos) << again.out;
  EXPECT_EQ(rows("SELECT COUNT(*) FROM mte WHERE mte_del_logica = 'N'"), "1|\n");
}

}  // namespace
