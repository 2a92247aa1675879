// Processing and cancelling note movements on a processed "NS" note of two items (60 and 40 on
// two accounts, 100 on the receivable): the whole receipt, RL and RN below the balance, amounts
// above it (refused except for the additive types), a deducted tax sub-movement in the same lot,
// an item's open value after an earlier movement, an identified movement after a note-level one,
// an "NC" movement of value 0, a sub-movement cycle, two sessions on one movement, and failures
// injected mid-run: every refusal and failure leaves the tables as they were.
#include <sqlite3.h>

#include <chrono>
#include <tuple>
#include <vector>
#include <thread>

#include "base/session_drive.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_fature.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class MovementRunTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override { r.add(u_nv_fature::static_class()); }
  void SetUp() override {
    LedgerFixture::SetUp();
    for (const char* acc : {"MED10", "RAD", "ARRED", "BANCO", "IRRF"}) account(acc, 0);
    exec("INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (5, 'X')");
    account("REC", 8, "D", "0", 5);
    exec("INSERT INTO cfg (cfg_matriz, cfg_cc_arred) VALUES ('M', 'ARRED')");
    exec("INSERT INTO emp (emp_cod, emp_nome_fantasia) VALUES (1, 'Hospital Central')");
    exec("INSERT INTO cnv (cnv_cod, cnv_nome) VALUES ('001', 'Convenio A')");
    exec("INSERT INTO str (str_cod, str_nome) VALUES ('ADM', 'Administração')");
    exec("INSERT INTO gcc (gcc_cod, gcc_str_cod) VALUES ('G1', 'ADM')");
    exec("INSERT INTO cfo (cfo_cod) VALUES ('CREC')");
    setting("TESOUR", "CFO_RECEB", "CREC");
    // The processed note: two items of one pre-invoice, their entries and the receivable.
    exec(
        "INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_dt_emis, nfs_valor, nfs_status, nfs_str_cod, "
        "nfs_emp_cod, nfs_emp_codigo) VALUES ('NS', 'A', 1, '2024-06-10 00:00:00', 100, 'P', 'ADM', 1, '001'), "
        "('NC', 'C', 7, '2024-06-10 00:00:00', 20, 'P', 'ADM', 1, '001')");
    exec(
        "INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_nfs_tipo, fat_nfs_serie, fat_nfs_numero, fat_val, "
        "fat_cnv) VALUES (1, 1, 'P', 'NS', 'A', 1, 100, '001')");
    exec("INSERT INTO osm (osm_serie, osm_num, osm_cnv, osm_str) VALUES (1, 1, '001', 'ADM')");
    exec(
        "INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
        "smm_fat_serie, smm_fat_num) VALUES (1, 1, 1, 10, 'ADM', 60, 1, '202406', 1, 1), (1, 1, 2, 10, 'ADM', 40, "
        "1, '202406', 1, 1)");
    exec(
        "INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_mmyy, "
        "mcc_cnv, mcc_obs, mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num, mcc_dt) VALUES "
        "(124, 100, 1, 'MED10', 'F', 0, 60, '3.10', '202406', '001', 'Hospital Central', 'NS', 'A', 1, "
        "'2024-06-10 00:00:00'), "
        "(124, 100, 2, 'RAD', 'F', 0, 40, '3.10', '202406', '001', 'Hospital Central', 'NS', 'A', 1, "
        "'2024-06-10 00:00:00'), "
        "(124, 100, 3, 'REC', 'F', 100, 0, 'CFOREC', '202406', '001', 'Hospital Central', 'NS', 'A', 1, "
        "'2024-06-10 00:00:00')");
    sqlca().commit();
  }
  // Movement `num` of series 124 on NS A.1 (or the note given), not processed.
  void movement(int num, const char* tipo, const char* vlr, const char* bank = "BANCO", int parent = 0,
                const char* deduct = nullptr, const char* note = "NS") {
    exec(
        "INSERT INTO mns (mns_serie, mns_num, mns_tipo, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero, mns_vlr, "
        "mns_dt, mns_ccr_cod, mns_ind_liberado, mns_mns_serie, mns_mns_num, mns_ind_imposto_abater) VALUES (124, ?, "
        "?, ?, ?, ?, ?, '2024-06-11 00:00:00', ?, 'N', ?, ?, ?)",
        {Value::long_(num), Value::string(tipo), Value::string(note),
         Value::string(std::string(note) == "NS" ? "A" : "C"), Value::long_(std::string(note) == "NS" ? 1 : 7),
         Value::decimal(dec(vlr)), bank ? Value::string(bank) : Value::null(rt::Kind::String),
         parent ? Value::long_(124) : Value::null(rt::Kind::Long),
         parent ? Value::long_(parent) : Value::null(rt::Kind::Long),
         deduct ? Value::string(deduct) : Value::null(rt::Kind::String)});
  }
  std::shared_ptr<u_nv_fature> fature() {
    auto f = s->create_as<u_nv_fature>("u_nv_fature");
    f->uof_set_login_remoto(std::string("fat1"));
    return f;
  }
  std::string move(int num, const char* note = "NS") {
    const bool ns = std::string(note) == "NS";
    return fature()->uof_movimentar_nf(std::string(note), std::string(ns ? "A" : "C"), ns ? 1 : 7, 124, num);
  }
  std::string cancel(int num, const char* serie = "A") {
    return fature()->uof_cancelar_mns(std::string("NS"), std::string(serie), 1, 124, num);
  }
  // The postings of the movements: movement, account, type, debit, credit, class, observation.
  std::string postings() {
    return rows_of(sqlca(),
                   "SELECT mcc_mns_num, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_obs FROM mcc WHERE "
                   "mcc_mns_num IS NOT NULL ORDER BY mcc_serie, mcc_lote, mcc_seq");
  }
  std::string records() {
    return rows_of(sqlca(),
                   "SELECT ext_mns_num, ext_smm_num, ext_valor_glosa, ext_valor_receb, ext_valor_imposto, "
                   "ext_psv_cod FROM ext ORDER BY ext_mns_num, ext_smm_num");
  }
  std::string dump() {
    std::string out;
    for (const char* sql : {"SELECT * FROM mcc ORDER BY mcc_serie, mcc_lote, mcc_seq",
                            "SELECT * FROM ccr ORDER BY ccr_cod", "SELECT * FROM mns ORDER BY mns_serie, mns_num",
                            "SELECT * FROM ext ORDER BY ext_id", "SELECT * FROM ibx ORDER BY ibx_id",
                            "SELECT * FROM idc ORDER BY idc_mcc_lote", "SELECT * FROM lct ORDER BY lct_id"})
      out += rows_of(sqlca(), sql) + "--\n";
    return out;
  }
  // A statement on a connection of its own (triggers, which sqlca does not run).
  std::string flag(int num) {
    return scalar("SELECT mns_ind_liberado FROM mns WHERE mns_serie = 124 AND mns_num = ?", {Value::long_(num)});
  }
};

TEST_F(MovementRunTest, AWholeReceiptPostsEachEntryBothWaysAndTheBank) {
  movement(1, "RN", "100");
  ASSERT_EQ(move(1), "");
  EXPECT_EQ(postings(),
            "1|MED10|F|60.00|0.00|3.10|Convenio A|\n"
            "1|MED10|R|0.00|60.00|3.10|Convenio A|\n"
            "1|RAD|F|40.00|0.00|3.10|Convenio A|\n"
            "1|RAD|R|0.00|40.00|3.10|Convenio A|\n"
            "1|BANCO|R|100.00|0.00|CREC|Convenio A|\n"
            "1|REC|F|0.00|100.00|CREC|Hospital Central|\n")
      << "no rounding line";
  EXPECT_EQ(records(), "1|1|0.00|60.00|0.0000|10|\n1|2|0.00|40.00|0.0000|10|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mns_ind_liberado, mns_usr_login, mns_lote FROM mns WHERE mns_num = 1"),
            "S|fat1|" + scalar("SELECT MAX(mcc_lote) FROM mcc WHERE mcc_mns_num = 1") + "|\n");
  EXPECT_EQ(move(1), "Este movimento já foi processado por outro usuário.");
}

TEST_F(MovementRunTest, RefusalsLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    const char* tipo;
    const char* vlr;
    const char* bank;
    const char* text;
  };
  const Case cases[] = {
      {"RL below the balance", "RL", "50", "BANCO",
       "Para recebimento com liquidação o valor da movimentação deve ser igual ao valor máximo que pode ser "
       "movimentado."},
      {"a receipt above the balance", "RN", "150", "BANCO",
       "Valor da movimentação é maior do que o valor máximo que pode ser movimentado."},
      {"a glosa above the balance", "GN", "100.01", "BANCO",
       "Valor da movimentação é maior do que o valor máximo que pode ser movimentado."},
      {"no bank account", "RN", "10", nullptr, "Você precisa especificar a conta bancária que irá receber o crédito."},
      {"no value", "RN", "0", "BANCO", "O valor da movimentação não foi especificado. (124.1/RN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    movement(1, c.tipo, c.vlr, c.bank);
    sqlca().commit();
    const std::string before = dump();
    EXPECT_EQ(move(1), c.text);
    EXPECT_EQ(dump(), before);
    exec("DELETE FROM mns");
    sqlca().commit();
  }
  // A movement of another note is not this note's.
  movement(1, "RN", "10");
  sqlca().commit();
  const std::string before = dump();
  EXPECT_EQ(fature()->uof_movimentar_nf(std::string("NS"), std::string("B"), 1, 124, 1),
            "A fatura não está processada.");
  exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_status) VALUES ('NS', 'B', 1, 'P')");
  EXPECT_EQ(fature()->uof_movimentar_nf(std::string("NS"), std::string("B"), 1, 124, 1),
            "O movimento 124.1 não pertence a esta fatura.");
  sqlca().rollback();
  EXPECT_EQ(dump(), before);
}

TEST_F(MovementRunTest, PartialReceiptsAndOpenValues) {
  // RN of half the balance: received proportionally on every item.
  movement(1, "RN", "50");
  ASSERT_EQ(move(1), "");
  EXPECT_EQ(records(), "1|1|0.00|30.00|0.0000|10|\n1|2|0.00|20.00|0.0000|10|\n");
  // A later glosa of the rest: each item's record is its open value only.
  movement(2, "GN", "50");
  ASSERT_EQ(move(2), "");
  EXPECT_EQ(records(),
            "1|1|0.00|30.00|0.0000|10|\n1|2|0.00|20.00|0.0000|10|\n2|1|30.00|0.00|0.0000|10|\n2|2|20."
            "00|0.00|0.0000|10|\n");
  EXPECT_EQ(rows_of(sqlca(),
                    "SELECT mcc_ccr, mcc_tipo, mcc_deb, mcc_cre FROM mcc WHERE mcc_mns_num = 2 ORDER BY "
                    "mcc_seq"),
            "MED10|F|30.00|0.00|\nRAD|F|20.00|0.00|\n")
      << "a glosa debits the open balance and touches neither bank nor receivable";
  // Nothing is open now; an identified movement after the note-level ones is refused.
  movement(3, "RT", "10");
  sqlca().commit();
  const std::string before = dump();
  EXPECT_EQ(move(3), "Já existe um movimento não identificado realizado para está nota.");
  EXPECT_EQ(dump(), before);
}

TEST_F(MovementRunTest, TheBankSidePerProviderAndTheSettlementReceipt) {
  struct Case {
    const char* what;
    const char* setup;
    const char* tipo;
    const char* vlr;
    const char* lines;  // account, type, debit, credit of each posting
  };
  const Case cases[] = {
      {"billing kind M: the bank amount split over the providers' accounts",
       "UPDATE nfs SET nfs_ind_tipo_fatura = 'M' WHERE nfs_tipo = 'NS'", "RN", "50",
       "MED10|F|30.00|0.00|\nMED10|R|0.00|30.00|\nRAD|F|20.00|0.00|\nRAD|R|0.00|20.00|\nMED10|R|30.00|0.00|\n"
       "RAD|R|20.00|0.00|\nREC|F|0.00|50.00|\n"},
      {"RB: the bank and the receivable only", "", "RB", "100", "BANCO|R|100.00|0.00|\nREC|F|0.00|100.00|\n"},
  };
  exec("INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (10, 'Dr. Ana', 'MED10'), (20, 'Dr. Rui', 'RAD')");
  exec("UPDATE smm SET smm_med = 20 WHERE smm_num = 2");
  sqlca().commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.setup) exec(c.setup);
    movement(1, c.tipo, c.vlr);
    ASSERT_EQ(move(1), "");
    EXPECT_EQ(rows_of(sqlca(),
                      "SELECT mcc_ccr, mcc_tipo, mcc_deb, mcc_cre FROM mcc WHERE mcc_mns_num = 1 ORDER BY "
                      "mcc_seq"),
              c.lines);
    sqlca().rollback();
  }
}

TEST_F(MovementRunTest, AdditiveTypesGoBeyondTheBalance) {
  movement(1, "CO", "150");
  ASSERT_EQ(move(1), "");
  EXPECT_EQ(postings(),
            "1|MED10|R|0.00|90.00|3.10|Correção/Complemento|\n"
            "1|RAD|R|0.00|60.00|3.10|Correção/Complemento|\n"
            "1|BANCO|R|150.00|0.00|CREC|Correção/Complemento|\n");
  EXPECT_EQ(records(), "") << "additive types without deduction record nothing per item";
}

TEST_F(MovementRunTest, ADeductedTaxSubMovementPostsIntoTheSameLot) {
  movement(1, "RN", "100");
  movement(2, "IR", "10", "IRRF", 1, "S");
  ASSERT_EQ(move(1), "");
  EXPECT_EQ(postings(),
            "1|MED10|F|60.00|0.00|3.10|Convenio A|\n"
            "1|REC|R|0.00|6.00|3.10|Convenio A|\n"
            "1|MED10|R|0.00|54.00|3.10|Convenio A|\n"
            "1|RAD|F|40.00|0.00|3.10|Convenio A|\n"
            "1|REC|R|0.00|4.00|3.10|Convenio A|\n"
            "1|RAD|R|0.00|36.00|3.10|Convenio A|\n"
            "1|BANCO|R|90.00|0.00|CREC|Convenio A|\n"
            "2|IRRF|R|10.00|0.00|99999|IRRF Convenio A|\n"
            "1|REC|F|0.00|100.00|CREC|Hospital Central|\n");
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT mcc_lote) FROM mcc WHERE mcc_mns_num IS NOT NULL"), "1");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mns_num, mns_ind_liberado FROM mns ORDER BY mns_num"), "1|S|\n2|S|\n");
  EXPECT_EQ(records(), "1|1|0.00|60.00|6.0000|10|\n1|2|0.00|40.00|4.0000|10|\n");

  // Cancelling deletes the receipt's entries, then the sub-movement's, and its records.
  const std::string kept = rows_of(sqlca(), "SELECT * FROM mcc WHERE mcc_mns_num IS NULL ORDER BY mcc_seq");
  ASSERT_EQ(cancel(1), "");
  EXPECT_EQ(postings(), "");
  EXPECT_EQ(records(), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT * FROM mcc ORDER BY mcc_seq"), kept);
  EXPECT_EQ(rows_of(sqlca(), "SELECT mns_num, mns_ind_liberado, mns_lote FROM mns ORDER BY mns_num"),
            "1|N|~|\n2|N|~|\n");
  // And it can be processed again.
  EXPECT_EQ(move(1), "");
}

TEST_F(MovementRunTest, AFailureInTheSubMovementUndoesTheWholeRun) {
  movement(1, "RN", "100");
  movement(2, "IR", "10", "IRRF", 1, "S");
  sqlca().commit();
  raw_sql(
      "CREATE TRIGGER fail_sub BEFORE INSERT ON mcc WHEN NEW.mcc_mns_num = 2 BEGIN SELECT RAISE(ABORT, 'falha'); "
      "END");
  sqlca().commit();
  const std::string before = dump();
  EXPECT_EQ(move(1), "Erro no lançamento em conta corrente (IRRF).");
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(flag(1), "N");
}

TEST_F(MovementRunTest, ASubMovementMetTwiceIsRefused) {
  // 2 and 3 are receipts and each other's sub-movement: processing 2 meets 2 again under 3.
  movement(2, "RN", "5", "BANCO", 3);
  movement(3, "RN", "5", "BANCO", 2);
  sqlca().commit();
  const std::string before = dump();
  EXPECT_EQ(move(2),
            "O movimento 124.2 aparece mais de uma vez entre os sub-movimentos; o processamento foi "
            "interrompido.");
  EXPECT_EQ(dump(), before);
}

TEST_F(MovementRunTest, AnNcMovementWithoutValueDoesNothing) {
  movement(1, "RN", "0", "BANCO", 0, nullptr, "NC");
  sqlca().commit();
  const std::string before = dump();
  EXPECT_EQ(move(1, "NC"), "");
  EXPECT_EQ(dump(), before);
}

TEST_F(MovementRunTest, ASecondSessionOnOneMovementWritesNothing) {
  movement(1, "RN", "100");
  sqlca().commit();
  auto f = fature();
  ASSERT_EQ(f->uof_movimentar_nf(std::string("NS"), std::string("A"), 1, 124, 1), "");
  // A second session with its own connection, waiting for locks as long as the driver does.
  auto other = second_session("");
  auto& t2 = db::sqlca(*other);
  ASSERT_EQ(t2.sqlcode, 0) << t2.sqlerrtext;
  std::string second, second_cancel;
  std::thread runner([&] {
    auto g = other->create_as<u_nv_fature>("u_nv_fature");
    g->uof_set_login_remoto(std::string("fat2"));
    second = g->uof_movimentar_nf(std::string("NS"), std::string("A"), 1, 124, 1);
    t2.rollback();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sqlca().commit();
  const std::string after = dump();
  runner.join();
  EXPECT_EQ(second, "Este movimento já foi processado por outro usuário.");
  EXPECT_EQ(dump(), after);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_usr_login = 'fat2'"), "0");

  // Two cancellations: the first undoes it, the second finds nothing to undo.
  ASSERT_EQ(f->uof_cancelar_mns(std::string("NS"), std::string("A"), 1, 124, 1), "");
  std::thread canceller([&] {
    auto g = other->create_as<u_nv_fature>("u_nv_fature");
    second_cancel = g->uof_cancelar_mns(std::string("NS"), std::string("A"), 1, 124, 1);
    t2.rollback();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sqlca().commit();
  const std::string cancelled = dump();
  canceller.join();
  EXPECT_EQ(second_cancel, "Movimento da fatura A.1 não processada");
  EXPECT_EQ(dump(), cancelled);
  t2.disconnect();
}

TEST_F(MovementRunTest, CancellationGuards) {
  movement(1, "RN", "100");
  movement(2, "IR", "10", "IRRF", 1, "S");
  ASSERT_EQ(move(1), "");
  sqlca().commit();
  const std::string processed = dump();
  // The wrong note: nothing deleted.
  EXPECT_EQ(cancel(1, "B"), "O movimento 124.1 não pertence à fatura B.1.");
  EXPECT_EQ(dump(), processed);
  // A failure while deleting the sub-movement's entries undoes the receipt's deletions too.
  sqlca().rollback();
  raw_sql(
      "CREATE TRIGGER fail_del BEFORE DELETE ON mcc WHEN OLD.mcc_mns_num = 2 BEGIN SELECT RAISE(ABORT, 'falha'); "
      "END");
  sqlca().commit();
  EXPECT_EQ(cancel(1), "Erro no cancelamento do lançamento em conta corrente.");
  EXPECT_EQ(dump(), processed);
  sqlca().rollback();
  raw_sql("DROP TRIGGER fail_del");
  sqlca().commit();
  // A payout period over the movement day.
  exec(
      "INSERT INTO rep (rep_serie, rep_num, rep_dt_inic, rep_dt_fim) VALUES (1, 1, '2024-06-01 00:00:00', "
      "'2024-06-30 00:00:00')");
  EXPECT_EQ(cancel(1), "Já existe um repasse gerado para este período, logo o movimento não pode ser cancelado.");
  sqlca().rollback();
  // Unprocessed: a main movement is refused, a sub-movement has nothing to undo.
  movement(3, "RN", "5");
  movement(4, "IR", "1", "IRRF", 3);
  sqlca().commit();
  const std::string before = dump();
  EXPECT_EQ(cancel(3), "Movimento da fatura A.1 não processada");
  EXPECT_EQ(cancel(4), "");
  EXPECT_EQ(dump(), before);
}

TEST_F(MovementRunTest, TheRecordsOfAnIdentifiedMovementSurviveItsCancellation) {
  movement(1, "RT", "10");
  exec("UPDATE mns SET mns_ind_liberado = 'S', mns_lote = 900 WHERE mns_num = 1");
  exec(
      "INSERT INTO ext (ext_mns_serie, ext_mns_num, ext_osm_serie, ext_osm_num, ext_smm_num, ext_valor_receb, "
      "ext_valor_glosa) VALUES (124, 1, 1, 1, 1, 10, 0)");
  exec(
      "INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_mns_serie, "
      "mcc_mns_num, mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num) VALUES (124, 900, 1, 'BANCO', 'R', 10, 0, 124, 1, "
      "'NS', 'A', 1)");
  exec(
      "INSERT INTO lct (lct_id, lct_reg_tipo, lct_mcc_serie, lct_mcc_lote, lct_mcc_seq) VALUES (1, 'MNS', 124, "
      "900, 1)");
  sqlca().commit();
  ASSERT_EQ(cancel(1), "");
  EXPECT_EQ(postings(), "");
  EXPECT_EQ(records(), "1|1|0.00|10.00|~|~|\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM lct"), "0");
  EXPECT_EQ(flag(1), "N");
}

// Identified movements post item by item from their identification rows (ext rows the user
// identified), each over its fee rule's slots: a receipt debits the slot with its value and its
// glosa (type G.), credits it back net of tax, and debits the bank; a glosa debits the slot and
// credits the receivable with the accepted glosa per reason class, where class 40620 writes the
// loss and class 40621 the participant's transfer on the movement's settlement items.
TEST_F(MovementRunTest, IdentifiedMovementsPostSlotBySlot) {
  account("PARTIC", 0);
  exec("INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (10, 'Dr. Ana', 'MED10')");
  exec("INSERT INTO hon (hon_seq, hon_cc1, hon_pc1) VALUES (1, '99999', 100)");
  exec("UPDATE smm SET smm_hon_seq = 1");
  exec("INSERT INTO sgo (sgo_cod, sgo_cfo_cod) VALUES ('S1', '40620'), ('S2', '40621'), ('S3', NULL)");
  setting("TESOUR", "CCR_PARTIC", "PARTIC");
  sqlca().commit();
  struct Case {
    const char* what;
    const char* tipo;
    const char* vlr;
    const char* glosa;  // the movement's glosa column
    // ext rows: item, received, glosa, reason, accepted glosa
    std::vector<std::tuple<int, const char*, const char*, const char*, const char*>> ids;
    const char* lines;  // account, type, debit, credit, class, movement type of each posting
    const char* settled;  // the settlement items afterwards: id, loss, transfer, status
  };
  const Case cases[] = {
      {"a receipt with a glosa on one item",
       "RT",
       "30",
       "5",
       {{1, "20", "0", nullptr, nullptr}, {2, "10", "5", nullptr, nullptr}},
       "MED10|F|30.00|0.00|99999|RT|\nMED10|F|5.00|0.00|99999|GT|\nMED10|R|0.00|30.00|99999|RT|\n"
       "BANCO|R|30.00|0.00|CREC|RT|\nREC|F|0.00|30.00|CREC|RT|\n",
       "1|~|~|A|\n2|~|~|~|\n3|~|~|A|\n4|~|~|A|\n"},
      {"a glosa with accepted glosa of both classes",
       "GT",
       "15",
       "0",
       {{1, "0", "10", "S1", "10"}, {2, "0", "5", "S2", "4"}},
       "MED10|F|15.00|0.00|99999|GT|\nREC|F|0.00|10.00|40620|GT|\nREC|F|0.00|4.00|40621|GT|\n"
       "PARTIC|F|4.00|0.00|40621|GT|\n",
       "1|10.00|4.00|P|\n2|10.00|4.00|P|\n3|~|~|P|\n4|~|~|A|\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    movement(1, c.tipo, c.vlr);
    exec("UPDATE mns SET mns_vlr_glosa = ? WHERE mns_num = 1", {Value::decimal(dec(c.glosa))});
    for (const auto& [item, receb, gl, sgo, acatada] : c.ids)
      exec("INSERT INTO ext (ext_mns_serie, ext_mns_num, ext_osm_serie, ext_osm_num, ext_smm_num, ext_valor_receb, "
           "ext_valor_glosa, ext_sgo_cod, ext_glosa_acatada) VALUES (124, 1, 1, 1, ?, ?, ?, ?, ?)",
           {Value::long_(item), Value::decimal(dec(receb)), Value::decimal(dec(gl)),
            sgo ? Value::string(sgo) : Value::null(rt::Kind::String),
            acatada ? Value::decimal(dec(acatada)) : Value::null(rt::Kind::Decimal)});
    // Settlement items: 1 and 2 settled by the glosa, 3 by the receipt with nothing received,
    // 4 by another movement.
    exec("INSERT INTO ibx (ibx_id, ibx_mns_serie_glosa, ibx_mns_num_glosa, ibx_status) VALUES (1, 124, 1, 'A'), "
         "(2, 124, 1, NULL)");
    exec("INSERT INTO ibx (ibx_id, ibx_mns_serie, ibx_mns_num, ibx_valor_receb, ibx_valor_total, ibx_status) VALUES "
         "(3, 124, 1, 0, 10, 'A'), (4, 124, 2, 0, 10, 'A')");
    ASSERT_EQ(move(1), "");
    EXPECT_EQ(rows_of(sqlca(),
                      "SELECT mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_mov FROM mcc WHERE "
                      "mcc_mns_num = 1 ORDER BY mcc_seq"),
              c.lines);
    EXPECT_EQ(rows_of(sqlca(), "SELECT ibx_id, ibx_valor_perda, ibx_valor_transf_partic, ibx_status FROM ibx ORDER BY 1"),
              c.settled);
    sqlca().rollback();
  }
}

// The bank side split per provider gives the last provider the rounded difference, so the split
// adds up to the bank amount; a receipt whose settlement items received more than their total
// debits the receivable with the overpayment under the configured class, unless that is "?"; the
// remainder of rounded shares goes to the rounding account, debited and (receipts) credited; a
// movement with a configured destination account posts its value there and records no items.
TEST_F(MovementRunTest, TheLastProviderTakesTheRoundedDifferenceAndTheOverpaymentIsDebited) {
  struct Case {
    const char* what;
    std::vector<const char*> setup;
    const char* tipo;
    const char* vlr;
    const char* lines;  // account, type, debit, credit, class of each posting
  };
  const char* overpaid =
      "INSERT INTO ibx (ibx_id, ibx_mns_serie, ibx_mns_num, ibx_valor_receb, ibx_valor_total) VALUES "
      "(1, 124, 1, 70, 60), (2, 124, 1, 30, 40), (3, 124, 2, 50, 10)";
  const Case cases[] = {
      {"three providers of 30, 30 and 40: 13.34, 10.01 and the last 10.00",
       {"UPDATE nfs SET nfs_ind_tipo_fatura = 'M' WHERE nfs_tipo = 'NS'",
        "INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (10, 'Dr. Ana', 'MED10'), (20, 'Dr. Rui', 'RAD'), "
        "(30, 'Dr. Ivo', 'IRRF')",
        "UPDATE smm SET smm_vlr = 30, smm_med = 20 WHERE smm_num = 2", "UPDATE smm SET smm_vlr = 30 WHERE smm_num = 1",
        "INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
        "smm_fat_serie, smm_fat_num) VALUES (1, 1, 3, 30, 'ADM', 40, 1, '202406', 1, 1)"},
       "RN",
       "33.35",
       "MED10|F|20.01|0.00|3.10|\nMED10|R|0.00|20.01|3.10|\nRAD|F|13.34|0.00|3.10|\nRAD|R|0.00|13.34|3.10|\n"
       "IRRF|R|13.34|0.00|99999|\nMED10|R|10.01|0.00|99999|\nRAD|R|10.00|0.00|99999|\nREC|F|0.00|33.35|CREC|\n"},
      {"an overpayment of 10 on one settlement item",
       {"INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('TESOUR', 'CFO_AMAIOR', 'CAM')", overpaid},
       "RN",
       "100",
       "MED10|F|60.00|0.00|3.10|\nMED10|R|0.00|60.00|3.10|\nRAD|F|40.00|0.00|3.10|\nRAD|R|0.00|40.00|3.10|\n"
       "BANCO|R|100.00|0.00|CREC|\nREC|F|0.00|100.00|CREC|\nREC|F|10.00|0.00|CAM|\n"},
      {"the overpayment line switched off",
       {"INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('TESOUR', 'CFO_AMAIOR', '?')", overpaid},
       "RN",
       "100",
       "MED10|F|60.00|0.00|3.10|\nMED10|R|0.00|60.00|3.10|\nRAD|F|40.00|0.00|3.10|\nRAD|R|0.00|40.00|3.10|\n"
       "BANCO|R|100.00|0.00|CREC|\nREC|F|0.00|100.00|CREC|\n"},
      {"entries of 30, 30 and 40: the shares round up by 0.01, which goes to the rounding account",
       {"UPDATE mcc SET mcc_cre = 30 WHERE mcc_seq = 1", "UPDATE mcc SET mcc_cre = 30 WHERE mcc_seq = 2",
        "INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_mmyy, "
        "mcc_cnv, mcc_obs, mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num, mcc_dt) VALUES (124, 100, 4, 'IRRF', 'F', 0, 40, "
        "'3.10', '202406', '001', 'Hospital Central', 'NS', 'A', 1, '2024-06-10 00:00:00')"},
       "RN",
       "33.35",
       "IRRF|F|13.34|0.00|3.10|\nIRRF|R|0.00|13.34|3.10|\nMED10|F|10.01|0.00|3.10|\nMED10|R|0.00|10.01|3.10|\n"
       "RAD|F|10.01|0.00|3.10|\nRAD|R|0.00|10.01|3.10|\nBANCO|R|33.35|0.00|CREC|\nARRED|F|-0.01|0.00|99999|\n"
       "ARRED|R|0.00|-0.01|99999|\nREC|F|0.00|33.35|CREC|\n"},
      {"a glosa to the configured destination account",
       {"UPDATE cfg SET cfg_fin_gn_ccr = 'DEST'"},
       "GN",
       "30",
       "DEST|F|30.00|0.00|99999|\n"},
      {"a discount to the configured destination account, the receivable with the discount class",
       {"UPDATE cfg SET cfg_fin_de_ccr = 'DEST'",
        "INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('TESOUR', 'CFO_DESC', 'CDESC')"},
       "DE",
       "30",
       "DEST|F|30.00|0.00|99999|\nREC|F|0.00|30.00|CDESC|\n"},
  };
  account("DEST", 0);
  sqlca().commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* sql : c.setup) exec(sql);
    movement(1, c.tipo, c.vlr);
    ASSERT_EQ(move(1), "");
    EXPECT_EQ(rows_of(sqlca(),
                      "SELECT mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod FROM mcc WHERE mcc_mns_num = 1 "
                      "ORDER BY mcc_seq"),
              c.lines);
    sqlca().rollback();
  }
}

}  // namespace
}  // namespace quorin
