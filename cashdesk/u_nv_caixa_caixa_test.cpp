// The cash desk's till posting: a payment posted twice, change made a payable with its entry,
// deposits (named and used), external, taxed and receivable items, the change payable's export
// flag, other revenue, refund, deposit and payout types, every guard, the closing test that keeps
// the entries of an account without closings, a write aborted anywhere, and two sessions on one
// payment. Payments and items are written by plain SQL as payment creation and item processing
// leave them.
#include <chrono>
#include <functional>
#include <thread>

#include "base/session_drive.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"
#include "util/components/ucom_util.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class TillTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_caixa::static_class());
    r.add(ucom_util::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (1, 'R'), (2, 'X'), (3, 'B'), (4, 'C'), (5, 'U'), (6, 'D')");
    account("REC", 8, "C", "0", 1);
    account("EXT", 8, "D", "0", 2);
    account("CR", 8, "D", "0", 3);
    account("USO", 0, "D", "0", 5);
    account("CXREC", 1, "D", "0", 4);
    account("DEP", 0, "C", "0", 4);
    account("TROCO", 0, "C", "0", 4);
    account("OUTRA", 0, "C", "0", 6);
    account("DEVOL", 0, "D", "0", 4);
    exec("UPDATE ccr SET ccr_cfo_cod = 'CREC' WHERE ccr_cod = 'REC'");
    exec("UPDATE ccr SET ccr_cfo_cod = 'CUSO' WHERE ccr_cod = 'USO'");
    exec("INSERT INTO cfo (cfo_cod) VALUES ('CREC'), ('CUSO'), ('COUT'), ('CDEV'), ('CPAG')");
    exec("INSERT INTO gcc (gcc_cod, gcc_str_cod, gcc_default) VALUES ('G1', 'REC', 'N'), ('G9', NULL, 'S')");
    exec("INSERT INTO str (str_cod, str_nome, str_categ, str_status, str_ccr_cod_recep) VALUES "
         "('REC', 'Recepção', 'R', 'A', 'CXREC')");
    exec("INSERT INTO pac (pac_reg, pac_nome, pac_cpf, pac_fone) VALUES "
         "(1, 'Ana Adulta Com Um Nome Longo', '111.222.333-44', '(11) 5555-0000-99')");
    setting("CAIXA", "CCR_TROCO", "TROCO");
    sqlca().commit();
    caixa = s->create_as<u_nv_caixa>("u_nv_caixa");
  }

  // Payment 124.`seq` of type `tipo`, taken at 09:00 today, the patient paying.
  void payment(int seq, const char* tipo, const char* valor, const char* desconto = "0", const char* juros = "0") {
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_dthr, mte_dt_reg, mte_valor, mte_desconto, "
         "mte_juros, mte_pac_reg, mte_ind_pac_resp, mte_resp_nome, mte_str_recep, mte_usr_login, mte_osm_serie, "
         "mte_osm, mte_hsp_num, mte_cth_num, mte_del_logica) VALUES (124, ?, ?, 'Z', '2024-06-12 09:00:00', "
         "'2024-06-12 09:00:00', ?, ?, ?, 1, 'S', 'Responsavel', 'REC', 'caixa1', 1, 7, 3, 2, 'N')",
         {Value::long_(seq), Value::string(tipo), Value::decimal(dec(valor)), Value::decimal(dec(desconto)),
          Value::decimal(dec(juros))});
  }
  void item(int seq, int rdi_seq, const char* forma, const char* valor, const char* recepcao = "R") {
    exec("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_forma_pag, rdi_valor, rdi_recepcao, "
         "rdi_lib_repasse, rdi_usr_login, rdi_vcto, rdi_dthr_reg) VALUES (124, ?, ?, ?, ?, ?, 'S', 'caixa1', "
         "'2024-06-12 09:00:00', '2024-06-12 09:00:00')",
         {Value::long_(seq), Value::long_(rdi_seq), Value::string(forma), Value::decimal(dec(valor)),
          Value::string(recepcao)});
  }
  std::string post(int seq, const char* tipo = "R") {
    return caixa->uof_entrar_caixa(124, seq, std::string(tipo));
  }
  // The ledger lots: lot, entry, account, kind, debit, credit, class, observation, document,
  // insurer, reconciled, payable.
  std::string entries() {
    return rows_of(sqlca(),
                   "SELECT mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_obs, mcc_doc, "
                   "mcc_cnv, mcc_concilia, mcc_cpg_serie, mcc_cpg_num, mcc_ipg_parc FROM mcc "
                   "ORDER BY mcc_serie, mcc_lote, mcc_seq");
  }
  std::string posting(int seq) {
    return rows_of(sqlca(),
                   "SELECT mte_mcc_serie_caixa, mte_mcc_lote_caixa, mte_recepcao, mte_cpg_serie_troco, "
                   "mte_cpg_num_troco, mte_status FROM mte WHERE mte_serie = 124 AND mte_seq = " +
                       std::to_string(seq));
  }
  // Every table the posting writes.
  std::string all() {
    std::string out = dump();
    for (const char* sql : {"SELECT * FROM mte ORDER BY mte_serie, mte_seq", "SELECT * FROM cpg ORDER BY cpg_serie, cpg_num",
                            "SELECT * FROM ipg ORDER BY ipg_cpg_serie, ipg_cpg_num, ipg_parc"})
      out += rows_of(sqlca(), sql) + "--\n";
    return out;
  }

  std::shared_ptr<u_nv_caixa> caixa;
};

TEST_F(TillTest, ExactPaymentPostsOneLotAndRecordsIt) {
  payment(1, "A", "110.00", "15.00", "5.00");  // net 100
  item(1, 1, "W", "60.00");
  item(1, 2, "E", "40.00");
  ASSERT_EQ(post(1), "");
  EXPECT_EQ(entries(),
            "1|1|REC|R|0.00|100.00|CREC|Ana Adulta Com Um No|124.1|~|N|~|~|~|\n"
            "1|2|CXREC|R|100.00|0.00|CREC|Ana Adulta Com Um No|124.1|~|S|~|~|~|\n");
  EXPECT_EQ(posting(1), "124|1|R|~|~|D|\n");
  EXPECT_EQ(scalar("SELECT ccr_sld FROM ccr WHERE ccr_cod = 'CXREC'"), "100.00");
}

TEST_F(TillTest, PostedTwiceComparesTheLotWithTheNet) {
  payment(1, "A", "100.00");
  item(1, 1, "W", "100.00");
  ASSERT_EQ(post(1), "");
  sqlca().commit();
  const std::string posted = all();
  EXPECT_EQ(post(1), "");
  EXPECT_EQ(all(), posted) << "nothing new for the same sum";
  exec("UPDATE mcc SET mcc_deb = 99.99 WHERE mcc_ccr = 'CXREC'");
  sqlca().commit();
  const std::string changed = all();
  EXPECT_EQ(post(1), "Problema no fechamento dos valores.");
  EXPECT_EQ(all(), changed);
}

TEST_F(TillTest, ChangeBecomesAPayableWithItsEntry) {
  payment(1, "A", "100.00");
  item(1, 1, "W", "120.00");
  ASSERT_EQ(post(1), "");
  // The payable's lot is drawn first (1), the posting's lot next (2).
  EXPECT_EQ(entries(),
            "1|1|TROCO|P|20.00|0.00|CREC|Ana Adulta Com Um Nome Longo|124.1|~|N|124|1|1|\n"
            "2|1|REC|R|0.00|120.00|CREC|Ana Adulta Com Um No|124.1|~|N|~|~|~|\n"
            "2|2|CXREC|R|120.00|0.00|CREC|Ana Adulta Com Um No|124.1|~|S|~|~|~|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT cpg_serie, cpg_num, cpg_tipo_compromisso, cpg_fis_jur, cpg_doc, cpg_credor, "
                             "cpg_cic_rg, cpg_fone, cpg_tot_parc, cpg_yymm_competencia, cpg_pagamento, cpg_gcc_cod, "
                             "cpg_obs, cpg_adianta_perc_pg, cpg_export_contab, cpg_cct_cod_passivo FROM cpg"),
            "124|1|U|F|124.1|Ana Adulta Com Um Nome Longo|111.222.333-44|(11) 5555-0000|1|202406|9998|G1|"
            "Paciente: Ana Adulta Com Um Nome Longo - OS: 1.7|100.00|N|~|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT ipg_cpg_serie, ipg_cpg_num, ipg_parc, ipg_valor, ipg_status, ipg_valor_multa, "
                             "ipg_iss, ipg_imp_cssl, ipg_gcc_cod_colig FROM ipg"),
            "124|1|1|20.00|R|0.00|0.00|0.00|~|\n");
  EXPECT_EQ(posting(1), "124|2|R|124|1|D|\n");
}

TEST_F(TillTest, DepositNamedOrUsedIsDebitedAndLeavesTheTill) {
  struct Case {
    const char* what;
    std::function<void()> deposit;
  };
  const Case cases[] = {
      {"a deposit naming the payment",
       [&] {
         payment(90, "C", "50.00");
         exec("UPDATE mte SET mte_outros_ccr_receita = 'DEP', mte_mte_serie_rec = 124, mte_mte_seq_rec = 1 "
              "WHERE mte_seq = 90");
       }},
      {"a deposit of 70 naming the payment, 20 of it returned",
       [&] {
         payment(90, "C", "70.00");
         exec("UPDATE mte SET mte_outros_ccr_receita = 'DEP', mte_mte_serie_rec = 124, mte_mte_seq_rec = 1 "
              "WHERE mte_seq = 90");
         item(90, 1, "W", "20.00", "D");
       }},
      {"a deposit use",
       [&] {
         payment(91, "C", "80.00");
         exec("UPDATE mte SET mte_outros_ccr_receita = 'DEP' WHERE mte_seq = 91");
         exec("INSERT INTO udp (udp_mte_serie, udp_mte_seq, udp_rdi_seq, udp_mte_serie_dep, udp_mte_seq_dep, "
              "udp_valor, udp_mte_serie_quita, udp_mte_seq_quita) VALUES (124, 1, 1, 124, 91, 50, 124, 1)");
       }},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM mte");
    exec("DELETE FROM rdi");
    exec("DELETE FROM mcc");
    exec("DELETE FROM udp");
    payment(1, "A", "100.00");
    item(1, 1, "U", "50.00");
    item(1, 2, "W", "50.00");
    c.deposit();
    ASSERT_EQ(post(1), "") << c.what;
    EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_deb, mcc_cre, mcc_cfo_cod FROM mcc ORDER BY mcc_seq"),
              "REC|0.00|100.00|CREC|\nDEP|50.00|0.00|CUSO|\nCXREC|50.00|0.00|CREC|\n")
        << c.what;
  }
}

TEST_F(TillTest, ItemsOutsideTheTillAreDebitedOnTheirAccounts) {
  struct Case {
    const char* forma;
    const char* valor;
    const char* account;
  };
  const Case cases[] = {{"A", "33.45", "CR"}, {"X", "12.50", "EXT"}, {"I", "7.05", "EXT"}};
  int seq = 0;
  for (const Case& c : cases) {
    ++seq;
    payment(seq, "A", "100.00");
    const rt::Decimal rest = dec("100.00") - dec(c.valor);
    item(seq, 1, "W", rest.to_string().c_str());
    item(seq, 2, c.forma, c.valor);
    ASSERT_EQ(post(seq), "") << c.forma;
    const std::string lot = scalar("SELECT mte_mcc_lote_caixa FROM mte WHERE mte_seq = ?", {Value::long_(seq)});
    EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_deb, mcc_cre FROM mcc WHERE mcc_lote = " + lot + " ORDER BY mcc_seq"),
              std::string("REC|0.00|100.00|\n") + c.account + "|" + c.valor + "|0.00|\nCXREC|" + rest.round(2).to_string() +
                  "|0.00|\n")
        << c.forma;
  }
}

TEST_F(TillTest, ExportFlagOfTheChangePayable) {
  struct Case {
    const char* setting;  // TESOUR/TROCO_PROV, nullptr unset
    const char* stored;
  };
  const Case cases[] = {{nullptr, "N"}, {"X", "N"}, {"S", "~"}, {"C", "C"}, {"N", "N"}};
  int seq = 0;
  for (const Case& c : cases) {
    ++seq;
    exec("DELETE FROM ini WHERE ini_cod = 'TROCO_PROV'");
    if (c.setting) setting("TESOUR", "TROCO_PROV", c.setting);
    payment(seq, "A", "100.00");
    item(seq, 1, "W", "120.00");
    ASSERT_EQ(post(seq), "");
    EXPECT_EQ(rows_of(sqlca(), "SELECT cpg_export_contab FROM cpg JOIN mte ON mte_cpg_num_troco = cpg_num WHERE "
                               "mte_seq = " + std::to_string(seq)),
              std::string(c.stored) + "|\n")
        << (c.setting ? c.setting : "unset");
  }
}

TEST_F(TillTest, GroupAssociatedGroupAndLiabilityOfTheChangePayable) {
  struct Case {
    const char* colig;     // TESOUR/COLIG_DEF, nullptr unset
    const char* passivo;   // TESOUR/CCT_P_TROC, nullptr unset
    bool dest_has_group;   // else the default group
    const char* expected;  // cpg_gcc_cod, cpg_cct_cod_passivo, ipg_gcc_cod_colig
  };
  const Case cases[] = {
      {nullptr, nullptr, true, "G1|~|~|"},
      {"G5", "321", true, "G1|321|G5|"},
      {"G1", "0", true, "G1|~|~|"},  // the payable's own group is no associated group
      {"G1", nullptr, false, "G9|~|G1|"},
  };
  int seq = 0;
  for (const Case& c : cases) {
    ++seq;
    exec("DELETE FROM ini WHERE ini_cod IN ('COLIG_DEF', 'CCT_P_TROC')");
    if (c.colig) setting("TESOUR", "COLIG_DEF", c.colig);
    if (c.passivo) setting("TESOUR", "CCT_P_TROC", c.passivo);
    exec(std::string("UPDATE ccr SET ccr_gcc_cod = ") + (c.dest_has_group ? "'G1'" : "NULL") +
         " WHERE ccr_cod = 'CXREC'");
    payment(seq, "A", "50.00");
    item(seq, 1, "W", "50.01");
    ASSERT_EQ(post(seq), "");
    EXPECT_EQ(rows_of(sqlca(), "SELECT cpg_gcc_cod, cpg_cct_cod_passivo, ipg_gcc_cod_colig FROM cpg JOIN ipg ON "
                               "ipg_cpg_serie = cpg_serie AND ipg_cpg_num = cpg_num JOIN mte ON mte_cpg_num_troco = "
                               "cpg_num WHERE mte_seq = " + std::to_string(seq)),
              std::string(c.expected) + "\n")
        << seq;
  }
  EXPECT_EQ(scalar("SELECT ipg_valor FROM ipg WHERE ipg_cpg_num = 4"), "0.01");
}

TEST_F(TillTest, OtherRevenueRefundDepositAndPayoutTypes) {
  exec("INSERT INTO emp (emp_cod, emp_cgc, emp_nome_fantasia) VALUES (1, '12345', 'Clinica Parceira')");
  exec("INSERT INTO cnv (cnv_cod, cnv_nome, cnv_emp_cod) VALUES ('005', 'Convenio 5', 1), ('007', 'Convenio 7', 1)");
  setting("CAIXA", "CFO_DEV_CA", "CDEV");
  // Other revenue on a 'D' account: that account is credited, with the company's insurer.
  payment(1, "O", "100.00");
  exec("UPDATE mte SET mte_outros_ccr_receita = 'OUTRA', mte_outros_cfo_receita = 'COUT', mte_num_cgc = '12345', "
       "mte_fis_jur = 'J' WHERE mte_seq = 1");
  ASSERT_EQ(post(1), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_obs, mcc_cnv FROM mcc ORDER BY mcc_seq"),
            "OUTRA|0.00|100.00|COUT|Clinica Parceira|~|\nCXREC|100.00|0.00|COUT|Clinica Parceira|007|\n");
  // A refund: the till that received the refunded items is credited, the refund account debited.
  exec("DELETE FROM mcc");
  payment(2, "A", "30.00");
  item(2, 1, "W", "30.00", "C");
  exec("UPDATE rdi SET rdi_ccr_caixa = 'CXREC' WHERE rdi_mte_seq = 2");
  payment(3, "D", "30.00");
  exec("UPDATE mte SET mte_outros_ccr_receita = 'DEVOL', mte_rdi_mte_serie_dev = 124, mte_rdi_mte_seq_dev = 2 "
       "WHERE mte_seq = 3");
  ASSERT_EQ(post(3), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_concilia FROM mcc ORDER BY mcc_seq"),
            "CXREC|0.00|30.00|CDEV|S|\nDEVOL|30.00|0.00|CDEV|S|\n");
  // A deposit: the deposit-use class.
  exec("DELETE FROM mcc");
  payment(4, "C", "50.00");
  item(4, 1, "W", "50.00");
  ASSERT_EQ(post(4), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_deb, mcc_cre, mcc_cfo_cod FROM mcc ORDER BY mcc_seq"),
            "REC|0.00|50.00|CUSO|\nCXREC|50.00|0.00|CUSO|\n");
  // A payout: no receipt entries, the whole net a payable with its change entry.
  exec("DELETE FROM mcc");
  payment(5, "P", "40.00");
  exec("UPDATE mte SET mte_outros_cfo_receita = 'CPAG' WHERE mte_seq = 5");
  ASSERT_EQ(post(5), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_cpg_num FROM mcc"),
            "TROCO|P|40.00|0.00|CPAG|1|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT cpg_obs, ipg_valor FROM cpg JOIN ipg ON ipg_cpg_serie = cpg_serie AND "
                             "ipg_cpg_num = cpg_num"),
            "Paciente: Ana Adulta Com Um Nome Longo|40.00|\n");
  EXPECT_EQ(posting(5), "124|5|R|124|1|D|\n") << "the payable's lot 4, the posting's 5";
}

TEST_F(TillTest, TillAtTheUsersAccountAndTheResponsiblePayer) {
  caixa->uof_set_conta_caixa(std::string("DEP"));
  payment(1, "A", "10.00");
  exec("UPDATE mte SET mte_ind_pac_resp = 'N' WHERE mte_seq = 1");
  item(1, 1, "W", "10.00");
  ASSERT_EQ(post(1, "C"), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_obs FROM mcc ORDER BY mcc_seq"),
            "REC|Responsavel|\nDEP|Responsavel|\n");
  EXPECT_EQ(posting(1), "124|1|C|~|~|D|\n");
}

TEST_F(TillTest, ClosedTestKeepsTheEntriesOfAnAccountWithoutClosings) {
  // DEVOL (type 0) is posted without the ledger's closing test; a closing after the payment only
  // leaves its entry unreconciled.
  exec("UPDATE str SET str_ccr_cod_recep = 'DEVOL'");
  closing("DEVOL", "2024-06-12 09:30:00");
  payment(1, "A", "25.00");
  item(1, 1, "W", "25.00");
  ASSERT_EQ(post(1), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_deb, mcc_concilia FROM mcc ORDER BY mcc_seq"),
            "REC|0.00|N|\nDEVOL|25.00|N|\n");
  exec("DELETE FROM fcx");
  payment(2, "A", "25.00");
  item(2, 1, "W", "25.00");
  ASSERT_EQ(post(2), "");
  EXPECT_EQ(scalar("SELECT mcc_concilia FROM mcc WHERE mcc_lote = 2 AND mcc_ccr = 'DEVOL'"), "S");
}

TEST_F(TillTest, EachGuardRefusesAndLeavesTheTablesAsTheyWere) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"deposit items without deposit", [&] { item(1, 2, "U", "10.00"); },
       "Erro no fechamento do valor de depósito."},
      {"external without account",
       [&] {
         item(1, 2, "X", "10.00");
         exec("DELETE FROM ccr WHERE ccr_cod = 'EXT'");
       },
       "Erro na identificação da conta de recebimento externo."},
      {"taxed without account",
       [&] {
         item(1, 2, "I", "10.00");
         exec("DELETE FROM ccr WHERE ccr_cod = 'EXT'");
       },
       "Erro no identificação da conta de recebimento com imposto (X)."},
      {"receivable without account",
       [&] {
         item(1, 2, "A", "10.00");
         exec("DELETE FROM ccr WHERE ccr_cod = 'CR'");
       },
       "Erro na identificação da conta de contas a receber."},
      {"no destination", [&] { exec("UPDATE str SET str_ccr_cod_recep = 'NAOHA'"); },
       "A conta destino não foi devidamente parametrizada."},
      {"no direct-receipt account", [&] { account("REC2", 8, "C", "0", 1); },
       "A conta de recebimento direto não foi devidamente parametrizada."},
      {"no class", [&] { exec("UPDATE ccr SET ccr_cfo_cod = NULL WHERE ccr_cod = 'REC'"); },
       "A classe de recebimento direto não foi devidamente parametrizada."},
      {"ledger refuses the destination after the receipt entry", [&] { closing("CXREC", "2024-06-12 09:30:00"); },
       "A data do último fechamento da conta 'Conta CXREC' foi em '12/06/2024 09:30'. \nLogo, ela não pode ter "
       "alterações anteriores a está data."},
      {"another session claims the lot meanwhile",
       [&] {
         sqlca().commit();
         raw_sql("CREATE TRIGGER claim AFTER INSERT ON mcc BEGIN UPDATE mte SET mte_mcc_serie_caixa = 124, "
                 "mte_mcc_lote_caixa = 99 WHERE mte_seq = 1; END;");
       },
       "O pagamento 124.1 já foi lançado no caixa por outra sessão."},
  };
  for (const Case& c : cases) {
    payment(1, "A", "100.00");
    item(1, 1, "W", "100.00");
    c.arrange();
    sqlca().commit();
    const std::string before = all();
    EXPECT_EQ(post(1), c.message) << c.what;
    EXPECT_EQ(all(), before) << c.what;
    sqlca().rollback();
    raw_sql("DROP TRIGGER IF EXISTS claim");
    exec("DELETE FROM mte");
    exec("DELETE FROM rdi");
    exec("DELETE FROM fcx");
    exec("DELETE FROM ccr WHERE ccr_cod = 'REC2'");
    exec("UPDATE ccr SET ccr_cfo_cod = 'CREC' WHERE ccr_cod = 'REC'");
    exec("UPDATE str SET str_ccr_cod_recep = 'CXREC'");
    if (scalar("SELECT COUNT(*) FROM ccr WHERE ccr_cod = 'EXT'") == "0") account("EXT", 8, "D", "0", 2);
    if (scalar("SELECT COUNT(*) FROM ccr WHERE ccr_cod = 'CR'") == "0") account("CR", 8, "D", "0", 3);
    sqlca().commit();
  }
  EXPECT_EQ(post(5), "O pagamento 124.5 não foi encontrado.");
}

TEST_F(TillTest, AWriteAbortedAnywhereLeavesTheTablesAsTheyWere) {
  payment(1, "A", "100.00");
  item(1, 1, "U", "30.00");
  item(1, 2, "W", "60.00");
  item(1, 3, "A", "30.00");  // 120 for 100: deposit, receivable, destination and change
  payment(90, "C", "30.00");
  exec("UPDATE mte SET mte_outros_ccr_receita = 'DEP', mte_mte_serie_rec = 124, mte_mte_seq_rec = 1 "
       "WHERE mte_seq = 90");
  sqlca().commit();
  install_faults({"mcc", "ccr", "cpg", "ipg", "mte"});
  int failures = 0;
  for (int n = 1; n < 100; ++n) {
    exec("UPDATE fault SET remaining = ?", {Value::long_(n)});
    const std::string before = all();
    std::string text = "?";
    try {
      text = post(1);
    } catch (const rt::RuntimeError& e) {
      text = e.what();
    }
    if (text.empty()) break;
    ++failures;
    EXPECT_EQ(all(), before) << "write " << n << ": " << text;
  }
  // Entries with their totals (receipt, deposit, receivable, destination, change), the payable,
  // its instalment, the reconciliation and the payment.
  EXPECT_GE(failures, 13);
  EXPECT_EQ(posting(1), "124|2|R|124|1|D|\n");
  EXPECT_EQ(scalar("SELECT SUM(mcc_deb) FROM mcc WHERE mcc_lote = 2"), "120");
}

TEST_F(TillTest, TwoSessionsPostingOnePayment) {
  payment(1, "A", "100.00");
  item(1, 1, "W", "100.00");
  sqlca().commit();
  // A second session with its own connection, waiting for locks as long as the driver does.
  auto other = second_session("");
  auto& t2 = db::sqlca(*other);
  ASSERT_EQ(t2.sqlcode, 0) << t2.sqlerrtext;

  // The first session posts and holds its unit open; the second waits for it and then finds the
  // payment posted with the same sum: nothing of its own is written.
  ASSERT_EQ(post(1), "");
  std::string second = "?";
  std::thread runner([&] {
    auto c2 = other->create_as<u_nv_caixa>("u_nv_caixa");
    second = c2->uof_entrar_caixa(124, 1, std::string("R"));
    t2.commit();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sqlca().commit();
  const std::string after = all();
  runner.join();
  EXPECT_EQ(second, "");
  EXPECT_EQ(all(), after);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc"), "2");

  // The second session's claim finds the lot taken between its reads and its update (another
  // session's claim landing there): refused, and its entries are undone.
  payment(2, "A", "100.00");
  item(2, 1, "W", "100.00");
  sqlca().commit();
  raw_sql("CREATE TRIGGER claim AFTER INSERT ON mcc BEGIN UPDATE mte SET "
          "mte_mcc_serie_caixa = 124, mte_mcc_lote_caixa = 99 WHERE mte_seq = 2; END;");
  const std::string before = all();
  std::thread claimer([&] {
    auto c2 = other->create_as<u_nv_caixa>("u_nv_caixa");
    second = c2->uof_entrar_caixa(124, 2, std::string("R"));
    t2.commit();
  });
  claimer.join();
  EXPECT_EQ(second, "O pagamento 124.2 já foi lançado no caixa por outra sessão.");
  EXPECT_EQ(all(), before);
  t2.disconnect();
}

}  // namespace
}  // namespace quorin
