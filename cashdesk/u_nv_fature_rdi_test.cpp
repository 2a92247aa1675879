// The direct posting of a payment item: the split of each item over the providers' and sectors'
// accounts, the rounding line, the claim that keeps a second caller out, and all-or-nothing under
// a write aborted anywhere.
#include <functional>

#include <sqlite3.h>

#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_fature.h"
#include "messages/nv_array_assoc.h"
#include "messages/uof_gen.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

// Run-time code as it reaches the billing object: created by class name, put into remote mode
// with the caller's login, the payment item posted late bound; "msg" comes back.
class uof_test_posta_rdi : public uof_gen {
  QUORIN_DECLARE_CLASS(uof_test_posta_rdi)

 public:
  void invoke(std::shared_ptr<nv_array_assoc> data_in, std::shared_ptr<nv_array_assoc> data_out) override {
    rt::ObjectRef f = session().create("u_nv_fature");
    f->invoke("uof_proc_remoto", {Value::string(data_in->get("login").value_or(""))});
    const std::string msg = f->invoke("uof_processar_rdi", {Value::long_(124), Value::long_(5),
                                                            Value::long_(std::stoi(data_in->get("rdi").value_or("0")))})
                                .to_string();
    data_out->add("msg", msg);
  }
};

}  // namespace

QUORIN_CLASS(uof_test_posta_rdi, uof_gen) {}

namespace {

class RdiTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_fature::static_class());
    r.add(nv_array_assoc::static_class());
    r.add(uof_gen::static_class());
    r.add(uof_test_posta_rdi::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    for (const char* acc : {"MED10", "RAD", "ARRED"}) account(acc, 0);
    exec("INSERT INTO cfg (cfg_matriz, cfg_cc_arred) VALUES ('M', 'ARRED')");
    exec("INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (10, 'Dr. Ana', 'MED10')");
    exec("INSERT INTO str (str_cod, str_nome, str_cc) VALUES ('RAD', 'Radiologia', 'RAD')");
    exec("INSERT INTO hon (hon_seq, hon_cc1, hon_pc1, hon_cc3, hon_pc3, hon_cc6, hon_pc6) VALUES "
         "(1, '99999', 33.33, '99999', 33.33, '99999', 33.34)");
    exec("INSERT INTO osm (osm_serie, osm_num, osm_cnv, osm_str, osm_mreq) VALUES (1, 1, '001', 'PS', 10)");
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, smm_hon_seq, "
         "smm_rdi_mte_serie, smm_rdi_mte_seq, smm_rdi_seq) VALUES (1, 1, 1, 10, 'RAD', 10, 1, '202406', 1, 124, 5, 1), "
         "(1, 1, 2, 10, 'RAD', 5, 1, '202406', NULL, 124, 5, 1)");
    exec("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_valor) VALUES (124, 5, 1, 15), "
         "(124, 5, 2, 8)");
    setting("FATURE", "REMOTOM", "N");
    sqlca().commit();
  }
  std::shared_ptr<u_nv_fature> fature() {
    auto f = s->create_as<u_nv_fature>("u_nv_fature");
    f->uof_proc_remoto(std::string("fat1"));
    return f;
  }
  std::string postings() {
    std::string out;
    db::Cursor c = sqlca().declare_cursor(
        "SELECT mcc_seq, mcc_ccr, mcc_cre, mcc_obs, mcc_cfo_cod, mcc_str_cod FROM mcc ORDER BY mcc_seq");
    sqlca().open(c);
    db::Row row;
    while (sqlca().fetch(c, row)) {
      for (const auto& v : row) out += (v.is_null() ? std::string("~") : v.to_string()) + "|";
      out += "\n";
    }
    sqlca().close(c);
    return out;
  }
};

TEST_F(RdiTest, PostsEverySlotAndTheRoundingDifference) {
  auto f = fature();
  EXPECT_EQ(f->uof_processar_rdi(124, 5, 1), "");
  EXPECT_EQ(postings(),
            "1|MED10|3.33|Recebimento Direto|99999|RAD|\n"
            "2|RAD|3.33|Recebimento Direto|99999|RAD|\n"
            "3|MED10|3.33|Recebimento Direto|99999|RAD|\n"
            "4|RAD|5.00|Recebimento Direto|99999|RAD|\n"
            "5|ARRED|0.01|Dif. de Arredond.|99999|~|\n");
  EXPECT_EQ(scalar("SELECT rdi_lib_repasse FROM rdi WHERE rdi_seq = 1"), "S");
  sqlca().commit();
  EXPECT_EQ(scalar("SELECT ini_valor FROM ini WHERE ini_cod = 'REMOTOM'"), "N");
}

TEST_F(RdiTest, ByNameFromRunTimeCode) {
  auto in = s->create_as<nv_array_assoc>("nv_array_assoc");
  auto out = s->create_as<nv_array_assoc>("nv_array_assoc");
  in->add("login", "web");
  in->add("rdi", "1");
  rt::ObjectRef fn = s->create("uof_test_posta_rdi");
  fn->invoke("invoke", {Value::object(in), Value::object(out)});
  EXPECT_EQ(out->get("msg"), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_usr_login = 'web'"), "5");
  in->add("rdi", "7");
  fn->invoke("invoke", {Value::object(in), Value::object(out)});
  EXPECT_EQ(out->get("msg"), "O item do pagamento não foi encontrado.");
}

TEST_F(RdiTest, AnItemWithoutRemainderWritesNoRoundingLine) {
  exec("UPDATE rdi SET rdi_valor = 14.99 WHERE rdi_seq = 1");
  auto f = fature();
  EXPECT_EQ(f->uof_processar_rdi(124, 5, 1), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_ccr = 'ARRED'"), "0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc"), "4");
}

TEST_F(RdiTest, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    const char* setup;
    int rdi;
    const char* text;
  };
  const Case cases[] = {
      {"being posted by another caller", "UPDATE rdi SET rdi_lib_repasse = 'X' WHERE rdi_seq = 1", 1,
       "Este item do pagamento já esta sendo processado por outro usuário."},
      {"missing item", "", 9, "O item do pagamento não foi encontrado."},
      {"unusable rule", "UPDATE hon SET hon_pc6 = 10", 1, "Processamento interrompido."},
      {"account that does not exist", "UPDATE psv SET psv_cc = 'NOPE'", 1, "Erro no lançamento de conta corrente (NOPE)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.setup) exec(c.setup);
    const std::string before = dump();
    auto f = fature();
    EXPECT_EQ(f->uof_processar_rdi(124, 5, c.rdi), c.text);
    EXPECT_EQ(dump(), before);
    sqlca().rollback();
  }
}

TEST_F(RdiTest, AWriteAbortedAnywhereLeavesTheTablesAsTheyWere) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((tmp.path() / "quorin" / "quorin.db").c_str(), &db), SQLITE_OK);
  std::string sql = "CREATE TABLE fault (remaining INTEGER); INSERT INTO fault VALUES (0);";
  for (const char* table : {"mcc", "ccr", "rdi"})
    for (const char* op : {"INSERT", "UPDATE", "DELETE"})
      sql += std::string("CREATE TRIGGER fault_") + table + "_" + op + " BEFORE " + op + " ON " + table +
             " BEGIN SELECT RAISE(ABORT, 'falha de teste') WHERE (SELECT remaining FROM fault) = 1; "
             "UPDATE fault SET remaining = remaining - 1; END;";
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK);
  auto f = fature();
  int failures = 0;
  for (int n = 1; n < 60; ++n) {
    exec("UPDATE fault SET remaining = ?", {Value::long_(n)});
    const std::string before = dump();
    std::string text = "?";
    try {
      text = f->uof_processar_rdi(124, 5, 1);
    } catch (const rt::RuntimeError&) {
    }
    if (text.empty()) break;
    ++failures;
    EXPECT_EQ(dump(), before) << "write " << n << ": " << text;
  }
  EXPECT_GE(failures, 10) << "the claim, five postings with their totals and the release";
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc"), "5");
  EXPECT_EQ(scalar("SELECT rdi_lib_repasse FROM rdi WHERE rdi_seq = 1"), "S");
}

}  // namespace
}  // namespace quorin
