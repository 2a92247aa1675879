// The cash desk's internal note and item processing on a small payment of 100 for an order of
// insurer 001 (one billed item of 100 split 60/40 between a provider and a sector), paid with
// items of 60 and 60 posted on a till lot: the note written by the real billing object, its
// refusals (no insurer, insurer without company), the fixed note number, the issuing sector from
// a data rule or the account's group, payments without note and other-revenue payments; the
// items' shares (change, overpayment, thirds, value 0), the till account of the lot, the item
// and account refusals, a released movement applied again, a failure injected in every write of
// each function and two sessions on one item: every refusal and failure leaves the tables as
// they were.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/request_scope_test.h"
#include "base/session_drive.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class CaixaNotaTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_fature::static_class());
    r.add(u_nv_caixa::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    for (const char* acc : {"MED10", "RAD", "ARRED", "RECDIR", "RECEITA"}) account(acc, 0);
    account("CXREC", 1, "D");
    exec("INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (5, 'B')");
    account("REC", 8, "D", "0", 5);
    exec("UPDATE ccr SET ccr_cfo_cod = 'CFOREC' WHERE ccr_cod = 'REC'");
    exec("INSERT INTO cfg (cfg_matriz, cfg_cc_arred) VALUES ('M', 'ARRED')");
    exec("INSERT INTO emp (emp_cod, emp_nome_fantasia) VALUES (1, 'Hospital Central')");
    exec("INSERT INTO str (str_cod, str_nome, str_cc) VALUES ('RAD', 'Radiologia', 'RAD'), ('ADM', 'Administração', "
         "NULL), ('PS', 'Pronto Socorro', NULL), ('LAB', 'Laboratório', NULL)");
    exec("INSERT INTO gcc (gcc_cod, gcc_str_cod) VALUES ('G1', 'ADM')");
    exec("INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (10, 'Dr. Ana', 'MED10')");
    exec("INSERT INTO cnv (cnv_cod, cnv_nome, cnv_emp_cod) VALUES ('001', 'Convenio A', 1), ('002', 'Sem Empresa', "
         "NULL)");
    exec("INSERT INTO cfo (cfo_cod) VALUES ('CREC')");
    setting("FATURE", "CFO_REC_C", "3.01");
    setting("TESOUR", "CFO_RECEB", "CREC");
    exec("INSERT INTO ctf (ctf_cod, ctf_cfo_cod) VALUES ('EX', '3.10')");
    exec("INSERT INTO smk (smk_tipo, smk_cod, smk_ctf) VALUES ('EX', '001', 'EX')");
    exec("INSERT INTO hon (hon_seq, hon_cc1, hon_pc1, hon_cc3, hon_pc3) VALUES (1, '99999', 60, '99999', 40)");
    exec("INSERT INTO osm (osm_serie, osm_num, osm_cnv, osm_str, osm_mreq) VALUES (1, 1, '001', 'PS', 10), "
         "(1, 2, NULL, 'PS', 10), (1, 3, '002', 'PS', 10)");
    // Payment 124.1: 100 for order 1.1, its item linked, paid with 60 and 60 on till lot 124.50.
    payment(1, "A", "100", 1);
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
         "smm_hon_seq, smm_mte_serie, smm_mte_seq, smm_tpcod, smm_cod) VALUES (1, 1, 1, 10, 'RAD', 100, 1, "
         "'202406', 1, 124, 1, 'EX', '001')");
    rdi(1, 1, "60");
    rdi(1, 2, "60");
    till_lot(1, "120", "100");
    sqlca().commit();
    caixa = s->create_as<u_nv_caixa>("u_nv_caixa");
    caixa->uof_set_conta_caixa(std::string("CXREC"));
  }
  // Payment 124.seq of `tipo` for order 1.osm, items linked ("P"), received at the till ("C").
  void payment(int seq, const char* tipo, const char* valor, int osm, const char* desconto = "0",
               const char* juros = "0") {
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_dthr, mte_valor, mte_desconto, mte_juros, "
         "mte_obs, mte_usr_login, mte_recepcao, mte_osm_serie, mte_osm, mte_resp_nome, mte_ind_copartic, "
         "mte_outros_ccr_receita, mte_outros_cfo_receita) VALUES (124, ?, ?, 'P', '2024-06-12 09:30:00', ?, ?, ?, "
         "'Recebimento de teste', 'caixa1', 'C', 1, ?, 'Responsável de Nome Muito Comprido', 'N', 'RECEITA', "
         "'3.20')",
         {Value::long_(seq), Value::string(tipo), Value::decimal(dec(valor)), Value::decimal(dec(desconto)),
          Value::decimal(dec(juros)), Value::long_(osm)});
  }
  // Item n of payment 124.seq, released ("S"), due the 20th.
  void rdi(int seq, int n, const char* valor, const char* flag = "S", const char* recepcao = "R") {
    exec("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_forma_pag, rdi_vcto, rdi_valor, rdi_lib_repasse, "
         "rdi_recepcao, rdi_usr_login) VALUES (124, ?, ?, 'D', ?, ?, ?, ?, 'caixa1')",
         {Value::long_(seq), Value::long_(n), Value::datetime(dt(n == 2 ? "2024-06-25 00:00:00" : "2024-06-20 00:00:00")),
          Value::decimal(dec(valor)), flag ? Value::string(flag) : Value::null(rt::Kind::String),
          Value::string(recepcao)});
  }
  // The till posting of payment 124.seq in lot 124.(49 + seq): entry 1 the direct-receipt
  // account's credit of the items, entry 2 the till's debit of the net.
  void till_lot(int seq, const char* items, const char* net) {
    const int lote = 49 + seq;
    exec("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_dt, mcc_mmyy, "
         "mcc_doc) VALUES (124, ?, 1, 'RECDIR', 'R', 0, ?, '2024-06-12 09:30:00', '202406', ?), (124, ?, 2, 'CXREC', "
         "'R', ?, 0, '2024-06-12 09:30:00', '202406', ?)",
         {Value::long_(lote), Value::decimal(dec(items)), Value::string("124." + std::to_string(seq)), Value::long_(lote),
          Value::decimal(dec(net)), Value::string("124." + std::to_string(seq))});
    exec("UPDATE mte SET mte_mcc_serie_caixa = 124, mte_mcc_lote_caixa = ? WHERE mte_serie = 124 AND mte_seq = ?",
         {Value::long_(lote), Value::long_(seq)});
  }
  std::string note_of(int seq) {
    return rows_of(sqlca(), "SELECT nfs_tipo, nfs_serie, nfs_numero, nfs_natur_oper, nfs_dt_emis, nfs_dt_vcto, nfs_valor, "
                            "nfs_perc_iss, nfs_perc_pis, nfs_vlr_multa, nfs_emp_codigo, nfs_status, nfs_descr, "
                            "nfs_str_cod, nfs_bloquete, nfs_emp_cod, nfs_nfl_serie, nfs_usr_login FROM nfs JOIN mte ON "
                            "mte_nfs_tipo = nfs_tipo AND mte_nfs_serie = nfs_serie AND mte_nfs_numero = nfs_numero "
                            "WHERE mte_serie = 124 AND mte_seq = " +
                                std::to_string(seq));
  }
  std::string movements() {
    return rows_of(sqlca(), "SELECT rdi_seq, rdi_lib_repasse, mns_serie, mns_num, mns_tipo, mns_vlr, mns_ind_liberado, "
                            "mns_ccr_cod, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero, mns_usr_login, mns_dt_reg FROM rdi "
                            "LEFT JOIN mns ON mns_serie = rdi_mns_serie AND mns_num = rdi_mns_num WHERE rdi_mte_serie = "
                            "124 ORDER BY rdi_mte_seq, rdi_seq");
  }
  std::string counter(const char* tipo) {
    return scalar("SELECT cnt_num FROM cnt WHERE cnt_tipo = ?", {Value::string(tipo)});
  }
  // Every table the note and item steps (and billing and the ledger under them) write.
  std::string dump() {
    std::string out;
    for (const char* sql :
         {"SELECT * FROM mte ORDER BY mte_serie, mte_seq", "SELECT * FROM nfs ORDER BY nfs_tipo, nfs_serie, nfs_numero",
          "SELECT * FROM rdi ORDER BY rdi_id", "SELECT * FROM mns ORDER BY mns_serie, mns_num",
          "SELECT * FROM mcc ORDER BY mcc_serie, mcc_lote, mcc_seq", "SELECT * FROM ccr ORDER BY ccr_cod",
          "SELECT * FROM smm ORDER BY smm_osm_serie, smm_osm, smm_num", "SELECT * FROM ext ORDER BY ext_id",
          "SELECT * FROM evt", "SELECT * FROM lct ORDER BY lct_id", "SELECT * FROM idc", "SELECT * FROM ibx"})
      out += rows_of(sqlca(), sql) + "--\n";
    return out;
  }
  std::string log_text() {
    std::ifstream in(tmp.path() / "quorin" / "log_mte_proc_interrompido.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string item(int seq, int n, const char* conta = "99999") {
    return caixa->uof_processar_rdi(124, seq, n, std::string(conta));
  }

  std::shared_ptr<u_nv_caixa> caixa;
};

using Share = u_nv_caixa::ItemShare;

TEST(CaixaShares, TheMovementsAddUpToTheNetValue) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> items;
    const char* net;
    std::vector<const char*> shares;
  };
  const Case cases[] = {
      {"change: 60 + 60 for 100", {{1, "60"}, {2, "60"}}, "100", {"50.00", "50.00"}},
      {"thirds: the last of equal items takes the residue", {{1, "40"}, {2, "40"}, {3, "40"}}, "100",
       {"33.33", "33.33", "33.34"}},
      {"items below the net: 80 for 100", {{1, "80"}}, "100", {"100.00"}},
      {"an item of value 0 gets 0", {{1, "0"}, {2, "100"}}, "100", {"0.00", "100.00"}},
      {"the highest item takes the residue wherever it is", {{1, "10"}, {2, "50"}, {3, "10"}}, "70",
       {"10.00", "50.00", "10.00"}},
      {"highest by value, not by number", {{1, "20"}, {2, "10"}, {3, "10"}}, "10", {"5.00", "2.50", "2.50"}},
      {"residue on the highest: 33.33 x 3 for 50", {{1, "33.33"}, {2, "33.33"}, {3, "33.34"}}, "50",
       {"16.67", "16.67", "16.66"}},
      {"net 0", {{1, "60"}}, "0", {"0"}},
      {"items total 0", {{1, "0"}, {2, "0"}}, "100", {"0", "0"}},
      {"items total below a cent", {{1, "0.004"}}, "100", {"0"}},
  };
  for (const auto& c : cases) {
    std::vector<Share> in;
    for (const auto& [seq, valor] : c.items) in.push_back({seq, dec(valor)});
    const std::vector<Share> out = u_nv_caixa::item_shares(in, dec(c.net));
    ASSERT_EQ(out.size(), c.shares.size()) << c.name;
    rt::Decimal sum;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].seq, in[i].seq) << c.name;
      EXPECT_EQ(out[i].valor, dec(c.shares[i])) << c.name << " item " << in[i].seq << ": " << out[i].valor.to_string();
      sum += out[i].valor;
    }
    if (!dec(c.net).is_zero() && dec(c.shares.back()) != dec("0")) {
      EXPECT_EQ(sum, dec(c.net)) << c.name;
    }
  }
}

TEST_F(CaixaNotaTest, APaymentGetsItsNoteProcessedByBilling) {
  ASSERT_EQ(caixa->uof_processar_mte(124, 1), "");
  EXPECT_EQ(scalar("SELECT mte_status FROM mte WHERE mte_seq = 1"), "Z");
  // Counter number 1 of series 67; emission the payment's moment, due the latest item's date;
  // the sector of the till account's company group; billing processed it.
  EXPECT_EQ(note_of(1),
            "NC|C|1|S|2024-06-12 09:30:00|2024-06-25 00:00:00|100.00|0.0000|0.0000|0.00|001|P|Recebimento de teste|"
            "ADM|N|1|~|caixa1|\n");
  EXPECT_EQ(scalar("SELECT cnt_serie FROM cnt WHERE cnt_tipo = 'NFS'"), "67");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_deb, mcc_cre FROM mcc WHERE mcc_nfs_tipo = 'NC' ORDER BY mcc_seq"),
            "MED10|0.00|60.00|\nRAD|0.00|40.00|\n");
  EXPECT_NE(log_text().find("u_nv_caixa.uof_processar_mte:10\r\n\tmte_serie = 124, mte_seq = 1, mte_status = 'Z'"),
            std::string::npos)
      << log_text();
  // The payment is claimed once: a second run is refused and writes nothing.
  const std::string after = dump();
  EXPECT_EQ(caixa->uof_processar_mte(124, 1), "O pagamento já está sendo processado por outro usuário.");
  EXPECT_EQ(dump(), after);
}

TEST_F(CaixaNotaTest, OnlyALinkedPaymentEntersNoteProcessing) {
  payment(7, "D", "30", 1);
  struct Case {
    const char* status;
    bool reprocessar;
    const char* msg;
  };
  const Case cases[] = {
      {"P", false, ""},
      {"Z", false, "O pagamento já está sendo processado por outro usuário."},
      {"Z", true, ""},
      {"A", false, "O pagamento já está sendo processado por outro usuário."},
      {"A", true, "O pagamento já está sendo processado por outro usuário."},
      {"D", true, "O pagamento já está sendo processado por outro usuário."},
  };
  for (const auto& c : cases) {
    exec("UPDATE mte SET mte_status = ? WHERE mte_seq = 7", {Value::string(c.status)});
    sqlca().commit();
    const std::string before = dump();
    caixa->i_breprocessar = c.reprocessar;
    EXPECT_EQ(caixa->uof_processar_mte(124, 7), c.msg) << c.status << c.reprocessar;
    if (*c.msg) {
      EXPECT_EQ(dump(), before) << c.status << c.reprocessar;
    } else {
      EXPECT_EQ(scalar("SELECT mte_status FROM mte WHERE mte_seq = 7"), "Z");
    }
    sqlca().rollback();
  }
}

TEST_F(CaixaNotaTest, NoteRefusalsAndTheFixedNumber) {
  struct Case {
    const char* name;
    int osm;
    const char* cnv_prt;  // cfg_cnv_prt
    int fixed;            // i_nnfsnumpleres
    const char* msg;
    const char* numero;  // the note's number when made
  };
  const Case cases[] = {
      {"no insurer, none configured", 2, nullptr, 0, "Erro no processo do recebimento [1].\nO convênio não foi informado.",
       nullptr},
      {"no insurer, a blank configured", 2, " ", 0,
       "Erro no processo do recebimento [1].\nO convênio não foi informado.", nullptr},
      {"insurer without company", 3, nullptr, 0,
       "Erro no processo do recebimento [2].\nA Empresa do convênio não foi informada.", nullptr},
      {"no insurer: the configured one", 2, "001", 0, "", "1"},
      {"a fixed number draws no counter", 1, nullptr, 5000, "", "5000"},
      {"a refusal with a fixed number draws none either", 3, nullptr, 5000,
       "Erro no processo do recebimento [2].\nA Empresa do convênio não foi informada.", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM cnt");
    exec("UPDATE cfg SET cfg_cnv_prt = ?", {c.cnv_prt ? Value::string(c.cnv_prt) : Value::null(rt::Kind::String)});
    exec("UPDATE mte SET mte_osm = ? WHERE mte_seq = 1", {Value::long_(c.osm)});
    sqlca().commit();
    const std::string before = dump();
    caixa->i_nnfsnumpleres = c.fixed;
    EXPECT_EQ(caixa->uof_gerar_nfs(124, 1), c.msg);
    if (c.numero) {
      EXPECT_EQ(scalar("SELECT mte_nfs_numero FROM mte WHERE mte_seq = 1"), c.numero);
      EXPECT_EQ(scalar("SELECT nfs_emp_codigo || '/' || nfs_emp_cod || '/' || nfs_status FROM nfs"), "001/1/A");
    } else {
      EXPECT_EQ(dump(), before);
      // Through the payment step the refusal also leaves the payment's status.
      EXPECT_EQ(caixa->uof_processar_mte(124, 1), c.msg);
      EXPECT_EQ(dump(), before);
    }
    sqlca().rollback();
    // A number drawn stays drawn when the unit rolls back (a refusal leaves a gap); a fixed
    // number draws none.
    if (c.fixed) {
      EXPECT_EQ(counter("NFS"), "<none>");
    } else {
      EXPECT_NE(counter("NFS"), "<none>");
    }
  }
}

TEST_F(CaixaNotaTest, TheIssuingSector) {
  struct Case {
    const char* name;
    const char* rule;  // ATENDE/DCE_STREMI, nullptr for unset
    const char* till;  // the till account
    const char* sector;
  };
  exec("INSERT INTO dce (dce_id, dce_nome, dce_funcao, dce_query, dce_tipo) VALUES (9, 'r9', 'XYZ', 'SELECT ''LAB''', "
       "'S'), (10, 'r10', 'XYZ', 'SELECT ''  ''', 'S')");
  account("SEMGRUPO", 1, "D");
  exec("UPDATE ccr SET ccr_gcc_cod = NULL WHERE ccr_cod = 'SEMGRUPO'");
  sqlca().commit();
  const Case cases[] = {
      {"unset: the account's group", nullptr, "CXREC", "ADM"},
      {"rule 0: the account's group", "0", "CXREC", "ADM"},
      {"the rule's value", "9", "CXREC", "LAB"},
      {"a blank value: the account's group", "10", "CXREC", "ADM"},
      {"a missing rule: the account's group", "77", "CXREC", "ADM"},
      {"an account without group", "10", "SEMGRUPO", "999"},
      {"no till account", nullptr, "NAOHA", "999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rule) setting("ATENDE", "DCE_STREMI", c.rule);
    caixa->uof_set_conta_caixa(std::string(c.till));
    ASSERT_EQ(caixa->uof_gerar_nfs(124, 1), "");
    EXPECT_EQ(scalar("SELECT nfs_str_cod FROM nfs"), c.sector);
    sqlca().rollback();
  }
}

TEST_F(CaixaNotaTest, AnExistingNoteTakesThePaymentsValueAndMoment) {
  exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_dt_emis, nfs_dt_vcto, nfs_valor, nfs_status, "
       "nfs_str_cod) VALUES ('NC', 'C', 40, '2024-06-01 00:00:00', '2024-06-30 00:00:00', 10, 'A', 'RAD')");
  exec("UPDATE mte SET mte_nfs_tipo = 'NC', mte_nfs_serie = 'C', mte_nfs_numero = 40, mte_desconto = 5, mte_juros = 2.5 "
       "WHERE mte_seq = 1");
  ASSERT_EQ(caixa->uof_gerar_nfs(124, 1), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT nfs_numero, nfs_dt_emis, nfs_dt_vcto, nfs_valor, nfs_str_cod FROM nfs"),
            "40|2024-06-12 09:30:00|2024-06-12 09:30:00|97.50|RAD|\n");
  EXPECT_EQ(counter("NFS"), "<none>");
  // A payment naming a note that is gone is refused.
  exec("DELETE FROM nfs");
  sqlca().commit();
  const std::string before = dump();
  EXPECT_EQ(caixa->uof_gerar_nfs(124, 1), "Erro no processo do recebimento [3]. \nA nota do pagamento não foi encontrada.");
  EXPECT_EQ(dump(), before);
}

TEST_F(CaixaNotaTest, RefundsPayoutsAndOtherRevenue) {
  payment(2, "D", "30", 1);
  payment(3, "P", "30", 1);
  payment(4, "O", "80", 1, "10", "5");
  rdi(2, 1, "30");
  // Other revenue has no insurer of its own: the configured one.
  exec("UPDATE cfg SET cfg_cnv_prt = '001'");
  sqlca().commit();
  // Refunds and payouts: no note, their items are not processed.
  for (int seq : {2, 3}) {
    EXPECT_EQ(caixa->uof_gerar_nfs(124, seq), "");
    EXPECT_EQ(caixa->uof_processar_mte(124, seq), "");
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nfs"), "0");
  EXPECT_EQ(scalar("SELECT mte_status FROM mte WHERE mte_seq = 2"), "Z");
  EXPECT_EQ(item(2, 1), "Processamento não realizado.");
  EXPECT_EQ(scalar("SELECT rdi_lib_repasse FROM rdi WHERE rdi_mte_seq = 2"), "S");
  // Other revenue: one credit of the net (80 - 10 + 5) on the revenue account, the note processed.
  ASSERT_EQ(caixa->uof_processar_mte(124, 4), "");
  EXPECT_EQ(note_of(4),
            "NC|C|1|S|2024-06-12 09:30:00|2024-06-12 09:30:00|75.00|0.0000|0.0000|0.00|001|P|Recebimento de teste|"
            "ADM|N|1|~|caixa1|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_serie, mcc_ccr, mcc_tipo, mcc_doc, mcc_dt, mcc_mmyy, mcc_deb, mcc_cre, "
                             "mcc_cfo_cod, mcc_obs, mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num FROM mcc WHERE "
                             "mcc_nfs_tipo IS NOT NULL"),
            "124|RECEITA|F|0|2024-06-12 09:30:00|202406|0.00|75.00|3.20|Responsável de Nome |NC|C|1|\n");
  EXPECT_EQ(scalar("SELECT ccr_rec FROM ccr WHERE ccr_cod = 'RECEITA'"), "75.00");
  // A refused credit returns the ledger's message with "<BR>" and leaves nothing.
  payment(5, "C", "20", 1);
  exec("UPDATE mte SET mte_outros_ccr_receita = 'NAOHA' WHERE mte_seq = 5");
  sqlca().commit();
  const std::string before = dump();
  const std::string msg = caixa->uof_processar_mte(124, 5);
  EXPECT_GT(msg.size(), 4u);
  EXPECT_EQ(msg.substr(msg.size() - 4), "<BR>") << msg;
  EXPECT_EQ(dump(), before);
}

TEST_F(CaixaNotaTest, ItemsBecomeMovementsOfTheirShareOnTheNote) {
  RequestScope scope(request_with(3, {{"userLoged", "caixa2"}}));
  ASSERT_EQ(caixa->uof_processar_mte(124, 1), "");
  // 60 + 60 for 100: each movement carries 50; "99999" is entry 1 of the till lot.
  ASSERT_EQ(item(1, 1), "");
  ASSERT_EQ(item(1, 2, "CXREC"), "");
  EXPECT_EQ(movements(),
            "1|P|124|1|RN|50.00|S|RECDIR|NC|C|1|caixa2|2024-06-12 10:00:00|\n"
            "2|P|124|2|RN|50.00|S|CXREC|NC|C|1|caixa2|2024-06-12 10:00:00|\n");
  // Billing applied both: the note's entries received and the till accounts debited.
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_mns_num, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre FROM mcc WHERE mcc_mns_num IS NOT "
                             "NULL AND mcc_ccr IN ('RECDIR', 'CXREC') ORDER BY mcc_mns_num"),
            "1|RECDIR|R|50.00|0.00|\n2|CXREC|R|50.00|0.00|\n");
  // Processed items are not processed again.
  const std::string after = dump();
  EXPECT_EQ(item(1, 1), "Processamento do Recebimento Interrompido (1=P)");
  EXPECT_EQ(dump(), after);
}

TEST_F(CaixaNotaTest, SharesOfOverpaidAndUnderpaidPayments) {
  struct Case {
    const char* name;
    std::vector<const char*> items;  // items 1..n; "S" substituted items are marked by a leading '*'
    const char* net;
    std::vector<const char*> movements;
  };
  const Case cases[] = {
      {"thirds", {"40", "40", "40"}, "100", {"33.33", "33.33", "33.34"}},
      {"80 for 100", {"80"}, "100", {"100.00"}},
      {"a substituted item does not count", {"*50", "60", "60"}, "100", {"50.00", "50.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM rdi");
    exec("UPDATE mte SET mte_valor = ? WHERE mte_seq = 1", {Value::decimal(dec(c.net))});
    exec("UPDATE smm SET smm_vlr = ? WHERE smm_osm = 1", {Value::decimal(dec(c.net))});
    int n = 0;
    for (const char* v : c.items) {
      ++n;
      if (v[0] == '*') rdi(1, n, v + 1, "S", "S");
      else rdi(1, n, v);
    }
    ASSERT_EQ(caixa->uof_processar_mte(124, 1), "");
    std::string expected;
    for (std::size_t i = 0; i < c.items.size(); ++i)
      if (c.items[i][0] != '*') {
        ASSERT_EQ(item(1, static_cast<int>(i) + 1), "");
      }
    for (const char* m : c.movements) expected += m + std::string("|\n");
    EXPECT_EQ(rows_of(sqlca(), "SELECT mns_vlr FROM rdi JOIN mns ON mns_serie = rdi_mns_serie AND mns_num = rdi_mns_num "
                               "ORDER BY rdi_seq"),
              expected);
    sqlca().rollback();
  }
}

TEST_F(CaixaNotaTest, AnItemOfValueZeroGetsAMovementThatIsNotApplied) {
  exec("UPDATE rdi SET rdi_valor = 0 WHERE rdi_seq = 2");
  exec("UPDATE rdi SET rdi_valor = 100 WHERE rdi_seq = 1");
  sqlca().commit();
  ASSERT_EQ(caixa->uof_processar_mte(124, 1), "");
  const std::string postings = rows_of(sqlca(), "SELECT * FROM mcc ORDER BY mcc_serie, mcc_lote, mcc_seq");
  // Its till account is not checked.
  ASSERT_EQ(item(1, 2, "NAOHA"), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT rdi_lib_repasse, mns_vlr, mns_ind_liberado, mns_ccr_cod FROM rdi JOIN mns ON "
                             "mns_serie = rdi_mns_serie AND mns_num = rdi_mns_num WHERE rdi_seq = 2"),
            "P|0.00|N|NAOHA|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT * FROM mcc ORDER BY mcc_serie, mcc_lote, mcc_seq"), postings);
}

TEST_F(CaixaNotaTest, ItemAndAccountRefusals) {
  ASSERT_EQ(caixa->uof_processar_mte(124, 1), "");
  rdi(1, 3, "10", "X");
  rdi(1, 4, "10", nullptr);
  payment(6, "A", "10", 1);
  rdi(6, 1, "10");
  exec("UPDATE mte SET mte_nfs_tipo = 'NC', mte_nfs_serie = 'C', mte_nfs_numero = 1 WHERE mte_seq = 6");
  sqlca().commit();
  struct Case {
    int seq, n;
    const char* conta;
    const char* msg;
  };
  const Case cases[] = {
      {1, 3, "99999", "Processamento do Recebimento Interrompido (3=X)"},
      {1, 4, "99999", "Processamento do Recebimento Interrompido (4=(Nulo))"},
      {1, 1, "NAOHA", "Conta Caixa inválida ou não definida. \nMovimento: 124.1 / 1"},
      {1, 1, "", "Conta Caixa inválida ou não definida. \nMovimento: 124.1 / 1"},
      // A payment without till lot: its entry 1 cannot be found.
      {6, 1, "99999", "Erro na identificação da conta do recebimento. \nLote (Caixa): -1.-1 \nMovimento: 124.6 / 1"},
  };
  const std::string before = dump();
  for (const auto& c : cases) {
    EXPECT_EQ(item(c.seq, c.n, c.conta), c.msg);
    EXPECT_EQ(dump(), before) << c.msg;
  }
  // A till lot without entry 1.
  exec("UPDATE mte SET mte_mcc_serie_caixa = 124, mte_mcc_lote_caixa = 77 WHERE mte_seq = 6");
  sqlca().commit();
  const std::string lot = dump();
  EXPECT_EQ(item(6, 1), "Erro na identificação da conta do recebimento. \nLote (Caixa): 124.77 \nMovimento: 124.6 / 1");
  EXPECT_EQ(dump(), lot);
}

TEST_F(CaixaNotaTest, AReleasedMovementIsCancelledAndAppliedAgain) {
  RequestScope scope(request_with(3, {{"userLoged", "caixa2"}}));
  ASSERT_EQ(caixa->uof_processar_mte(124, 1), "");
  ASSERT_EQ(item(1, 1), "");
  const std::string sql =
      "SELECT mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_nfs_num FROM mcc WHERE mcc_mns_num = 1 ORDER BY mcc_ccr, "
      "mcc_tipo";
  const std::string postings = rows_of(sqlca(), sql);
  ASSERT_NE(postings, "");
  // The item released again (as its cancellation leaves it) while its movement stays applied.
  exec("UPDATE rdi SET rdi_lib_repasse = 'S' WHERE rdi_seq = 1");
  ASSERT_EQ(item(1, 1), "");
  EXPECT_EQ(movements(),
            "1|P|124|1|RN|50.00|S|RECDIR|NC|C|1|caixa2|2024-06-12 10:00:00|\n"
            "2|S|~|~|~|~|~|~|~|~|~|~|~|\n");
  EXPECT_EQ(counter("MNS"), "1");
  EXPECT_EQ(rows_of(sqlca(), sql), postings);
  // A movement that is gone: the item gets a new one.
  exec("UPDATE rdi SET rdi_lib_repasse = 'S', rdi_mns_num = 99 WHERE rdi_seq = 2");
  ASSERT_EQ(item(1, 2), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT rdi_mns_num, mns_vlr FROM rdi JOIN mns ON mns_serie = rdi_mns_serie AND mns_num = "
                             "rdi_mns_num WHERE rdi_seq = 2"),
            "2|50.00|\n");
}

// Runs `call` with the n-th write on the step's tables aborted, for n = 1, 2, ... until it
// succeeds: each failed run leaves every table as it was. Returns the number of writes.
template <class Fixture, class Call>
int fail_each_write(Fixture& f, Call call) {
  for (int n = 1; n < 200; ++n) {
    f.arm(n);
    const std::string before = f.dump();
    std::string msg;
    try {
      msg = call();
    } catch (const rt::RuntimeError& e) {
      msg = std::string("raised: ") + e.what();
    }
    if (msg.empty()) {
      f.arm(0);
      return n - 1;
    }
    EXPECT_EQ(f.dump(), before) << "write " << n << ": " << msg;
    if (n > 150) ADD_FAILURE() << msg;
    f.rollback_all();
  }
  ADD_FAILURE() << "never succeeded";
  return 0;
}

class CaixaNotaFaultTest : public CaixaNotaTest {
 public:
  void SetUp() override {
    CaixaNotaTest::SetUp();
    install_faults({"mte", "nfs", "rdi", "mns", "mcc", "ccr", "ext", "evt", "lct", "smm"});
  }
  void arm(int n) {
    exec("UPDATE fault SET remaining = ?", {Value::long_(n)});
    sqlca().commit();
  }
  void rollback_all() { sqlca().rollback(); }
  std::string dump() { return CaixaNotaTest::dump(); }
};

TEST_F(CaixaNotaFaultTest, AFailedWriteAnywhereLeavesTheTablesAsTheyWere) {
  // The note's creation and its processing by billing.
  EXPECT_GT(fail_each_write(*this, [&] { return caixa->uof_processar_mte(124, 1); }), 3);
  sqlca().commit();
  // The item's movement and its application.
  EXPECT_GT(fail_each_write(*this, [&] { return item(1, 1); }), 3);
  sqlca().commit();
  // A released movement cancelled and applied again.
  exec("UPDATE rdi SET rdi_lib_repasse = 'S' WHERE rdi_seq = 1");
  EXPECT_GT(fail_each_write(*this, [&] { return item(1, 1); }), 3);
  sqlca().rollback();
  // Refreshing an existing note and the other-revenue credit.
  EXPECT_GT(fail_each_write(*this, [&] { return caixa->uof_gerar_nfs(124, 1); }), 1);
  sqlca().rollback();
  payment(4, "O", "80", 1);
  exec("UPDATE cfg SET cfg_cnv_prt = '001'");
  sqlca().commit();
  EXPECT_GT(fail_each_write(*this, [&] { return caixa->uof_processar_mte(124, 4); }), 3);
}

TEST_F(CaixaNotaTest, ASecondSessionOnOneItemIsRefusedAndWritesNothing) {
  ASSERT_EQ(caixa->uof_processar_mte(124, 1), "");
  sqlca().commit();
  ASSERT_EQ(item(1, 1), "");
  // A second session with its own connection, waiting for locks as long as the driver does.
  auto other = second_session("");
  auto& t2 = db::sqlca(*other);
  ASSERT_EQ(t2.sqlcode, 0) << t2.sqlerrtext;
  std::string second;
  std::thread runner([&] {
    auto c2 = other->create_as<u_nv_caixa>("u_nv_caixa");
    second = c2->uof_processar_rdi(124, 1, 1, std::string("99999"));
    t2.rollback();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sqlca().commit();
  const std::string after = dump();
  runner.join();
  EXPECT_EQ(second, "Processamento do Recebimento Interrompido (1=P)");
  EXPECT_EQ(dump(), after);
  EXPECT_EQ(counter("MNS"), "1");
  t2.disconnect();
}

}  // namespace
}  // namespace quorin
