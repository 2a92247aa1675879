// The cash desk's older item selection against the current one on the same payments and queue
// (the open-items condition in every branch, no prescription filter, the accounts always from the
// queue), its messages, and the cheque substitution's answer from the session's Message object.
#include <string>
#include <vector>

#include "base/message_object.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class CaixaBkTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_fature::static_class());
    r.add(u_nv_caixa::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO osm (osm_serie, osm_num, osm_pac) VALUES (1, 1, 1), (1, 2, 1), (1, 3, 1)");
    // Order 1: open items of every kind of billing (null, external, covenant), the co-payment
    // (billed, with a covenant billing, and open), a prescription item, a zero item and a
    // cancelled one. Orders 2 and 3: one open item each, of attendances 5 and 6, accounts 1 and 2.
    struct Item {
      int osm, num;
      const char *vlr, *sfat, *tipo_fatura, *tpcod, *cod, *ind_prt, *exec;
      int hsp, cth;
    };
    const Item items[] = {
        {1, 1, "10.00", "A", nullptr, "P", "RX1", nullptr, "R", 0, 0},
        {1, 2, "11.00", "A", "E", "P", "RX1", nullptr, "R", 0, 0},
        {1, 3, "12.00", "A", "C", "P", "RX1", nullptr, "R", 0, 0},
        {1, 4, "13.00", "F", "C", "S", "COPARTIC", nullptr, "R", 0, 0},
        {1, 5, "14.00", "A", nullptr, "S", "COPARTIC", nullptr, "R", 0, 0},
        {1, 6, "15.00", "F", "C", "P", "RX1", "S", "R", 0, 0},
        {1, 7, "0.00", "A", nullptr, "P", "RX1", nullptr, "R", 0, 0},
        {1, 8, "16.00", "A", nullptr, "P", "RX1", nullptr, "C", 0, 0},
        {2, 1, "20.00", "A", nullptr, "P", "RX1", nullptr, "R", 5, 1},
        {3, 1, "30.00", "A", nullptr, "P", "RX1", nullptr, "R", 6, 2},
    };
    auto text = [](const char* v) { return v ? Value::string(v) : Value::null(rt::Kind::String); };
    for (const Item& i : items)
      exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_vlr, smm_qt, smm_sfat, smm_tipo_fatura, smm_tpcod, "
           "smm_cod, smm_ind_prt, smm_exec, smm_pac_reg, smm_hsp_num, smm_cth_num) "
           "VALUES (1, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
           {Value::long_(i.osm), Value::long_(i.num), Value::decimal(dec(i.vlr)), text(i.sfat), text(i.tipo_fatura),
            text(i.tpcod), text(i.cod), text(i.ind_prt), text(i.exec),
            i.hsp ? Value::long_(i.hsp) : Value::null(rt::Kind::Long),
            i.cth ? Value::long_(i.cth) : Value::null(rt::Kind::Long)});
    sqlca().commit();
  }

  // Payment (124, seq) of patient 1 for order 1, attendance 5, account 1.
  void payment(int seq, const char* tipo, const char* copartic) {
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg, mte_osm_serie, mte_osm, mte_hsp_num, "
         "mte_cth_num, mte_ind_copartic) VALUES (124, ?, ?, 'A', 1, 1, 1, 5, 1, ?)",
         {Value::long_(seq), Value::string(tipo), Value::string(copartic)});
  }
  // The keys a selection gave, "order.item " each, in retrieval order.
  static std::string keys(const std::shared_ptr<nv_datastore>& ds) {
    std::string out;
    if (!ds) return "<none>";
    for (std::int32_t r = 1; r <= ds->rowcount(); ++r)
      out += ds->getitem(r, 2).to_string() + "." + ds->getitem(r, 3).to_string() + " ";
    return out;
  }
  std::shared_ptr<u_nv_caixa> caixa() { return s->create_as<u_nv_caixa>("u_nv_caixa"); }
  std::string tables() {
    std::string out;
    for (const char* sql : {"SELECT * FROM mte ORDER BY mte_serie, mte_seq",
                            "SELECT * FROM smm ORDER BY smm_osm_serie, smm_osm, smm_num"})
      out += rows_of(sqlca(), sql) + "--\n";
    return out;
  }
};

constexpr const char* no_account = "Erro na busca dos itens. \nNenhuma conta a pagar foi informada.";

TEST_F(CaixaBkTest, OlderSelectionAgainstTheCurrentOne) {
  struct Queued {
    const char* tipo;
    int osm, hsp, cth;
  };
  struct Case {
    const char* what;
    const char* tipo;
    const char* copartic;
    std::vector<Queued> queue;
    bool reprocessar;
    const char* current;  // keys, or the message
    const char* older;
  };
  const Case cases[] = {
      {"type A without queue: the older one takes no account of the payment itself", "A", "N", {}, false,
       "1.1 1.2 1.5 ", no_account},
      {"type A with a queued order: only the queue", "A", "N", {{"A", 2, 0, 0}}, false, "1.1 1.2 1.5 2.1 ", "2.1 "},
      {"type T: the queued attendance, not the payment's", "T", "N", {{"T", 0, 6, 0}}, false, "2.1 ", "3.1 "},
      {"type I: the queued attendance and account", "I", "N", {{"I", 0, 6, 2}}, false, "", "3.1 "},
      {"type X: the same accounts", "X", "N", {{"A", 1, 0, 0}, {"T", 0, 5, 0}, {"I", 0, 6, 2}}, false,
       "1.1 1.2 1.5 2.1 3.1 ", "1.1 1.2 1.5 2.1 3.1 "},
      {"co-payment: the billing condition in the older one too", "X", "S", {{"A", 1, 0, 0}}, false, "1.4 1.5 ",
       "1.5 "},
      {"prescription: the older one selects open items", "X", "P", {{"A", 1, 0, 0}}, false, "1.6 ", "1.1 1.2 1.5 "},
      {"a type without accounts: refused by both", "O", "N", {}, false, no_account, no_account},
      {"reprocessing: the payment's own items, queue or not", "X", "N", {{"A", 2, 0, 0}}, true, "3.1 ", "3.1 "},
  };
  int seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    payment(++seq, c.tipo, c.copartic);
    exec("UPDATE smm SET smm_mte_serie = NULL, smm_mte_seq = NULL WHERE smm_osm = 3");
    if (c.reprocessar) exec("UPDATE smm SET smm_mte_serie = 124, smm_mte_seq = ? WHERE smm_osm = 3", {Value::long_(seq)});
    sqlca().commit();
    const std::string before = tables();
    auto cx = caixa();
    cx->i_breprocessar = c.reprocessar;
    for (const Queued& q : c.queue) cx->uof_add_conta(std::string(q.tipo), 1, q.hsp, q.cth, 1, q.osm);
    std::shared_ptr<nv_datastore> ds;
    std::string msg = cx->uof_obter_dados_smm(124, seq, ds);
    EXPECT_EQ(msg.empty() ? keys(ds) : msg, c.current);
    msg = cx->uof_obter_dados_smm_bk(124, seq, ds);
    EXPECT_EQ(msg.empty() ? keys(ds) : msg, c.older);
    if (!msg.empty()) {
      EXPECT_FALSE(ds);
    }
    EXPECT_EQ(tables(), before);
  }
}

TEST_F(CaixaBkTest, OlderSelectionMessages) {
  payment(1, "A", "N");
  sqlca().commit();
  auto cx = caixa();
  cx->uof_add_conta(std::string("A"), 1, 0, 0, 1, 1);
  std::shared_ptr<nv_datastore> ds;
  ASSERT_EQ(cx->uof_obter_dados_smm_bk(124, 1, ds), "");
  ASSERT_TRUE(ds);

  // Each refusal leaves no list (the one of the call before is let go).
  EXPECT_EQ(cx->uof_obter_dados_smm_bk(124, 99, ds), "Erro na busca dos itens. \nO pagamento não foi encontrado.");
  EXPECT_FALSE(ds);
  ASSERT_EQ(cx->uof_obter_dados_smm_bk(124, 1, ds), "");
  // A column gone after the statement was described: its rows are refused.
  raw_sql("ALTER TABLE smm RENAME COLUMN smm_tipo_fatura TO smm_tipo_fat");
  EXPECT_EQ(cx->uof_obter_dados_smm_bk(124, 1, ds), "Erro na busca dos itens. (**)");
  EXPECT_FALSE(ds);
  // A statement the database refuses to describe (a new branch of the queue): its text follows.
  cx->uof_add_conta(std::string("T"), 1, 5, 0, 0, 0);
  const std::string syntax = cx->uof_obter_dados_smm_bk(124, 1, ds);
  EXPECT_EQ(syntax.rfind("Erro na busca dos itens. \n", 0), 0u) << syntax;
  EXPECT_NE(syntax.find("smm_tipo_fatura"), std::string::npos) << syntax;
  EXPECT_FALSE(ds);
  // The payment unreadable: the database's text.
  raw_sql("ALTER TABLE smm RENAME COLUMN smm_tipo_fat TO smm_tipo_fatura; ALTER TABLE mte RENAME TO mte_x");
  const std::string read = cx->uof_obter_dados_smm_bk(124, 1, ds);
  EXPECT_EQ(read.rfind("Erro na busca dos itens. \n", 0), 0u) << read;
  EXPECT_GT(read.size(), std::string("Erro na busca dos itens. \n").size());
  EXPECT_FALSE(ds);
}

TEST_F(CaixaBkTest, LinkingTakesEachItemsOwnFeeRule) {
  // Rules for provider 10, provider 11 and any provider; the items alternate, so a rule asked once
  // per run must still be each item's own.
  exec("INSERT INTO psv (psv_cod, psv_vinc, psv_emp_cod, psv_gmr_cod) VALUES (10, 'C', 0, 0), (11, 'C', 0, 0), "
       "(12, 'C', 0, 0)");
  exec("INSERT INTO hon (hon_seq, hon_med, hon_pc1, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, "
       "hon_ih_origem) VALUES (1, 10, 100, 0, 0, 0, '0', 'A'), (2, 11, 100, 0, 0, 0, '0', 'A'), "
       "(3, NULL, 100, 0, 0, 0, '0', 'A')");
  exec("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_cnv, osm_dthr, osm_mreq) VALUES (1, 4, 1, '001', "
       "'2024-05-20 08:00:00', 10)");
  const int meds[] = {10, 11, 12, 10, 11};
  for (int i = 0; i < 5; ++i)
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_tpcod, smm_cod, smm_str, smm_vlr, smm_qt, "
         "smm_sfat, smm_exec, smm_pac_reg) VALUES (1, 4, ?, ?, 'P', 'RX1', 'LAB', 10, 1, 'A', 'R', 1)",
         {Value::long_(i + 1), Value::long_(meds[i])});
  exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg, mte_osm_serie, mte_osm, mte_valor, "
       "mte_desconto, mte_juros, mte_desconto_ident, mte_ind_copartic, mte_estorno, mte_tipo_desconto, mte_dthr, "
       "mte_usr_login) VALUES (124, 7, 'A', 'A', 1, 1, 4, 50, 0, 0, 'N', 'N', 'N', 'N', '2024-06-12 10:00:00', "
       "'caixa1')");
  auto cx = caixa();
  ASSERT_EQ(cx->uof_processar_smm(124, 7), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT smm_num, smm_med, smm_hon_seq FROM smm WHERE smm_osm = 4 ORDER BY smm_num"),
            "1|10|1|\n2|11|2|\n3|12|3|\n4|10|1|\n5|11|2|\n");
}

TEST(CaixaChequeKey, TenDigitsEach) {
  struct Case {
    std::optional<std::int32_t> serie, seq, rdi;
    const char* key;
  };
  const Case cases[] = {
      {124, 7, 1, "000000012400000000070000000001"},
      {2147483647, 0, 12, "214748364700000000000000000012"},
      {std::nullopt, 5, std::nullopt, "000000000000000000050000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u_nv_caixa::cheque_key(c.serie, c.seq, c.rdi), c.key);
    EXPECT_EQ(std::string(c.key).size(), 30u);
  }
}

TEST_F(CaixaBkTest, SubstituirChequeAnswersTheMessageObject) {
  payment(1, "A", "N");
  sqlca().commit();
  const std::string before = tables();
  struct Case {
    double doubleparm;
    const char* stringparm;
    bool expected;
  };
  const Case cases[] = {{0, "", false}, {1, "", true}, {1, "0", true}, {2, "", false},
                        {0.5, "", false}, {-1, "", false}, {0, "1", false}};
  auto cx = caixa();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doubleparm);
    MessageObject& m = message_object(*s);
    m.doubleparm = c.doubleparm;
    m.stringparm = c.stringparm;
    EXPECT_EQ(cx->uof_substituir_cheque(124, 1, 1), c.expected);
    // By name, as the pages' libraries call it.
    EXPECT_EQ(cx->invoke("uof_substituir_cheque", {Value::long_(124), Value::long_(1), Value::long_(1)}).as_boolean(),
              c.expected);
    EXPECT_EQ(m.doubleparm, c.doubleparm);
    EXPECT_EQ(m.stringparm, c.stringparm);
  }
  EXPECT_EQ(tables(), before);
}

TEST_F(CaixaBkTest, SubstituirChequeReadsOnlyItsOwnSession) {
  message_object(*s).doubleparm = 1;
  auto registry = std::make_shared<rt::ClassRegistry>();
  rt::add_classes<u_nv_caixa>(*registry);
  auto other = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
  auto cx = other->create_as<u_nv_caixa>("u_nv_caixa");
  EXPECT_FALSE(cx->uof_substituir_cheque(124, 1, 1));
  EXPECT_TRUE(caixa()->uof_substituir_cheque(124, 1, 1));
}

}  // namespace
}  // namespace quorin
