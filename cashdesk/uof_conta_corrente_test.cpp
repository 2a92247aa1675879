// Tests of the ledger object on a seeded SQLite database, with exact amounts: the three posting
// forms and their columns, the zero skip, the refusals of payables, the closing test (last
// closing's end, initial date, general closing, the deadline in working days), the totals by flag
// and nature, the error file, the balances on their three bases, deletion, reversal, the lot
// deletion's guards, reconciliation, the fold into the opening balance and the cost-split lots;
// every writing step against a trigger that aborts its n-th write (the tables after equal the
// tables before); and the late-bound calls run-time code makes by name.
#include "cashdesk/uof_conta_corrente.h"

#include <functional>

#include <sqlite3.h>

#include "cashdesk/ledger_fixture_test.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using OptStr = std::optional<std::string>;
using OptLong = std::optional<std::int32_t>;
using OptDec = std::optional<rt::Decimal>;

const OptStr none;
OptStr str(const char* s) { return std::string(s); }
OptDec money(const char* s) { return dec(s); }

class Ledger : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO tcc (tcc_cod, tcc_tipo, tcc_descr) VALUES (1, 'X', 'Caixa'), (2, 'B', 'Banco'), (3, 'P', 'Pagar')");
    exec("INSERT INTO gcc (gcc_cod) VALUES ('G1')");
    account("CX", 0);
    account("DEV", 0, "D");
    account("CAIXA1", 1, "C", "0", 1);
    account("BANCO", 2, "C", "100", 2);
    exec("INSERT INTO str (str_cod, str_cc, str_status) VALUES ('TES', 'CX', 'A'), ('999', NULL, 'A')");
    exec("INSERT INTO cnv (cnv_cod, cnv_nome) VALUES ('UNI', 'Unimed Recife'), ('999', 'Todos')");
    exec("INSERT INTO cpg (cpg_serie, cpg_num, cpg_dt_doc_emiss, cpg_yymm_competencia) VALUES (124, 7, ?, '202405')",
         {rt::Value::datetime(dt("2024-05-02 00:00:00"))});
    exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_dt_emis) VALUES ('NF', 'A', 55, ?)",
         {rt::Value::datetime(dt("2024-05-20 00:00:00"))});
    setting("TESOUR", "CFO_ESTORN", "0909");
  }
  // Posts a current-account ("R") entry in the note form.
  bool post_r(uof_conta_corrente& l, const char* acc, int lot, const char* when, const char* deb, const char* cre,
              const char* compet = "202406") {
    return l.uof_insere_mcc(str(acc), lot, str("D1"), dt(when), str(compet), str("R"), money(deb), money(cre),
                            str("0101"), none, none, none, OptLong());
  }
  std::string col(const char* column, int serie, int lot, int seq) {
    return scalar(std::string("SELECT ") + column + " FROM mcc WHERE mcc_serie = ? AND mcc_lote = ? AND mcc_seq = ?",
                  {rt::Value::long_(serie), rt::Value::long_(lot), rt::Value::long_(seq)});
  }
  std::string total(const char* column, const char* acc) {
    return scalar(std::string("SELECT ") + column + " FROM ccr WHERE ccr_cod = ?", {rt::Value::string(acc)});
  }
  std::string count(const std::string& where = "1 = 1") { return scalar("SELECT COUNT(*) FROM mcc WHERE " + where); }
};

TEST_F(Ledger, ThreeFormsWriteTheirColumns) {
  auto l = ledger();
  // Payable form on an account without closings: sector by str_cc, issue date of the payable.
  ASSERT_TRUE(l->uof_insere_mcc(str("CX"), 10, str("DOC-1"), dt("2024-06-10 09:00:00"), str("202406"), str("P"),
                                money("10.10"), money("0"), str("0101"), str("pagamento"), 124, 7, 1))
      << l->uof_get_remote_msg();
  EXPECT_EQ(l->i_nseq, 1);
  EXPECT_EQ(col("mcc_str_cod", 124, 10, 1), "TES");
  EXPECT_EQ(col("mcc_usr_login", 124, 10, 1), "caixa1");
  EXPECT_EQ(col("mcc_dt_emissao", 124, 10, 1), "2024-05-02 00:00:00");
  EXPECT_EQ(col("mcc_dt_proc", 124, 10, 1), "2024-06-12 10:00:00");
  EXPECT_EQ(col("mcc_ind_cpg_geracao", 124, 10, 1), "S");
  EXPECT_EQ(col("mcc_concilia", 124, 10, 1), "N");
  EXPECT_EQ(col("mcc_cpg_num", 124, 10, 1), "7");
  EXPECT_EQ(col("mcc_deb", 124, 10, 1), "10.10");
  EXPECT_EQ(total("ccr_rec", "CX"), "-10.10");

  // Note form: the insurer's name for an empty observation, the note's issue date, a fixed sector.
  l->i_scnvcod = "UNI";
  l->uof_set_strcod(str("ADM"));
  l->uof_set_proced(str("CAIXA"));
  ASSERT_TRUE(l->uof_insere_mcc(str("CX"), 10, str("DOC-2"), dt("2024-06-10 09:05:00"), str("202406"), str("F"),
                                money("0"), money("5.55"), str("0101"), str(" "), str("NF"), str("A"), 55))
      << l->uof_get_remote_msg();
  EXPECT_EQ(l->i_nseq, 2);
  EXPECT_EQ(col("mcc_obs", 124, 10, 2), "Unimed Recife");
  EXPECT_EQ(col("mcc_cnv", 124, 10, 2), "UNI");
  EXPECT_EQ(col("mcc_str_cod", 124, 10, 2), "ADM");
  EXPECT_EQ(col("mcc_proced", 124, 10, 2), "CAIXA");
  EXPECT_EQ(col("mcc_dt_emissao", 124, 10, 2), "2024-05-20 00:00:00");
  EXPECT_EQ(col("mcc_nfs_num", 124, 10, 2), "55");
  EXPECT_EQ(total("ccr_rec", "CX"), "-4.55");
  EXPECT_FALSE(l->i_scnvcod) << "one-shot attributes clear";

  // Explicit form: the caller's sequence, series, processing date, sector and movement.
  ASSERT_TRUE(l->uof_insere_mcc(str("CX"), 11, 7, str("DOC-3"), str("999"), dt("2024-06-11 08:00:00"), str("202406"),
                                str("R"), money("1.005"), money("3"), 99, none, 55, str("NF"), str("A"),
                                dt("2024-06-11 08:30:00"), none, 4, 124, str("ENT"), str("LAB"), 3))
      << l->uof_get_remote_msg();
  EXPECT_EQ(l->i_nseq, 7);
  EXPECT_EQ(col("mcc_cfo_cod", 99, 11, 7), "99999") << "a null class";
  EXPECT_EQ(col("mcc_obs", 99, 11, 7), "<null>") << "insurer 999 never names the observation";
  EXPECT_EQ(col("mcc_mov", 99, 11, 7), "ENT");
  EXPECT_EQ(col("mcc_hon_seq", 99, 11, 7), "3");
  EXPECT_EQ(col("mcc_str_cod", 99, 11, 7), "LAB");
  EXPECT_EQ(col("mcc_dt_proc", 99, 11, 7), "2024-06-11 08:30:00");
  EXPECT_EQ(total("ccr_sld", "CX"), "2.00") << "1.995 moves the current total, rounded to the column's places";
}

TEST_F(Ledger, ZeroSkipAndForcedZero) {
  auto l = ledger();
  l->i_scnvcod = "UNI";
  EXPECT_TRUE(post_r(*l, "CX", 1, "2024-06-10 09:00:00", "0.004", "0"));
  EXPECT_EQ(count(), "0");
  EXPECT_EQ(l->i_nseq, 1) << "the sequence is consumed";
  EXPECT_FALSE(l->i_scnvcod) << "one-shot attributes clear after a zero skip";
  l->i_bforcezero = true;
  EXPECT_TRUE(post_r(*l, "CX", 1, "2024-06-10 09:00:00", "0", "0"));
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(col("mcc_seq", 124, 1, 2), "2");
  EXPECT_EQ(total("ccr_sld", "CX"), "0.00");
}

TEST_F(Ledger, PayableRefusalsKeepTheCallersWork) {
  auto l = ledger();
  exec("INSERT INTO rdi (rdi_id) VALUES (1)");  // the caller's earlier, uncommitted work
  const struct Case {
    const char* acc;
    std::optional<const char*> cls;
    const char* msg;
  } cases[] = {
      {"99999", "0101", "Não é permitido o lançamento na conta [não-especificada]."},
      {"CX", "99999", "Não é permitido o lançamento na classe [não-especificada]."},
      {"CX", std::nullopt, "Você precisa especificar a classificação do lançamento."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(l->uof_insere_mcc(str(c.acc), 1, str("D"), dt("2024-06-10 09:00:00"), str("202406"), str("P"),
                                   money("1"), money("0"), c.cls ? str(*c.cls) : none, none, OptLong(), OptLong(),
                                   OptLong()));
    EXPECT_EQ(l->uof_get_remote_msg(), c.msg);
  }
  EXPECT_EQ(count(), "0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM rdi"), "1");
  // A posting on an account that does not exist fails as a whole.
  EXPECT_FALSE(post_r(*l, "NOPE", 1, "2024-06-10 09:00:00", "0", "1"));
  EXPECT_EQ(l->uof_get_remote_msg(), "A conta 'NOPE' não foi encontrada para a atualização do saldo.");
  EXPECT_EQ(count(), "0");
}

TEST_F(Ledger, ClosingTest) {
  auto l = ledger();
  closing("CAIXA1", "2024-06-01 18:00:00");
  closing("CAIXA1", "2024-06-05 18:00:00", "C");  // cancelled: ignored
  EXPECT_TRUE(l->uof_testar_caixa_fechado(str("CAIXA1"), dt("2024-06-01 18:00:00")));
  EXPECT_EQ(l->uof_get_remote_msg(),
            "A data do último fechamento da conta 'Conta CAIXA1' foi em '01/06/2024 18:00'. \nLogo, ela não pode "
            "ter alterações anteriores a está data.");
  EXPECT_FALSE(l->uof_testar_caixa_fechado(str("CAIXA1"), dt("2024-06-01 18:00:01")));
  EXPECT_FALSE(post_r(*l, "CAIXA1", 1, "2024-06-01 17:00:00", "0", "1"));
  EXPECT_EQ(count(), "0");

  // No closing: the initial date is closed too.
  EXPECT_TRUE(l->uof_testar_caixa_fechado(str("BANCO"), dt("2024-01-01 00:00:00")));
  EXPECT_EQ(l->uof_get_remote_msg(),
            "A data inicial da conta 'Conta BANCO' foi '01/01/2024 00:00'. \nLogo, ela não pode ter alterações "
            "anteriores a está data. (01/01/2024 00:00)");
  // The general closing holds for type-2 accounts only.
  closing("99999", "2024-06-03 00:00:00");
  EXPECT_TRUE(l->uof_testar_caixa_fechado(str("BANCO"), dt("2024-06-02 10:00:00")));
  EXPECT_EQ(l->uof_get_remote_msg(),
            "A data do último fechamento geral de contas foi em '03/06/2024 00:00'. \nLogo, ela não pode ter "
            "alterações anteriores a está data.");
  EXPECT_FALSE(l->uof_testar_caixa_fechado(str("CAIXA1"), dt("2024-06-02 10:00:00")));
  EXPECT_FALSE(l->uof_testar_caixa_fechado(str("BANCO"), dt("2024-06-03 00:00:01")));

  // The deadline: 2 working days after both the account's (none: 1900) and the general closing.
  setting("TESOUR", "PRAZOFECHA", "2");
  // 2024-06-03 is a Monday: two working days give Wednesday 2024-06-05.
  EXPECT_FALSE(l->uof_testar_caixa_fechado(str("BANCO"), dt("2024-06-05 23:00:00")));
  EXPECT_TRUE(l->uof_testar_caixa_fechado(str("BANCO"), dt("2024-06-06 08:00:00")));
  EXPECT_EQ(l->uof_get_remote_msg(),
            "O último fechamento da conta 'Conta BANCO' está num prazo maior do que 2 dia(s). \nLogo, nenhum "
            "lançamento poderá ser realizado nela.");
  // The test rolls nothing back: the caller's work stays.
  exec("INSERT INTO rdi (rdi_id) VALUES (1)");
  EXPECT_TRUE(l->uof_testar_caixa_fechado(str("BANCO"), dt("2024-06-06 08:00:00")));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM rdi"), "1");
}

TEST_F(Ledger, TotalsByFlagAndNature) {
  auto l = ledger();
  const struct Case {
    const char* acc;
    const char* flag;
    const char* amount;
    const char* column;
    const char* want;
  } cases[] = {
      {"CX", "F", "10.25", "ccr_rec", "10.25"}, {"CX", "P", "-0.25", "ccr_rec", "10.00"},
      {"CX", "R", "7.10", "ccr_sld", "7.10"},   {"DEV", "R", "7.10", "ccr_sld", "-7.10"},
      {"DEV", "F", "1", "ccr_rec", "-1.00"},    {"CX", "X", "5", "ccr_sld", "7.10"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(l->uof_new_saldo(str(c.acc), money(c.amount), str(c.flag), dt("2024-06-10 00:00:00")));
    EXPECT_EQ(total(c.column, c.acc), c.want) << c.acc << " " << c.flag;
  }
  EXPECT_TRUE(l->uof_new_saldo(str("DEV"), money("3"), str("I"), dt("2024-02-01 00:00:00")));
  EXPECT_EQ(total("ccr_sini", "DEV"), "-3.00");
  EXPECT_EQ(total("ccr_dini", "DEV"), "2024-02-01 00:00:00");
  // A movement older than the initial date writes nothing and succeeds.
  EXPECT_TRUE(l->uof_new_saldo(str("CX"), money("3"), str("R"), dt("2023-12-31 00:00:00")));
  EXPECT_EQ(total("ccr_sld", "CX"), "7.10");
  EXPECT_FALSE(l->uof_new_saldo(str("NOPE"), money("3"), str("R"), dt("2024-06-10 00:00:00")));
  EXPECT_EQ(l->uof_get_remote_msg(), "A conta 'NOPE' não foi encontrada para a atualização do saldo.");
  // Ten thousand additions of 0.10 stay exact.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(l->uof_new_saldo(str("CX"), money("0.10"), str("F"), dt("2024-06-10 00:00:00")));
  EXPECT_EQ(total("ccr_rec", "CX"), "110.00");
}

TEST_F(Ledger, FailuresWriteTheErrorFile) {
  auto l = ledger();
  ASSERT_TRUE(post_r(*l, "CX", 1, "2024-06-10 09:00:00", "0", "1"));
  // The same key again: the insert fails, the step rolls back, the block and the field list are written.
  EXPECT_FALSE(l->uof_insere_mcc(str("CX"), 1, 1, str("D"), none, dt("2024-06-10 09:00:00"), str("202406"), str("R"),
                                 money("2.5"), money("0"), 124, str("0101"), OptLong(), none, none,
                                 dt("2024-06-10 09:00:00"), none, OptLong(), OptLong(), none, none, OptLong()));
  EXPECT_EQ(l->uof_get_remote_msg().rfind("Erro na realização do lançamento. \n", 0), 0u) << l->uof_get_remote_msg();
  const std::string log = error_file();
  EXPECT_NE(log.find("-------------------------\r\nErro na realização do lançamento\r\nMensagem   : "), std::string::npos);
  EXPECT_NE(log.find("Data / Hora: 12/06/2024 10:00:00\r\nUsuário    : caixa1\r\n"), std::string::npos);
  EXPECT_NE(log.find("--------------------\r\nmcc_ccr, mcc_lote, mcc_seq, mcc_doc, mcc_cnv, mcc_dt, mcc_mmyy, mcc_tipo,mcc_deb,"),
            std::string::npos);
  EXPECT_NE(log.find("\r\nCX,1,1,D,NULO,10/06/2024,202406,R,2,50,0,00,124,0101,0,NULO,NULO,10/06/2024,NULO,0,0,NULO,NULO\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(total("ccr_sld", "CX"), "1.00");
  // The remote message is cleared by the next call.
  EXPECT_TRUE(post_r(*l, "CX", 1, "2024-06-10 09:00:00", "0", "1"));
  EXPECT_EQ(l->uof_get_remote_msg(), "");
}

TEST_F(Ledger, BalanceOnItsThreeBases) {
  auto l = ledger();
  // BANCO: type 2, opening 100 at 2024-01-01.
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-05-10 10:00:00", "0", "50", "202405"));
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-06-01 10:00:00", "20", "0", "202406"));
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-06-10 12:00:00", "0", "7", "202406"));  // at the reference
  ASSERT_TRUE(l->uof_conciliar(124, 1, 1, dt("2024-05-12 00:00:00"), dt("2024-05-11 00:00:00"), true));
  const auto ref = dt("2024-06-10 12:00:00");
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), ref, str("R"), str("N")), dec("130")) << "100 + 50 - 20; 7 is at the bound";
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), ref, str("R"), str("S")), dec("150")) << "only the reconciled 50";
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), ref, str("R"), str("C")), dec("150")) << "competence before 202406";
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), dt("2024-06-10 12:00:01"), str("R"), str("N")), dec("137"));
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), ref, str("F"), str("N")), dec("0")) << "no F or P entries, no opening";
  // A closing of the account gives the opening for the reconciled basis.
  closing("BANCO", "2024-05-31 00:00:00", "F", "160");
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), ref, str("R"), str("S")), dec("160"));
  // "D" nature: movement 100, opening 50 gives -50.
  account("DN", 0, "D", "50");
  ASSERT_TRUE(post_r(*l, "DN", 2, "2024-03-01 00:00:00", "0", "100"));
  EXPECT_EQ(l->uof_apura_saldo(str("DN"), ref, str("R"), str("N")), dec("-50"));
  // A missing account counts as opening 0 from 1900.
  EXPECT_EQ(l->uof_apura_saldo(str("NOPE"), ref, str("R"), str("N")), dec("0"));
}

TEST_F(Ledger, StoredBalanceIsRefreshedToTheGeneralClosing) {
  auto l = ledger();
  setting("TESOUR", "CALC_L_SLD", "S");
  exec("UPDATE ccr SET ccr_last_saldo = 100, ccr_last_saldo_dthr = ? WHERE ccr_cod = 'BANCO'",
       {rt::Value::datetime(dt("2024-01-01 00:00:00"))});
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-05-10 10:00:00", "0", "50"));
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-06-05 10:00:00", "0", "5"));
  ASSERT_TRUE(l->uof_conciliar(124, 1, 1, dt("2024-05-11 00:00:00"), dt("2024-05-11 00:00:00"), true));
  ASSERT_TRUE(l->uof_conciliar(124, 1, 2, dt("2024-06-06 00:00:00"), dt("2024-06-06 00:00:00"), true));
  closing("99999", "2024-06-01 00:00:00");
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), dt("2024-06-10 00:00:00"), str("R"), str("S")), dec("155"));
  EXPECT_EQ(total("ccr_last_saldo", "BANCO"), "150.00");
  EXPECT_EQ(total("ccr_last_saldo_dthr", "BANCO"), "2024-06-01 00:00:00");
  // A stored balance after the reference is ignored and left as it is.
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), dt("2024-05-20 00:00:00"), str("R"), str("S")), dec("150"));
  EXPECT_EQ(total("ccr_last_saldo", "BANCO"), "150.00");
}

TEST_F(Ledger, ConsolidatedAndCashFlowBalances) {
  auto l = ledger();
  ASSERT_TRUE(l->uof_insere_mcc(str("CX"), 1, str("D"), dt("2024-06-10 00:00:00"), str("202406"), str("F"), money("0"),
                                money("12.34"), str("0101"), none, none, none, OptLong()));
  EXPECT_EQ(l->uof_calcula_saldo(str("%"), 0, 2, dt("2024-06-10 00:00:00")), dec("112.34")) << "the bound is inclusive";
  EXPECT_EQ(l->uof_calcula_saldo(str("%"), 0, 2, dt("2024-06-09 23:59:59")), dec("100"));
  EXPECT_EQ(l->uof_calcula_saldo(str("BANCO"), 2, 2, dt("2024-06-10 00:00:00")), dec("100")) << "just the initial balance";
  // Cash flow over the type 1 and 2 accounts: BANCO 100 + 30, CAIXA1 0; a future reference is today's end.
  ASSERT_TRUE(post_r(*l, "BANCO", 2, "2024-06-12 23:00:00", "0", "30"));
  EXPECT_EQ(l->uof_calcula_saldo_fluxo(dt("2030-01-01 00:00:00"), str("%"), str("N"), str("%"), nullptr, str("%")),
            dec("130"));
  EXPECT_EQ(l->uof_calcula_saldo_fluxo(dt("2024-06-12 09:00:00"), str("%"), str("N"), str("%"), nullptr, str("%")),
            dec("100"));
}

TEST_F(Ledger, CashFlowResultRows) {
  auto l = ledger();
  auto rows = s->create_as<nv_datastore>("nv_datastore");
  std::string error;
  ASSERT_EQ(rows->create("release 19;\ndatawindow(units=0 processing=1)\n"
                         "table(column=(type=char(20) name=ccr_ccr_cod dbname=\"ccr_ccr_cod\")\n"
                         " column=(type=char(100) name=ccr_ccr_tit dbname=\"ccr_ccr_tit\")\n"
                         " column=(type=char(100) name=tcc_tcc_descr dbname=\"tcc_tcc_descr\")\n"
                         " column=(type=decimal(2) name=ccr_ccr_sld dbname=\"ccr_ccr_sld\")\n"
                         " column=(type=char(1) name=tipo dbname=\"tipo\")\n"
                         " column=(type=decimal(2) name=ccr_ccr_limite dbname=\"ccr_ccr_limite\"))\n",
                         error),
            1)
      << error;
  exec("UPDATE ccr SET ccr_limite = 500 WHERE ccr_cod = 'BANCO'");
  ASSERT_TRUE(post_r(*l, "BANCO", 2, "2024-06-01 10:00:00", "0.25", "0"));
  // BANCO 99.75 gets a row; CAIXA1 is at 0: no row, but it counts (as 0).
  EXPECT_EQ(l->uof_calcula_saldo_fluxo(dt("2024-06-12 09:00:00"), str("%"), str("N"), str("%"), rows, str("%")),
            dec("99.75"));
  ASSERT_EQ(rows->rowcount(), 1);
  EXPECT_EQ(rows->getitem(1, "ccr_ccr_cod").to_string(), "BANCO");
  EXPECT_EQ(rows->getitem(1, "tcc_tcc_descr").to_string(), " Banco");
  EXPECT_EQ(rows->getitem(1, "ccr_ccr_sld").to_decimal(), dec("99.75"));
  EXPECT_EQ(rows->getitem(1, "tipo").to_string(), "A");
  EXPECT_EQ(rows->getitem(1, "ccr_ccr_limite").to_decimal(), dec("500"));
  // A failed balance answers null with the reason, never a short total.
  exec("DROP INDEX mcc_by_ccr_dt");
  exec("ALTER TABLE mcc RENAME COLUMN mcc_dt TO mcc_dt_old");
  EXPECT_FALSE(l->uof_calcula_saldo_fluxo(dt("2024-06-12 09:00:00"), str("%"), str("N"), str("%"), nullptr, str("%")));
  EXPECT_EQ(l->uof_get_remote_msg().rfind("Erro no cálculo do saldo da conta 'BANCO'.", 0), 0u) << l->uof_get_remote_msg();
}

TEST_F(Ledger, DeletionPlainAndByType) {
  auto l = ledger();
  ASSERT_TRUE(post_r(*l, "CX", 5, "2024-06-10 09:00:00", "0", "8.5"));
  ASSERT_TRUE(post_r(*l, "CX", 5, "2024-06-10 09:10:00", "1.25", "0"));
  EXPECT_EQ(total("ccr_sld", "CX"), "7.25");
  EXPECT_TRUE(l->uof_apaga_mcc(5, 124, 1));
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(total("ccr_sld", "CX"), "-1.25");
  EXPECT_TRUE(l->uof_apaga_mcc(5, 124, 99)) << "a missing entry deletes nothing";
  // By type: nothing matching is a failure with the posting's message.
  EXPECT_FALSE(l->uof_apaga_mcc(str("CX"), dt("2024-06-01 00:00:00"), str("R")));
  EXPECT_EQ(l->uof_get_remote_msg().rfind("Erro na realização do lançamento. ", 0), 0u);
  EXPECT_TRUE(l->uof_apaga_mcc(str("CX"), dt("2024-06-10 09:10:00"), str("R")));
  EXPECT_EQ(count(), "0");
  // A closed competence month refuses.
  exec("INSERT INTO emc (emc_mmyy, emc_status) VALUES ('202405', 'E')");
  ASSERT_TRUE(post_r(*l, "CX", 6, "2024-05-10 09:00:00", "0", "1", "202405"));
  EXPECT_FALSE(l->uof_apaga_mcc(6, 124, 3));
  EXPECT_EQ(l->uof_get_remote_msg(), "O mês de competência '202405' já foi encerrado. (124.6/3)");
  l->uof_set_testar_compet(false);
  EXPECT_TRUE(l->uof_apaga_mcc(6, 124, 3));
}

TEST_F(Ledger, ReversalRowsAndTheChequeLink) {
  auto l = ledger();
  exec("INSERT INTO chq (chq_ccr_banco, chq_numero, chq_status, chq_motivo_cancela) VALUES ('BANCO', 321, 'C', 'rasura')");
  ASSERT_TRUE(l->uof_insere_mcc(str("BANCO"), 3, str("321"), dt("2024-06-10 09:00:00"), str("202406"), str("R"),
                                money("40"), money("0"), str("0202"), str("cheque"), none, none, OptLong()));
  EXPECT_EQ(total("ccr_sld", "BANCO"), "-40.00");
  // A type-2 account reverses before it deletes: copy and counter-entry in the reversal lot.
  auto other = ledger();
  EXPECT_TRUE(other->uof_apaga_mcc(3, 124, 1)) << other->uof_get_remote_msg();
  const int lot = other->i_nmccloteestorno;
  EXPECT_EQ(lot, 1) << "the first number of counter MCC in series 124";
  EXPECT_EQ(scalar("SELECT cnt_num FROM cnt WHERE cnt_tipo = 'MCC' AND cnt_serie = 124"), "1");
  EXPECT_EQ(count("mcc_lote = 3"), "0");
  EXPECT_EQ(col("mcc_deb", 124, lot, 1), "40.00");
  EXPECT_EQ(col("mcc_dt", 124, lot, 1), "2024-06-10 09:00:00");
  EXPECT_EQ(col("mcc_usr_login", 124, lot, 1), "caixa1");
  EXPECT_EQ(col("mcc_cre", 124, lot, 2), "40.00");
  EXPECT_EQ(col("mcc_cfo_cod", 124, lot, 2), "0909");
  EXPECT_EQ(col("mcc_cfo_estorno", 124, lot, 2), "0202");
  EXPECT_EQ(col("mcc_dt", 124, lot, 2), "2024-06-12 10:00:00") << "the counter-entry is dated now";
  EXPECT_EQ(total("ccr_sld", "BANCO"), "0.00") << "-40, +40 (deletion), -40 (copy), +40 (counter-entry)";
  EXPECT_EQ(scalar("SELECT chq_mcc_serie || '/' || chq_mcc_lote || '/' || chq_mcc_seq FROM chq"), "124/1/2");

  // A reversal of an entry in the future puts the counter-entry one second after it; a re-posting of an
  // entry at 00:00:00 keeps its date for both rows.
  auto third = ledger();
  ASSERT_TRUE(post_r(*third, "BANCO", 8, "2024-07-01 12:00:00", "0", "5"));
  ASSERT_TRUE(post_r(*third, "BANCO", 8, "2024-07-02 00:00:00", "0", "6"));
  ASSERT_TRUE(third->uof_estorno_lanc(124, 8, 1, false));
  const int lot3 = third->i_nmccloteestorno;
  EXPECT_EQ(lot3, 2);
  EXPECT_EQ(col("mcc_dt", 124, lot3, 4), "2024-07-01 12:00:01");
  ASSERT_TRUE(third->uof_estorno_lanc(124, 8, 2, true));
  EXPECT_EQ(col("mcc_dt", 124, lot3, 5), "2024-07-02 00:00:00");
  EXPECT_EQ(col("mcc_dt", 124, lot3, 6), "2024-07-02 00:00:00");

  // Without a reversal class the reversal is refused; "N" deletes without reversal from then on.
  setting("TESOUR", "CFO_ESTORN", "@");
  EXPECT_FALSE(third->uof_estorno_lanc(124, 8, 1, false));
  EXPECT_EQ(third->uof_get_remote_msg(),
            "A classe de estorno não foi parametrizada. O estorno não poderá ser realizado.");
  EXPECT_FALSE(third->uof_apaga_mcc(8, 124, 1));
  setting("TESOUR", "CFO_ESTORN", "N");
  const std::string before = count();
  EXPECT_TRUE(third->uof_apaga_mcc(8, 124, 1));
  EXPECT_TRUE(third->i_bnaoestornar);
  EXPECT_EQ(std::stoi(count()), std::stoi(before) - 1);
}

TEST_F(Ledger, LotDeletionChecksEveryEntryFirst) {
  auto l = ledger();
  exec("INSERT INTO emc (emc_mmyy, emc_status) VALUES ('202405', 'E')");
  exec("INSERT INTO rdi (rdi_id, rdi_mcc_serie_dep, rdi_mcc_lote_dep) VALUES (1, 124, 9)");
  ASSERT_TRUE(post_r(*l, "CX", 9, "2024-06-10 09:00:00", "0", "1"));
  ASSERT_TRUE(post_r(*l, "CX", 9, "2024-06-10 09:00:00", "0", "2"));
  ASSERT_TRUE(post_r(*l, "CX", 9, "2024-05-10 09:00:00", "0", "4", "202405"));
  const std::string before = dump();
  EXPECT_FALSE(l->uof_apaga_mcc(124, 9));
  EXPECT_EQ(l->uof_get_remote_msg(), "O mês de competência '202405' já foi encerrado. (124.9/3)");
  EXPECT_EQ(dump(), before) << "a refusal leaves the lot whole";
  exec("UPDATE emc SET emc_status = 'A'");
  EXPECT_TRUE(l->uof_apaga_mcc(124, 9)) << l->uof_get_remote_msg();
  EXPECT_EQ(count(), "0");
  EXPECT_EQ(total("ccr_sld", "CX"), "0.00");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM rdi WHERE rdi_mcc_lote_dep IS NULL"), "1");
}

TEST_F(Ledger, OnLineExportLinesGoWithTheEntry) {
  // The flag is read by the session's first ledger object and kept for the session.
  setting("EXPORTA", "CONTAB_LAY", "QVN");
  setting("CONTAB", "ON_LINE", "S");
  auto l = ledger();
  EXPECT_EQ(s->state<ledger_session_state>().s_scontabonline, "S");
  setting("CONTAB", "ON_LINE", "N");
  ASSERT_TRUE(ledger());
  EXPECT_EQ(s->state<ledger_session_state>().s_scontabonline, "S");
  ASSERT_TRUE(post_r(*l, "CX", 1, "2024-06-10 09:00:00", "0", "1"));
  ASSERT_TRUE(post_r(*l, "CX", 1, "2024-06-10 09:00:00", "0", "2"));
  const rt::Value at = rt::Value::datetime(dt("2024-06-10 12:00:00"));
  exec("INSERT INTO exc (exc_id, exc_ind_fechado, exc_dthr_fecha_parcial) VALUES (1, 'S', NULL), (2, 'P', ?), (3, 'N', NULL)",
       {rt::Value::datetime(dt("2024-06-11 00:00:00"))});
  exec("INSERT INTO lct (lct_id, lct_reg_proced, lct_mcc_serie, lct_mcc_lote, lct_mcc_seq, lct_exc_id, lct_dthr) VALUES "
       "(1, 'EXP', 124, 1, 1, 3, ?), (2, 'EXP', 124, 1, NULL, NULL, ?), (3, 'EXP', 124, 1, 1, 1, ?), "
       "(4, 'EXP', 124, 1, 1, 2, ?), (5, 'EXP', 124, 1, 2, 3, ?), (6, 'IMP', 124, 1, 1, 3, ?)",
       {at, at, at, at, at, at});
  ASSERT_TRUE(l->uof_apaga_mcc(1, 124, 1)) << l->uof_get_remote_msg();
  EXPECT_EQ(scalar("SELECT group_concat(lct_id) FROM (SELECT lct_id FROM lct ORDER BY lct_id)"), "3,4,5,6")
      << "lines of closed or partly closed batches, of other entries and of other kinds stay";
}

TEST_F(Ledger, ReconciliationRefusesAFutureClearing) {
  auto l = ledger();
  ASSERT_TRUE(post_r(*l, "CX", 1, "2024-06-10 09:00:00", "0", "1"));
  EXPECT_FALSE(l->uof_conciliar(124, 1, 1, dt("2024-06-12 00:00:00"), dt("2024-06-13 00:00:00"), true));
  EXPECT_EQ(l->uof_get_remote_msg(), "A data da conciliação não pode ser maior do que a data atual.");
  EXPECT_TRUE(l->uof_conciliar(124, 1, 1, dt("2024-06-12 00:00:00"), dt("2024-06-12 23:00:00"), true));
  EXPECT_EQ(col("mcc_concilia", 124, 1, 1), "S");
  EXPECT_EQ(col("mcc_dt_compensa", 124, 1, 1), "2024-06-12 23:00:00");
  EXPECT_TRUE(l->uof_conciliar(124, 1, 1, std::nullopt, std::nullopt, false));
  EXPECT_EQ(col("mcc_concilia", 124, 1, 1), "N");
}

TEST_F(Ledger, FoldLeavesLaterBalancesAlone) {
  auto l = ledger();
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-03-01 10:00:00", "0", "50"));
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-04-01 00:00:00", "5.5", "0"));  // exactly at the reference
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-05-01 10:00:00", "0", "7"));
  account("DN", 0, "D", "10");
  ASSERT_TRUE(post_r(*l, "DN", 2, "2024-03-01 10:00:00", "0", "4"));
  ASSERT_TRUE(post_r(*l, "DN", 2, "2024-05-01 10:00:00", "3", "0"));
  const auto later = dt("2024-06-01 00:00:00");
  const auto bank = l->uof_apura_saldo(str("BANCO"), later, str("R"), str("N"));
  const auto dn = l->uof_apura_saldo(str("DN"), later, str("R"), str("N"));
  EXPECT_FALSE(l->uof_new_balance(str("BANCO"), dt("2024-04-01 00:00:00"), str("F")));
  EXPECT_EQ(count(), "5") << "another flag is refused before anything is deleted";
  ASSERT_TRUE(l->uof_new_balance(str("BANCO"), dt("2024-04-01 00:00:00"), str("R"))) << l->uof_get_remote_msg();
  ASSERT_TRUE(l->uof_new_balance(str("DN"), dt("2024-04-01 00:00:00"), str("R"))) << l->uof_get_remote_msg();
  EXPECT_EQ(count(), "2");
  EXPECT_EQ(total("ccr_sini", "BANCO"), "144.50");
  EXPECT_EQ(total("ccr_dini", "BANCO"), "2024-04-01 00:00:00");
  EXPECT_EQ(total("ccr_sini", "DN"), "6.00");
  EXPECT_EQ(l->uof_apura_saldo(str("BANCO"), later, str("R"), str("N")), bank);
  EXPECT_EQ(l->uof_apura_saldo(str("DN"), later, str("R"), str("N")), dn);
}

TEST_F(Ledger, CostSplitLots) {
  auto l = ledger();
  EXPECT_EQ(l->uof_ident_lote(str("202406")), 1) << "a month without lots";
  setting("CUSTOS", "CFO_RATEIO", "7777");
  for (int lot : {20, 21}) {
    ASSERT_TRUE(l->uof_insere_mcc(str("CX"), lot, str("R"), dt("2024-06-10 00:00:00"), str("202406"), str("R"),
                                  money("0"), money("3.3"), str("7777"), none, none, none, OptLong()));
    ASSERT_TRUE(l->uof_insere_mcc(str("DEV"), lot, str("R"), dt("2024-06-10 00:00:00"), str("202406"), str("R"),
                                  money("3.3"), money("0"), str("7777"), none, none, none, OptLong()));
  }
  ASSERT_TRUE(post_r(*l, "CX", 22, "2024-06-10 00:00:00", "0", "1"));  // another class stays
  EXPECT_EQ(total("ccr_sld", "CX"), "7.60");
  EXPECT_EQ(total("ccr_sld", "DEV"), "6.60");
  EXPECT_EQ(l->uof_ident_lote(str("202406")), 0) << l->uof_get_remote_msg();
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(total("ccr_sld", "CX"), "1.00");
  EXPECT_EQ(total("ccr_sld", "DEV"), "0.00");
}

// ---- a write aborted anywhere leaves the tables as they were ------------------------------

class LedgerFaults : public Ledger {
 protected:
  // The triggers go in through SQLite's own API: the transaction object runs one statement per
  // text, and a trigger's body holds several.
  void SetUp() override {
    Ledger::SetUp();
    sqlca().commit();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tmp.path() / "quorin" / "quorin.db").c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE fault (remaining INTEGER); INSERT INTO fault VALUES (0);";
    for (const char* table : {"mcc", "ccr", "chq", "rdi"})
      for (const char* op : {"INSERT", "UPDATE", "DELETE"})
        sql += std::string("CREATE TRIGGER fault_") + table + "_" + op + " BEFORE " + op + " ON " + table +
               " BEGIN SELECT RAISE(ABORT, 'falha de teste') WHERE (SELECT remaining FROM fault) = 1; "
               "UPDATE fault SET remaining = remaining - 1; END;";
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
  }
  // Runs `step` with its n-th write aborted, for n = 1, 2 ... until it succeeds: each failure
  // leaves the tables as they were. Returns the number of writes that failed it.
  int abort_each_write(const std::function<bool()>& step) {
    for (int n = 1; n < 60; ++n) {
      exec("UPDATE fault SET remaining = ?", {rt::Value::long_(n)});
      const std::string before = dump();
      bool ok = false;
      try {
        ok = step();
      } catch (const rt::RuntimeError&) {
      }
      if (ok) {
        exec("UPDATE fault SET remaining = 0");
        return n - 1;
      }
      EXPECT_EQ(dump(), before) << "write " << n;
    }
    ADD_FAILURE() << "the step never succeeded";
    return 0;
  }
};

TEST_F(LedgerFaults, PostingWithTotals) {
  auto l = ledger();
  EXPECT_EQ(abort_each_write([&] { return post_r(*l, "CX", 1, "2024-06-10 09:00:00", "0", "2.5"); }), 2);
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(total("ccr_sld", "CX"), "2.50");
}

TEST_F(LedgerFaults, Reversal) {
  auto l = ledger();
  exec("INSERT INTO chq (chq_ccr_banco, chq_numero, chq_status, chq_motivo_cancela) VALUES ('BANCO', 77, 'C', 'x')");
  ASSERT_TRUE(l->uof_insere_mcc(str("BANCO"), 3, str("77"), dt("2024-06-10 09:00:00"), str("202406"), str("R"),
                                money("40"), money("0"), str("0202"), none, none, none, OptLong()));
  EXPECT_EQ(abort_each_write([&] { return l->uof_estorno_lanc(124, 3, 1, false); }), 5);
  EXPECT_EQ(count(), "3");
}

TEST_F(LedgerFaults, LotDeletion) {
  auto l = ledger();
  exec("INSERT INTO rdi (rdi_id, rdi_mcc_serie_dep, rdi_mcc_lote_dep) VALUES (1, 124, 9)");
  for (const char* amount : {"1", "2", "3"}) ASSERT_TRUE(post_r(*l, "CX", 9, "2024-06-10 09:00:00", "0", amount));
  ASSERT_TRUE(post_r(*l, "BANCO", 9, "2024-06-10 09:00:00", "0", "4"));  // reversed
  EXPECT_EQ(abort_each_write([&] { return l->uof_apaga_mcc(124, 9); }), 13);
  EXPECT_EQ(count("mcc_lote = 9"), "0");
}

TEST_F(LedgerFaults, Fold) {
  auto l = ledger();
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-03-01 10:00:00", "0", "50"));
  ASSERT_TRUE(post_r(*l, "BANCO", 1, "2024-03-02 10:00:00", "0", "5"));
  EXPECT_EQ(abort_each_write([&] { return l->uof_new_balance(str("BANCO"), dt("2024-04-01 00:00:00"), str("R")); }), 3);
  EXPECT_EQ(total("ccr_sini", "BANCO"), "155.00");
}

TEST_F(LedgerFaults, CostSplitLots) {
  auto l = ledger();
  setting("CUSTOS", "CFO_RATEIO", "7777");
  for (int lot : {20, 21})
    ASSERT_TRUE(l->uof_insere_mcc(str("CX"), lot, str("R"), dt("2024-06-10 00:00:00"), str("202406"), str("R"),
                                  money("0"), money("3.3"), str("7777"), none, none, none, OptLong()));
  EXPECT_EQ(abort_each_write([&] { return l->uof_ident_lote(str("202406")) == 0; }), 4);
  EXPECT_EQ(count(), "0");
}

// ---- by name, as run-time code calls it ----------------------------------------------------

TEST_F(Ledger, LateBoundCalls) {
  rt::ObjectRef obj = s->create("uof_conta_corrente");
  ASSERT_TRUE(obj);
  obj->invoke("uof_set_login_remoto", {rt::Value::string("remoto")});
  obj->set_property("i_nseq", rt::Value::long_(0));
  const rt::Value sn = rt::Value::null(rt::Kind::String), ln = rt::Value::null(rt::Kind::Long);
  const rt::Value when = rt::Value::datetime(dt("2024-06-10 09:00:00"));
  // The payable and the note form both take 13 arguments: the kinds of the typed nulls choose.
  rt::Value r = obj->invoke("uof_insere_mcc",
                            {rt::Value::string("CX"), rt::Value::long_(4), rt::Value::string("A"), when,
                             rt::Value::string("202406"), rt::Value::string("R"), rt::Value::double_(0),
                             rt::Value::double_(2.5), rt::Value::string("0101"), sn, ln, ln, ln});
  EXPECT_TRUE(r.as_boolean());
  r = obj->invoke("uof_insere_mcc",
                  {rt::Value::string("CX"), rt::Value::long_(4), rt::Value::string("B"), when,
                   rt::Value::string("202406"), rt::Value::string("R"), rt::Value::double_(0), rt::Value::double_(1.25),
                   rt::Value::string("0101"), sn, rt::Value::string("NF"), rt::Value::string("A"), rt::Value::long_(55)});
  EXPECT_TRUE(r.as_boolean());
  EXPECT_EQ(obj->get_property("i_nseq").to_int64(), 2);
  EXPECT_EQ(col("mcc_cpg_num", 124, 4, 1), "<null>");
  EXPECT_EQ(col("mcc_nfs_num", 124, 4, 2), "55");
  EXPECT_EQ(col("mcc_usr_login", 124, 4, 2), "remoto");
  EXPECT_EQ(total("ccr_sld", "CX"), "3.75");
  // A refusal reads back through uof_get_remote_msg.
  r = obj->invoke("uof_insere_mcc", {rt::Value::string("CX"), rt::Value::long_(4), rt::Value::string("C"), when,
                                     rt::Value::string("202406"), rt::Value::string("P"), rt::Value::double_(1),
                                     rt::Value::double_(0), sn, sn, ln, ln, ln});
  EXPECT_FALSE(r.as_boolean());
  EXPECT_EQ(obj->invoke("uof_get_remote_msg", {}).to_string(),
            "Você precisa especificar a classificação do lançamento.");
  // The lot is deleted by name too (series first in the two-argument form).
  EXPECT_TRUE(obj->invoke("uof_apaga_mcc", {rt::Value::long_(124), rt::Value::long_(4)}).as_boolean());
  EXPECT_EQ(count(), "0");
}

}  // namespace
}  // namespace quorin
