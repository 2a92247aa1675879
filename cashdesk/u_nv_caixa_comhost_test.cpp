// A payment for a service order as a page makes it through dynamic invocation: comhost creates
// "orvex11.ucom_invoke_function" in an object context, the page adds the order's key to the bag
// and invokes uof_teste_caixa of the run-time library "caixa_teste.pbd" (its classes.so), which
// creates the cash desk by class name and runs uof_gerar_mte late bound. The database is a SQLite
// file of the drive with the schema, an adult patient, an order of two billed items with a fee
// rule and a reception sector the user belongs to; the test reads the file afterwards through a
// connection of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
    for (const char* sql : {
             "INSERT INTO cfg (cfg_matriz, cfg_cid) VALUES ('M', '4300')",
             "INSERT INTO psv (psv_cod, psv_vinc, psv_emp_cod, psv_gmr_cod) VALUES (10, 'C', 0, 0)",
             "INSERT INTO hon (hon_seq, hon_pc1, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, "
             "hon_ih_origem) VALUES (1, 100, 0, 0, 0, '0', 'A')",
             "INSERT INTO str (str_cod, str_nome, str_categ, str_status) VALUES ('REC', 'Recepção', 'R', 'A')",
             "INSERT INTO stu (stu_str_cod, stu_usr_login) VALUES ('REC', 'ANA')",
             "INSERT INTO cde (cde_cod, cde_nome, cde_ufe_sigla) VALUES (3550, 'Sao Paulo', 'SP')",
             "INSERT INTO pac (pac_reg, pac_nome, pac_fis_jur, pac_cep, pac_uf, pac_dt_nasc, pac_cde, pac_cpf, "
             "pac_email, pac_fone) VALUES (1, 'Ana Adulta', 'F', '01000-000', 'SP', '1980-01-01 00:00:00', '3550', "
             "'111', 'ana@x', '1111')",
             "INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_str, osm_cnv, osm_dthr, osm_mreq) VALUES (1, 1, 1, "
             "'REC', '001', '2024-05-20 08:00:00', 10)",
             "INSERT INTO agm (agm_pac, agm_osm_serie, agm_osm_num) VALUES (1, 1, 1)",
             "INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_tpcod, smm_cod, smm_str, smm_vlr, smm_qt, "
             "smm_sfat, smm_exec, smm_pac_reg) VALUES (1, 1, 1, 10, 'P', 'RX1', 'REC', 60, 1, 'A', 'R', 1), "
             "(1, 1, 2, 10, 'P', 'RX1', 'REC', 40, 1, 'A', 'R', 1)"}) {
      db_.execute(sql);
      ASSERT_EQ(db_.sqlcode, 0) << sql << ": " << db_.sqlerrtext;
    }
    db_.commit();
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Timeout=5000\n";
    const fs::path libs = drive_ / "quorin" / "pbd11" / "tellavo";
    for (const char* lib : {"pbdwrmt.pbd", "kelvamo_gen.pbd", "kelvamo_win32.pbd", "caixa_teste.pbd"})
      fs::create_directories(libs / lib);
    const fs::path so = libs / "caixa_teste.pbd" / "classes.so";
    fs::copy_file(QUORIN_CAIXA_TEST_LIBRARY, so);
    fs::permissions(so, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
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
  const std::string items_before = rows("SELECT * FROM smm ORDER BY smm_num");
  const std::string orders_before = rows("SELECT * FROM osm");
  Outcome o = gerar_mte(1, 1);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find(line("invoke_ex", "\"\"")), std::string::npos) << o.out;

  // Today the chain stops at the internal note, whose step this version refuses: the payment
  // and its linking are undone. When the note, the till posting and the item processing are
  // there, this call answers "S" with an empty message and leaves: the payment (type "A", status
  // "D", value 100.00, reception "R", sector "REC", login "ANA", the patient paying: "S"); both
  // items linked to it ("F", fee rule 1, competence "202405") and the order closed ("F"); the
  // payment's internal note; the till lot with its entries on the reception account; item 1
  // ("W", 100.00, processed "P", till account "999"); and no interruption-log entry but the
  // linking's ":131" and the note's ":10".
  EXPECT_NE(o.out.find(line("get", "\"N\"")), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(line("get", "\"Função não disponível nesta versão do caixa.\"")), std::string::npos) << o.out;
  EXPECT_EQ(rows("SELECT COUNT(*) FROM mte"), "0|\n");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM rdi"), "0|\n");
  EXPECT_EQ(rows("SELECT * FROM smm ORDER BY smm_num"), items_before);
  EXPECT_EQ(rows("SELECT * FROM osm"), orders_before);
  const std::string log = log_text();
  const std::size_t started = log.find("] u_nv_caixa.uof_processar_smm:131\r\n\tmte_serie = ");
  const std::size_t stopped = log.find(
      "] u_nv_caixa.uof_gerar_mte:151\r\n\tmte_serie = ");
  EXPECT_NE(started, std::string::npos) << log;
  ASSERT_NE(stopped, std::string::npos) << log;
  EXPECT_LT(started, stopped) << log;
  EXPECT_NE(log.find(", mte_seq = 1, Erro: Função não disponível nesta versão do caixa.\r\n", stopped),
            std::string::npos)
      << log;

  // An order that does not exist: refused, nothing written.
  Outcome missing = gerar_mte(1, 77);
  ASSERT_EQ(missing.status, 0) << missing.out << missing.err;
  EXPECT_NE(missing.out.find(line("get", "\"N\"")), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find(line("get", "\"Ordem de serviço não encontrada.\"")), std::string::npos) << missing.out;
  EXPECT_EQ(rows("SELECT COUNT(*) FROM mte"), "0|\n");
}

}  // namespace
