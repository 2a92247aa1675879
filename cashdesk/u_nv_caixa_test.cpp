// The reception cash desk: payment creation for a service order (payer by calendar age, the
// payer's city from a code, a name prefix or the default, the reception sector, the refusal of an
// order without patient), item linking (the ratio spread with its rest on the last item, the
// co-payment, items without fee rule, an item another payment holds) and all-or-nothing under a
// write aborted in each step.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <sqlite3.h>

#include "base/request_scope_test.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

// The cash desk with the note, till and item-processing steps standing in as succeeding (or
// failing with "falha <step>" when `falhar` names the step), for the chain of uof_gerar_mte.
class u_nv_caixa_teste : public u_nv_caixa {
  QUORIN_DECLARE_CLASS(u_nv_caixa_teste)

 public:
  std::string falhar;
  std::string uof_processar_mte(OptLong, OptLong) override { return falhar == "mte" ? "falha mte" : ""; }
  std::string uof_entrar_caixa(OptLong, OptLong, const OptStr&) override { return falhar == "caixa" ? "falha caixa" : ""; }
  std::string uof_processar_rdi(OptLong, OptLong, OptLong, const OptStr& conta) override {
    conta_rdi = conta.value_or("");
    return falhar == "rdi" ? "falha rdi" : "";
  }
  std::string conta_rdi;
};

}  // namespace

QUORIN_CLASS(u_nv_caixa_teste, u_nv_caixa) {}

namespace {

class CaixaTest : public LedgerFixture {
 public:
  void run(const std::string& sql) { exec(sql); }

 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_fature::static_class());
    r.add(u_nv_caixa::static_class());
    r.add(u_nv_caixa_teste::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO cfg (cfg_matriz, cfg_cid) VALUES ('M', '4300')");
    exec("INSERT INTO psv (psv_cod, psv_vinc, psv_emp_cod, psv_gmr_cod) VALUES (10, 'C', 0, 0)");
    exec("INSERT INTO hon (hon_seq, hon_pc1, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, hon_ih_origem) "
         "VALUES (1, 100, 0, 0, 0, '0', 'A')");
    exec("INSERT INTO str (str_cod, str_nome, str_categ, str_status) VALUES ('REC', 'Recepção', 'R', 'A'), "
         "('LAB', 'Laboratório', 'E', 'A')");
    exec("INSERT INTO stu (stu_str_cod, stu_usr_login) VALUES ('REC', 'caixa1'), ('LAB', 'caixa1')");
    exec("INSERT INTO cde (cde_cod, cde_nome, cde_ufe_sigla) VALUES (3550, 'Sao Paulo', 'SP'), "
         "(3551, 'Sao Carlos', 'RJ'), (100, 'Santos', 'SP'), (101, 'S%ntos', 'SP')");
    // Patient 1 turns 18 today; patient 2 turns 18 tomorrow and has a responsible person.
    exec("INSERT INTO pac (pac_reg, pac_nome, pac_fis_jur, pac_cep, pac_uf, pac_dt_nasc, pac_cde, pac_cpf, pac_email, "
         "pac_fone) VALUES (1, 'Ana Adulta', 'F', '01000-000', 'SP', '2006-06-12 00:00:00', '3550', '111', "
         "'ana@x', '1111'), (2, 'Bia Menor', 'F', '02000-000', 'SP', '2006-06-13 00:00:00', 'Sao', '222', 'bia@x', "
         "'2222')");
    exec("INSERT INTO pdc (pdc_pac_reg, pdc_resp_cde, pdc_resp_cpf, pdc_resp_nome, pdc_resp_email, pdc_resp_fone) "
         "VALUES (2, 777, '999', 'Carla Mae', 'carla@x', '9999')");
    order(1, 1, "REC");
    order(2, 2, "LAB");
    item(1, 1, 10, "60.00");
    item(1, 2, 10, "40.00");
    item(2, 1, 10, "25.00");
    sqlca().commit();
  }


 public:
  // Order (1, n) of patient `pac` in sector `str`, dated 2024-05-20.
  void order(int n, int pac, const char* str) {
    exec("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_str, osm_cnv, osm_dthr, osm_mreq) VALUES (1, ?, ?, ?, "
         "'001', '2024-05-20 08:00:00', 10)",
         {Value::long_(n), Value::long_(pac), Value::string(str)});
    exec("INSERT INTO agm (agm_pac, agm_osm_serie, agm_osm_num) VALUES (?, 1, ?)", {Value::long_(pac), Value::long_(n)});
  }
  void item(int osm, int n, int med, const char* vlr, const char* tpcod = "P", const char* cod = "RX1") {
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_tpcod, smm_cod, smm_str, smm_vlr, smm_qt, "
         "smm_sfat, smm_exec, smm_pac_reg) SELECT 1, ?, ?, ?, ?, ?, 'LAB', ?, 1, 'A', 'R', osm_pac FROM osm "
         "WHERE osm_serie = 1 AND osm_num = ?",
         {Value::long_(osm), Value::long_(n), Value::long_(med), Value::string(tpcod), Value::string(cod),
          Value::decimal(dec(vlr)), Value::long_(osm)});
  }
  // Payment (124, seq) of type A for order (1, osm) with value, discount and interest.
  void payment(int seq, int osm, const char* valor, const char* desconto, const char* juros,
               const char* copartic = "N") {
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg, mte_osm_serie, mte_osm, mte_valor, "
         "mte_desconto, mte_juros, mte_desconto_ident, mte_ind_copartic, mte_estorno, mte_tipo_desconto, mte_dthr, "
         "mte_usr_login) SELECT 124, ?, 'A', 'A', osm_pac, 1, ?, ?, ?, ?, 'N', ?, 'N', 'N', '2024-06-12 10:00:00', "
         "'caixa1' FROM osm WHERE osm_serie = 1 AND osm_num = ?",
         {Value::long_(seq), Value::long_(osm), Value::decimal(dec(valor)), Value::decimal(dec(desconto)),
          Value::decimal(dec(juros)), Value::string(copartic), Value::long_(osm)});
  }
  std::string rows(const std::string& sql) {
    std::string out;
    db::Cursor c = sqlca().declare_cursor(sql);
    sqlca().open(c);
    EXPECT_EQ(sqlca().sqlcode, 0) << sql << ": " << sqlca().sqlerrtext;
    db::Row row;
    while (sqlca().fetch(c, row)) {
      for (const auto& v : row) out += (v.is_null() ? std::string("~") : v.to_string()) + "|";
      out += "\n";
    }
    sqlca().close(c);
    return out;
  }
  // Every table the cash desk writes.
  std::string tables() {
    std::string out;
    for (const char* sql : {"SELECT * FROM mte ORDER BY mte_serie, mte_seq", "SELECT * FROM rdi ORDER BY rdi_id",
                            "SELECT * FROM smm ORDER BY smm_osm_serie, smm_osm, smm_num",
                            "SELECT * FROM osm ORDER BY osm_serie, osm_num", "SELECT * FROM cth ORDER BY cth_num",
                            "SELECT * FROM ext ORDER BY ext_id"})
      out += rows(sql) + "--\n";
    return out;
  }
  std::string adjustments() {
    return rows("SELECT smm_num, smm_ajuste_vlr, smm_hon_seq, smm_sfat, smm_yymm FROM smm WHERE smm_mte_serie = 124 "
                "ORDER BY smm_osm, smm_num");
  }
  std::string log_text() {
    std::ifstream in(tmp.path() / "quorin" / "log_mte_proc_interrompido.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::shared_ptr<u_nv_caixa_teste> caixa() { return s->create_as<u_nv_caixa_teste>("u_nv_caixa_teste"); }
 public:
  // A trigger named "falha" that aborts `event` on `table` (optionally only `when`), created over a
  // connection of the test's own (the session's runs one statement at a time).
  void fail_on(const char* table, const char* event, const char* when = nullptr) {
    sqlca().commit();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tmp.path() / "quorin" / "quorin.db").c_str(), &db), SQLITE_OK);
    const std::string sql = std::string("DROP TRIGGER IF EXISTS falha; CREATE TRIGGER falha BEFORE ") + event +
                            " ON " + table + (when ? std::string(" WHEN ") + when : std::string()) +
                            " BEGIN SELECT RAISE(ABORT, 'falha injetada'); END;";
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
  }
};

TEST_F(CaixaTest, GerarMtePayerAndCityByAgeAndText) {
  RequestScope scope(request_with(3, {{"userLoged", "caixa1"}}));
  struct Case {
    const char* what;
    int osm;
    const char* pac_cde;  // patient 1's city text (nullptr: null)
    const char* expected; // ind_pac_resp|nome|cpf|email|fone|cde|cep|str_recep|
  };
  const Case cases[] = {
      {"18 today: the patient pays, numeric city", 1, "3550",
       "S|Ana Adulta|111|ana@x|1111|3550|01000-000|REC|"},
      {"a name prefix within the patient's state", 1, "Sao", "S|Ana Adulta|111|ana@x|1111|3550|01000-000|REC|"},
      {"empty text: the default city", 1, "", "S|Ana Adulta|111|ana@x|1111|4300|01000-000|REC|"},
      {"null text: the default city", 1, nullptr, "S|Ana Adulta|111|ana@x|1111|4300|01000-000|REC|"},
      {"% is a letter, not a wildcard", 1, "S%", "S|Ana Adulta|111|ana@x|1111|101|01000-000|REC|"},
      {"_ is a letter: no city", 1, "S_o", "S|Ana Adulta|111|ana@x|1111|~|01000-000|REC|"},
      {"no such city: none", 1, "Xingu", "S|Ana Adulta|111|ana@x|1111|~|01000-000|REC|"},
      {"17 years and 364 days: the responsible pays; sector not a reception", 2, "3550",
       "N|Carla Mae|999|carla@x|9999|777|02000-000|~|"},
  };
  int seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("UPDATE pac SET pac_cde = ? WHERE pac_reg = 1", {c.pac_cde ? Value::string(c.pac_cde) : Value::null(rt::Kind::String)});
    exec("UPDATE smm SET smm_mte_serie = NULL, smm_mte_seq = NULL, smm_sfat = 'A'");
    auto cx = caixa();
    ASSERT_TRUE(cx->uof_gerar_mte(1, c.osm)) << cx->uof_get_msg_erro();
    ++seq;
    EXPECT_EQ(rows("SELECT mte_ind_pac_resp, mte_resp_nome, mte_num_cpf, mte_resp_email, mte_resp_fone, mte_cde_cod, "
                   "mte_resp_cep, mte_str_recep FROM mte WHERE mte_serie = 124 AND mte_seq = " + std::to_string(seq)),
              std::string(c.expected) + "\n");
  }
  // The last payment: the order's items linked, the payment item of the whole value, the till account's
  // default for item processing.
  EXPECT_EQ(rows("SELECT mte_tipo, mte_status, mte_valor, mte_desconto, mte_juros, mte_recepcao, mte_usr_login, "
                 "mte_osm_serie, mte_osm, mte_pac_reg FROM mte WHERE mte_seq = 8"),
            "A|P|25.00|0.00|0.00|R|caixa1|1|2|2|\n");
  EXPECT_EQ(rows("SELECT rdi_seq, rdi_forma_pag, rdi_valor, rdi_lib_repasse, rdi_recepcao, rdi_usr_login, "
                 "rdi_tef_status FROM rdi WHERE rdi_mte_seq = 8"),
            "1|W|25.00|S|R|caixa1|A|\n");
  EXPECT_EQ(rows("SELECT osm_status, osm_lib_pag_dthr FROM osm WHERE osm_num = 2"), "F|2024-06-12 10:00:00|\n");
}

TEST_F(CaixaTest, GerarMteTillAccountSetting) {
  auto cx = caixa();
  ASSERT_TRUE(cx->uof_gerar_mte(1, 1)) << cx->uof_get_msg_erro();
  EXPECT_EQ(cx->conta_rdi, "999");
  setting("CAIXA", "CONTA", "CX01");
  ASSERT_TRUE(cx->uof_gerar_mte(1, 2)) << cx->uof_get_msg_erro();
  EXPECT_EQ(cx->conta_rdi, "CX01");
}

TEST_F(CaixaTest, GerarMteRefusesAnOrderWithoutPatient) {
  exec("INSERT INTO osm (osm_serie, osm_num, osm_str) VALUES (1, 9, 'REC')");
  sqlca().commit();
  const std::string before = tables();
  auto cx = caixa();
  EXPECT_FALSE(cx->uof_gerar_mte(1, 9));
  EXPECT_EQ(cx->uof_get_msg_erro(), "A ordem de serviço não tem paciente.");
  EXPECT_FALSE(cx->uof_gerar_mte(1, 77));
  EXPECT_EQ(cx->uof_get_msg_erro(), "Ordem de serviço não encontrada.");
  EXPECT_EQ(tables(), before);
}

TEST_F(CaixaTest, GerarMteFailureInEachStepLeavesTheTables) {
  struct Case {
    const char* what;
    const char* table;  // trigger on this table and event, or nullptr
    const char* event;
    const char* falhar;  // stand-in step that fails
    const char* log_tag;  // expected in the interruption log, or nullptr
  };
  const Case cases[] = {
      {"insert of the payment", "mte", "INSERT", "", nullptr},
      {"claim of the payment", "mte", "UPDATE", "", "uof_gerar_mte:129"},
      {"item link", "smm", "UPDATE", "", "uof_gerar_mte:129"},
      {"order closing", "osm", "UPDATE", "", "uof_gerar_mte:129"},
      {"internal note", nullptr, nullptr, "mte", "uof_gerar_mte:151"},
      {"till posting", nullptr, nullptr, "caixa", "uof_gerar_mte:170"},
      {"payment item", "rdi", "INSERT", "", nullptr},
      {"item processing", nullptr, nullptr, "rdi", "uof_gerar_mte:198"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DROP TRIGGER IF EXISTS falha");
    sqlca().commit();
    std::filesystem::remove(tmp.path() / "quorin" / "log_mte_proc_interrompido.txt");
    if (c.table) fail_on(c.table, c.event);
    sqlca().commit();
    const std::string before = tables();
    auto cx = caixa();
    cx->falhar = c.falhar;
    EXPECT_FALSE(cx->uof_gerar_mte(1, 1));
    EXPECT_FALSE(cx->uof_get_msg_erro().empty());
    EXPECT_EQ(tables(), before);
    const std::string log = log_text();
    if (c.log_tag) {
      EXPECT_NE(log.find(std::string("] u_nv_caixa.") + c.log_tag + "\r\n\tmte_serie = 124, mte_seq = "),
                std::string::npos)
          << log;
    } else {
      EXPECT_EQ(log.find("uof_gerar_mte:"), std::string::npos) << log;
    }
  }
}

TEST_F(CaixaTest, GerarMteLogsLinkingStartAndFailure) {
  exec("DELETE FROM hon");
  sqlca().commit();
  auto cx = caixa();
  EXPECT_FALSE(cx->uof_gerar_mte(1, 1));
  EXPECT_EQ(cx->uof_get_msg_erro(), "2 iten(s) sem rateio.");
  EXPECT_EQ(log_text(),
            "[12/06/2024 10:00] u_nv_caixa.uof_processar_smm:131\r\n\tmte_serie = 124, mte_seq = 1, mte_status = 'X'\r\n"
            "[12/06/2024 10:00] u_nv_caixa.uof_gerar_mte:129\r\n\tmte_serie = 124, mte_seq = 1, Erro: 2 iten(s) sem "
            "rateio.\r\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mte"), "0");
}

TEST_F(CaixaTest, ProcessarSmmAmounts) {
  struct Case {
    const char* what;
    std::vector<const char*> values;  // items of order 3
    const char *valor, *desconto, *juros;
    const char* adjustments;  // smm_num|ajuste| per item
    const char* mte;          // status|valor|
  };
  const Case cases[] = {
      {"ratio -0.1", {"50.00", "150.00"}, "200.00", "30.00", "10.00", "1|-5.00|2|-15.00|", "P|200.00|"},
      {"3 x 10.00 with 10.00 of discount: the rest on the last", {"10.00", "10.00", "10.00"}, "30.00", "10.00", "0",
       "1|-3.33|2|-3.33|3|-3.34|", "P|30.00|"},
      {"no discount", {"12.34"}, "12.34", "0", "0", "1|0.00|", "P|12.34|"},
  };
  int seq = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM smm WHERE smm_osm = 3");
    exec("DELETE FROM osm WHERE osm_num = 3");
    exec("DELETE FROM agm WHERE agm_osm_num = 3");
    order(3, 1, "REC");
    for (std::size_t i = 0; i < c.values.size(); ++i) item(3, static_cast<int>(i + 1), 10, c.values[i]);
    payment(++seq, 3, c.valor, c.desconto, c.juros);
    auto cx = caixa();
    ASSERT_EQ(cx->uof_processar_smm(124, seq), "");
    std::string flat = rows("SELECT smm_num, smm_ajuste_vlr FROM smm WHERE smm_osm = 3 ORDER BY smm_num");
    flat.erase(std::remove(flat.begin(), flat.end(), '\n'), flat.end());
    EXPECT_EQ(flat, c.adjustments);
    EXPECT_EQ(rows("SELECT mte_status, mte_valor FROM mte WHERE mte_seq = " + std::to_string(seq)),
              std::string(c.mte) + "\n");
    EXPECT_EQ(rows("SELECT DISTINCT smm_sfat, smm_hon_seq, smm_yymm, smm_mte_seq FROM smm WHERE smm_osm = 3"),
              "F|1|202405|" + std::to_string(seq) + "|\n");
    EXPECT_EQ(cx->uof_checa_rateio(124, seq), 0);
  }
}

TEST_F(CaixaTest, ProcessarSmmCoPayment) {
  item(1, 3, 10, "20.00", "S", "COPARTIC");
  payment(20, 1, "0", "0", "0", "S");
  auto cx = caixa();
  ASSERT_EQ(cx->uof_processar_smm(124, 20), "");
  // Only the open co-payment item, its value counted negatively, its billing status kept, the order open.
  EXPECT_EQ(rows("SELECT smm_num, smm_sfat, smm_mte_seq, smm_ajuste_vlr FROM smm WHERE smm_osm = 1 ORDER BY smm_num"),
            "1|A|~|~|\n2|A|~|~|\n3|A|20|0.00|\n");
  EXPECT_EQ(rows("SELECT mte_status, mte_valor FROM mte WHERE mte_seq = 20"), "P|-20.00|\n");
  EXPECT_EQ(scalar("SELECT osm_status FROM osm WHERE osm_num = 1"), "<null>");
}

TEST_F(CaixaTest, ProcessarSmmRefusalsLeaveTheTables) {
  struct Case {
    const char* what;
    std::function<void(CaixaTest&)> prepare;
    const char* message;
  };
  const Case cases[] = {
      {"three items without rule",
       [](CaixaTest& t) {
         t.run("DELETE FROM hon");
         t.item(1, 3, 10, "5.00");
       },
       "3 iten(s) sem rateio."},
      {"adjustments that do not add up",
       [](CaixaTest& t) { t.run("UPDATE mte SET mte_desconto_ident = 'S', mte_desconto = 5 WHERE mte_seq = 30"); },
       "Erro na atualização do desconto. (0.00/-5.00)"},
      {"a payment already in linking",
       [](CaixaTest& t) { t.run("UPDATE mte SET mte_status = 'X' WHERE mte_seq = 30"); },
       "O pagamento já está sendo processado por outro usuário."},
      {"an item write aborted", [](CaixaTest& t) { t.fail_on("smm", "UPDATE"); }, nullptr},
      {"an order write aborted", [](CaixaTest& t) { t.fail_on("osm", "UPDATE"); }, nullptr},
      {"the final status aborted",
       [](CaixaTest& t) {
         t.fail_on("mte", "UPDATE", "NEW.mte_status = 'P'");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DROP TRIGGER IF EXISTS falha");
    exec("DELETE FROM mte");
    payment(30, 1, "100.00", "0", "0");
    c.prepare(*this);
    sqlca().commit();
    const std::string before = tables();
    auto cx = caixa();
    const std::string msg = cx->uof_processar_smm(124, 30);
    if (c.message)
      EXPECT_EQ(msg, c.message);
    else
      EXPECT_NE(msg.rfind("Erro na atualização", 0), std::string::npos) << msg;
    EXPECT_EQ(tables(), before);
    exec("DELETE FROM smm WHERE smm_osm = 1 AND smm_num = 3");
    exec("INSERT OR REPLACE INTO hon (hon_seq, hon_pc1, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, "
         "hon_ih_origem) VALUES (1, 100, 0, 0, 0, '0', 'A')");
  }
}

TEST_F(CaixaTest, ProcessarSmmLeavesAnItemAnotherPaymentHolds) {
  // Item 2 of order 1 is still open but already held by payment 124/99.
  exec("UPDATE smm SET smm_mte_serie = 124, smm_mte_seq = 99 WHERE smm_osm = 1 AND smm_num = 2");
  exec("INSERT INTO osm (osm_serie, osm_num, osm_pac) VALUES (1, 5, 1)");
  exec("UPDATE smm SET smm_osm = 5 WHERE smm_osm = 1 AND smm_num = 2");
  payment(40, 1, "60.00", "0", "0");
  auto cx = caixa();
  cx->uof_add_conta(std::string("A"), 1, 0, 0, 1, 5);
  ASSERT_EQ(cx->uof_processar_smm(124, 40), "");
  EXPECT_EQ(rows("SELECT smm_osm, smm_num, smm_mte_seq, smm_sfat FROM smm WHERE smm_osm IN (1, 5) ORDER BY smm_osm"),
            "1|1|40|F|\n5|2|99|A|\n");
  EXPECT_EQ(rows("SELECT osm_num, osm_status FROM osm WHERE osm_num IN (1, 5) ORDER BY osm_num"), "1|F|\n5|~|\n");
  EXPECT_EQ(rows("SELECT mte_status, mte_valor FROM mte WHERE mte_seq = 40"), "P|60.00|\n");
}

TEST_F(CaixaTest, ObterDadosSmmSelections) {
  payment(50, 1, "0", "0", "0");
  exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg) VALUES (124, 51, 'X', 'A', 1)");
  auto cx = caixa();
  std::shared_ptr<nv_datastore> ds;
  ASSERT_EQ(cx->uof_obter_dados_smm(124, 50, ds), "");
  ASSERT_TRUE(ds);
  EXPECT_EQ(ds->rowcount(), 2);
  cx->uof_add_conta(std::string("A"), 2, 0, 0, 1, 2);
  ASSERT_EQ(cx->uof_obter_dados_smm(124, 50, ds), "");
  EXPECT_EQ(ds->rowcount(), 3);
  auto other = caixa();
  EXPECT_EQ(other->uof_obter_dados_smm(124, 51, ds).rfind("Erro na busca dos itens. \n", 0), 0u);
  EXPECT_FALSE(ds);
}

TEST_F(CaixaTest, ByName) {
  payment(60, 1, "100.00", "0", "0");
  rt::ObjectRef cx = s->create("u_nv_caixa");
  EXPECT_EQ(cx->invoke("uof_add_conta", {Value::string("A"), Value::long_(1), Value::long_(0), Value::long_(0),
                                         Value::long_(1), Value::long_(2)})
                .to_string(),
            "");
  EXPECT_EQ(cx->invoke("uof_processar_smm", {Value::long_(124), Value::long_(60)}).to_string(), "");
  EXPECT_EQ(scalar("SELECT mte_valor FROM mte WHERE mte_seq = 60"), "125.00");
  EXPECT_EQ(cx->invoke("uof_checa_rateio", {Value::long_(124), Value::long_(60)}).to_string(), "0");
  // The note step runs by name: the order's insurer has no company here, so it refuses and the
  // payment stays as item linking left it.
  EXPECT_EQ(cx->invoke("uof_processar_mte", {Value::long_(124), Value::long_(60)}).to_string(),
            "Erro no processo do recebimento [2].\nA Empresa do convênio não foi informada.");
  EXPECT_EQ(scalar("SELECT mte_status || '/' || COALESCE(mte_nfs_numero, 0) FROM mte WHERE mte_seq = 60"), "P/0");
  // The till posting runs by name too: this fixture's payment has no reception account, so it
  // refuses and records no lot.
  EXPECT_EQ(cx->invoke("uof_entrar_caixa", {Value::long_(124), Value::long_(60), Value::string("R")}).to_string(),
            "A conta destino não foi devidamente parametrizada.");
  EXPECT_EQ(scalar("SELECT mte_status || '/' || COALESCE(mte_mcc_lote_caixa, 0) FROM mte WHERE mte_seq = 60"), "P/0");
}

}  // namespace
}  // namespace quorin
