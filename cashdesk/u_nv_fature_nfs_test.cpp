// Billing notes: processing of small "NS", "NR", "NC" and laboratory notes (grouped entries, the
// adjustment ratio, the rounding line, the receivable, the balance check, negative credits of a
// co-participation), each refusal writing nothing, cancellation with each of its refusals, the
// note of one pre-invoice, two sessions on one note, and all-or-nothing under a write aborted
// anywhere in processing, cancellation and the removal of a pre-invoice's note.
#include <chrono>
#include <functional>
#include <thread>

#include <sqlite3.h>

#include "base/session_drive.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_fature.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;
namespace dw = platform::dw;

class NotesTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override { r.add(u_nv_fature::static_class()); }
  void SetUp() override {
    LedgerFixture::SetUp();
    for (const char* acc : {"MED10", "RAD", "LAB"}) account(acc, 0);
    account("ARRED", 0);
    exec("UPDATE ccr SET ccr_cfo_cod = 'CFOARR' WHERE ccr_cod = 'ARRED'");
    exec("INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (5, 'B')");
    account("REC", 8, "D", "0", 5);
    exec("UPDATE ccr SET ccr_cfo_cod = 'CFOREC' WHERE ccr_cod = 'REC'");
    exec("INSERT INTO cfg (cfg_matriz, cfg_cc_arred) VALUES ('M', 'ARRED')");
    exec("INSERT INTO emp (emp_cod, emp_nome_fantasia) VALUES (1, 'Hospital Central')");
    exec("INSERT INTO str (str_cod, str_nome, str_cc) VALUES ('RAD', 'Radiologia', 'RAD'), ('LAB', 'Laboratório', "
         "'LAB'), ('ADM', 'Administração', NULL), ('PS', 'Pronto Socorro', NULL)");
    exec("INSERT INTO gcc (gcc_cod, gcc_str_cod) VALUES ('G1', 'ADM')");
    exec("INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (10, 'Dr. Ana', 'MED10')");
    exec("INSERT INTO cnv (cnv_cod, cnv_nome, cnv_caixa_fatura) VALUES ('001', 'Convenio A', 'C')");
    setting("FATURE", "CFO_REC_C", "3.01");
    // The receivable (an account of type "B") is reversed, not deleted, when a note is cancelled.
    setting("TESOUR", "CFO_ESTORN", "EST");
    exec("INSERT INTO ctf (ctf_cod, ctf_cfo_cod) VALUES ('EX', '3.10')");
    exec("INSERT INTO smk (smk_tipo, smk_cod, smk_ctf) VALUES ('EX', '001', 'EX')");
    // 60/40 between the provider and the executing sector; thirds with the requesting provider.
    exec("INSERT INTO hon (hon_seq, hon_cc1, hon_pc1, hon_cc3, hon_pc3) VALUES (1, '99999', 60, '99999', 40)");
    exec("INSERT INTO hon (hon_seq, hon_cc1, hon_pc1, hon_cc3, hon_pc3, hon_cc6, hon_pc6) VALUES "
         "(2, '99999', 33.33, '99999', 33.33, '99999', 33.34)");
    for (int o = 1; o <= 4; ++o)
      exec("INSERT INTO osm (osm_serie, osm_num, osm_cnv, osm_str, osm_mreq) VALUES (?, 1, '001', 'PS', 10)",
           {Value::long_(o)});
    // "NS" A.1: one pre-invoice of three items (classes of the service and of the insurer).
    note("NS", "A", 1, "100");
    fat(1, 1, "NS", "A", 1, "100");
    item(1, 1, "33.33", 1, "EX", 1, 1);
    item(1, 2, "33.33", 1, "EX", 1, 1);
    item(1, 3, "33.34", 1, nullptr, 1, 1);
    exec("INSERT INTO pvr (pvr_fat_serie, pvr_fat_num, pvr_ind_realizada) VALUES (1, 1, 'N')");
    exec("INSERT INTO lct (lct_id, lct_reg_tipo, lct_nfs_tipo, lct_nfs_serie, lct_nfs_numero, lct_mcc_lote, "
         "lct_mcc_seq, lct_dthr) VALUES (1, 'NFS', 'NS', 'A', 1, 0, 0, '2024-06-11 00:00:00')");
    // "NR" R.5: two glosa items billed again.
    note("NR", "R", 5, "15");
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
         "smm_hon_seq) VALUES (2, 1, 1, 10, 'RAD', 100, 1, '202405', 1), (2, 1, 2, 10, 'RAD', 100, 1, '202405', 1)");
    exec("INSERT INTO glf (glf_osm_serie, glf_osm_num, glf_smm_num, glf_vlr_item, glf_nfs_tipo, glf_nfs_serie, "
         "glf_nfs_numero) VALUES (2, 1, 1, 10, 'NR', 'R', 5), (2, 1, 2, 3, 'NR', 'R', 5), (2, 1, 2, 2, 'NR', 'R', 5)");
    // "NC" C.7: a co-participation payment of one item split in thirds.
    note("NC", "C", 7, "-20");
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_ind_copartic, mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero) "
         "VALUES (124, 5, 'S', 'NC', 'C', 7)");
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
         "smm_hon_seq, smm_mte_serie, smm_mte_seq, smm_tpcod, smm_cod) VALUES (3, 1, 1, 10, 'RAD', 20, 1, "
         "'202406', 2, 124, 5, 'EX', '001')");
    // Laboratory "NS" L.3: one item of the laboratory sector with an adjustment of 0.01.
    note("NS", "L", 3, "50");
    fat(3, 1, "NS", "L", 3, "50");
    exec("UPDATE fat SET fat_ind_lab = 'S' WHERE fat_serie = 3");
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_str, smm_vlr, smm_qt, smm_yymm, smm_fat_serie, "
         "smm_fat_num, smm_ajuste_vlr, smm_tpcod, smm_cod) VALUES (4, 1, 1, 'LAB', 50, 1, '202406', 3, 1, 0.01, "
         "'EX', '001')");
    // "ND" D.9: no items.
    note("ND", "D", 9, "10");
    sqlca().commit();
  }
  void note(const char* tipo, const char* serie, int num, const char* valor) {
    exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_dt_emis, nfs_valor, nfs_status, nfs_str_cod, "
         "nfs_emp_cod) VALUES (?, ?, ?, '2024-06-10 00:00:00', ?, 'A', 'ADM', 1)",
         {Value::string(tipo), Value::string(serie), Value::long_(num), Value::decimal(dec(valor))});
  }
  void fat(int serie, int num, const char* tipo, const char* nserie, int nnum, const char* val) {
    exec("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_nfs_tipo, fat_nfs_serie, fat_nfs_numero, fat_val, "
         "fat_cnv, fat_demi, fat_venc) VALUES (?, ?, 'P', ?, ?, ?, ?, '001', '2024-06-10 00:00:00', "
         "'2024-07-10 00:00:00')",
         {Value::long_(serie), Value::long_(num), Value::string(tipo), Value::string(nserie), Value::long_(nnum),
          Value::decimal(dec(val))});
  }
  void item(int osm, int n, const char* vlr, int hon, const char* smk, int fat_serie, int fat_num) {
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
         "smm_hon_seq, smm_tpcod, smm_cod, smm_fat_serie, smm_fat_num) VALUES (?, 1, ?, 10, 'RAD', ?, 1, '202406', "
         "?, 'EX', ?, ?, ?)",
         {Value::long_(osm), Value::long_(n), Value::decimal(dec(vlr)), Value::long_(hon),
          Value::string(smk ? "001" : "XX"), Value::long_(fat_serie), Value::long_(fat_num)});
  }
  std::shared_ptr<u_nv_fature> fature() {
    auto f = s->create_as<u_nv_fature>("u_nv_fature");
    f->uof_proc_remoto(std::string("fat1"));
    return f;
  }
  // The entries of a note: account, debit, credit, class, observation, competence, sector, rule.
  std::string entries(const char* tipo, const char* serie, int num) {
    return rows_of(sqlca(), std::string("SELECT mcc_ccr, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_obs, mcc_mmyy, "
                                        "mcc_str_cod, mcc_hon_seq, mcc_proced FROM mcc WHERE mcc_nfs_tipo = '") +
                                tipo + "' AND mcc_nfs_serie = '" + serie + "' AND mcc_nfs_num = " +
                                std::to_string(num) + " ORDER BY mcc_seq");
  }
  // Every table processing and cancellation write, in key order.
  std::string dump() {
    std::string out;
    for (const char* sql :
         {"SELECT * FROM mcc ORDER BY mcc_serie, mcc_lote, mcc_seq", "SELECT * FROM ccr ORDER BY ccr_cod",
          "SELECT * FROM nfs ORDER BY nfs_tipo, nfs_serie, nfs_numero", "SELECT * FROM fat ORDER BY fat_serie, fat_num",
          "SELECT * FROM pvr ORDER BY pvr_fat_serie", "SELECT * FROM mns ORDER BY mns_serie, mns_num",
          "SELECT * FROM ext ORDER BY ext_id", "SELECT * FROM glf ORDER BY glf_id", "SELECT * FROM lct ORDER BY lct_id",
          "SELECT * FROM evt ORDER BY evt_dthr, evt_processo"})
      out += rows_of(sqlca(), sql) + "--\n";
    return out;
  }
  // Runs `op` with the n-th write aborted, n = 1, 2, ... until it succeeds; each failed run must
  // leave every table as it was. Returns the number of failed runs.
  int abort_each_write(const std::function<std::string()>& op) {
    int failures = 0;
    for (int n = 1; n < 200; ++n) {
      exec("UPDATE fault SET remaining = ?", {Value::long_(n)});
      const std::string before = dump();
      std::string text = "?";
      try {
        text = op();
      } catch (const rt::RuntimeError& e) {
        text = e.what();
      }
      if (text.empty()) break;
      ++failures;
      EXPECT_EQ(dump(), before) << "write " << n << ": " << text;
    }
    return failures;
  }
};

TEST_F(NotesTest, TheSourcesOfTheSystemLibraryLoadAndRetrieve) {
  struct Case {
    const char* name;
    std::vector<dw::RetrieveArg> args;
    long rows;
  };
  const Case cases[] = {
      {"d_smm01tab_fat_lab", {"L", 3, "NS"}, 1},
      {"d_smm01tab_fat_1", {1, 1}, 3},
      {"d_smm01tab_fat", {"A", 1, "NS"}, 3},
      {"d_glf07grid", {"R", 5, "NR"}, 3},
      {"d_smm01tab_cx_amb", {124, 5}, 1},
      {"d_mcc01grid_mov", {}, 0},
      {"d_mcc_cancela_nfs", {"A", "NS", 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dw::DataStore ds;
    ds.set_library_list(&s->library_list());
    ASSERT_EQ(ds.set_dataobject(c.name), 1) << ds.last_error();
    ds.set_trans_object(&sqlca());
    EXPECT_EQ(ds.retrieve(c.args), c.rows) << ds.last_error();
  }
}

TEST_F(NotesTest, AnNsNoteGroupsItsEntriesAndBooksTheReceivable) {
  auto f = fature();
  EXPECT_EQ(f->uof_processar_nf(std::string("NS"), std::string("A"), 1), "");
  // 60/40 of each item; the first two items share account, class, sector and rule; the third
  // takes the insurer's revenue class.
  EXPECT_EQ(entries("NS", "A", 1),
            "MED10|0.00|40.00|3.10|Hospital Central|202406|RAD|1|REC-PTI|\n"
            "RAD|0.00|26.66|3.10|Hospital Central|202406|RAD|1|REC-PTI|\n"
            "MED10|0.00|20.00|3.01|Hospital Central|202406|RAD|1|REC-PTI|\n"
            "RAD|0.00|13.34|3.01|Hospital Central|202406|RAD|1|REC-PTI|\n"
            "REC|100.00|0.00|CFOREC|Hospital Central|202406|~|~|REC-PTI|\n");
  EXPECT_EQ(scalar("SELECT nfs_status || nfs_usr_login FROM nfs WHERE nfs_tipo = 'NS' AND nfs_serie = 'A'"), "Pfat1");
  EXPECT_EQ(scalar("SELECT fat_ind_nfs_proc FROM fat WHERE fat_serie = 1"), "S");
  EXPECT_EQ(scalar("SELECT pvr_ind_realizada || pvr_dthr_realizada FROM pvr"), "S2024-06-12 10:00:00.000000");
  EXPECT_EQ(rows_of(sqlca(), "SELECT evt_processo, evt_registro, evt_obs FROM evt ORDER BY evt_dthr"),
            "Processamento de Fatura|Processamento da fatura NS.A.1 concluido. (Tempo: 0s)|Setor: ADM / Empresa: 1|\n");
  EXPECT_EQ(scalar("SELECT ccr_rec FROM ccr WHERE ccr_cod = 'MED10'"), "60.00");
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT mcc_lote) FROM mcc"), "1");
}

TEST_F(NotesTest, DeductionsScaleEveryItemAndTheRoundingLineTakesWhatRoundingLost) {
  exec("UPDATE nfs SET nfs_vlr_iss = 10 WHERE nfs_tipo = 'NS' AND nfs_serie = 'A'");
  auto f = fature();
  EXPECT_EQ(f->uof_processar_nf(std::string("NS"), std::string("A"), 1), "");
  // 33.33, 33.33, 33.34 × 0.9 = 30.00, 30.00, 30.01: 0.01 over the net value of 90.00.
  EXPECT_EQ(entries("NS", "A", 1),
            "MED10|0.00|36.00|3.10|Hospital Central|202406|RAD|1|REC-PTI|\n"
            "RAD|0.00|24.00|3.10|Hospital Central|202406|RAD|1|REC-PTI|\n"
            "MED10|0.00|18.01|3.01|Hospital Central|202406|RAD|1|REC-PTI|\n"
            "RAD|0.00|12.00|3.01|Hospital Central|202406|RAD|1|REC-PTI|\n"
            "ARRED|0.00|-0.01|CFOARR|Dif. de Arredond.|202406|~|~|REC-PTI|\n"
            "REC|90.00|0.00|CFOREC|Hospital Central|202406|~|~|REC-PTI|\n");
}

TEST_F(NotesTest, AnNrNoteOpensItsMovementWithTheGlosaOfEachItem) {
  auto f = fature();
  EXPECT_EQ(f->uof_processar_nf(std::string("NR"), std::string("R"), 5), "");
  EXPECT_EQ(entries("NR", "R", 5),
            "MED10|0.00|9.00|99999|Hospital Central|202405|RAD|1|REC-PTI|\n"
            "RAD|0.00|6.00|99999|Hospital Central|202405|RAD|1|REC-PTI|\n")
      << "the three glosa items in one group, without insurer or class; no receivable for an NR note";
  EXPECT_EQ(rows_of(sqlca(), "SELECT mns_serie, mns_tipo, mns_dt, mns_vlr, mns_ind_liberado, mns_usr_login FROM mns"),
            "124|NR|2024-06-10 00:00:00|15.00|S|fat1|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT ext_smm_num, ext_valor_glosa, ext_valor_receb, ext_psv_cod FROM ext "
                             "ORDER BY ext_smm_num"),
            "1|-10.00|0.00|10|\n2|-5.00|0.00|10|\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM glf WHERE glf_mns_serie = 124 AND glf_mns_num IS NOT NULL"), "3");
}

TEST_F(NotesTest, ACoParticipationPaymentPostsNegativeCredits) {
  auto f = fature();
  EXPECT_EQ(f->uof_processar_nf(std::string("NC"), std::string("C"), 7), "");
  // -20 in thirds: -6.67 each is 0.01 more than the item; the split's remainder goes to rounding.
  EXPECT_EQ(entries("NC", "C", 7),
            "MED10|0.00|-13.34|3.10|Hospital Central|202406|RAD|2|REC-PTI|\n"
            "RAD|0.00|-6.67|3.10|Hospital Central|202406|RAD|2|REC-PTI|\n"
            "ARRED|0.00|0.01|CFOARR|Dif. de Arredond.|202406|~|~|REC-PTI|\n");
}

TEST_F(NotesTest, LaboratoryNotesPassTheBalanceCheckWithinOneCent) {
  auto f = fature();
  // The sector receives the value as read; the adjustment of 0.01 is only in the running total.
  EXPECT_EQ(f->uof_processar_nf(std::string("NS"), std::string("L"), 3), "");
  EXPECT_EQ(entries("NS", "L", 3),
            "LAB|0.00|50.00|3.10|Hospital Central|202406|LAB|0|REC-PTI|\n"
            "ARRED|0.00|-0.01|CFOARR|Dif. de Arredond.|202406|~|~|REC-PTI|\n"
            "REC|50.00|0.00|CFOREC|Hospital Central|202406|~|~|REC-PTI|\n");
  sqlca().rollback();
  exec("UPDATE smm SET smm_ajuste_vlr = 0.02 WHERE smm_osm_serie = 4");
  sqlca().commit();
  const std::string before = dump();
  EXPECT_EQ(fature()->uof_processar_nf(std::string("NS"), std::string("L"), 3),
            "Erro no processamento da fatura (49.98).");
  EXPECT_EQ(dump(), before) << "the check comes before anything is kept: the note stays open, without entries";
}

TEST_F(NotesTest, GeneratingGroupAndTheNotesCompetence) {
  setting("TESOUR", "MCC_GCC_GR", "S");
  setting("FATURE", "TP_COMPET", "NFS");
  exec("UPDATE str SET str_str_cod = 'ADM' WHERE str_cod = 'PS'");
  exec("UPDATE fat SET fat_str_cod_sol = 'PS' WHERE fat_serie = 1");
  exec("UPDATE smm SET smm_yymm = '202401' WHERE smm_osm_serie = 1");
  auto f = fature();
  EXPECT_EQ(f->uof_processar_nf(std::string("NS"), std::string("A"), 1), "");
  // The requesting sector's parent has the group; every entry takes the month of the emission.
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_mmyy, COALESCE(mcc_gcc_cod_ger, '-') FROM mcc ORDER BY mcc_seq"),
            "MED10|202406|G1|\nRAD|202406|G1|\nMED10|202406|G1|\nRAD|202406|G1|\nREC|202406|-|\n");
  sqlca().rollback();
  // A requesting sector "999" has no generating group.
  exec("UPDATE fat SET fat_str_cod_sol = '999' WHERE fat_serie = 1");
  EXPECT_EQ(fature()->uof_processar_nf(std::string("NS"), std::string("A"), 1), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_gcc_cod_ger IS NOT NULL"), "0");
}

TEST_F(NotesTest, ReprocessingPointsExportRowsOfAVanishedLotAtTheNewLot) {
  exec("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr) VALUES (124, 60, 1, 'RAD')");
  exec("INSERT INTO lct (lct_id, lct_reg_tipo, lct_nfs_tipo, lct_nfs_serie, lct_nfs_numero, lct_mcc_serie, "
       "lct_mcc_lote, lct_mcc_seq) VALUES (7, 'NFS', 'NS', 'A', 1, 124, 77, 0), (8, 'NFL', 'NS', 'A', 1, 124, 60, 0), "
       "(9, 'NFS', 'NS', 'A', 1, 124, 77, 3)");
  auto f = fature();
  f->i_breprocmte = true;
  EXPECT_EQ(f->uof_processar_nf(std::string("NS"), std::string("A"), 1), "");
  const std::string lot = scalar("SELECT MAX(mcc_lote) FROM mcc WHERE mcc_nfs_num = 1");
  EXPECT_EQ(rows_of(sqlca(), "SELECT lct_id, lct_mcc_lote FROM lct WHERE lct_id >= 7 ORDER BY lct_id"),
            "7|" + lot + "|\n8|60|\n9|77|\n")
      << "only a summary row (sequence 0) whose lot is gone";
}

TEST_F(NotesTest, RefusalsLeaveTheNoteOpenAndWriteNothing) {
  struct Case {
    const char* what;
    const char* setup;
    const char* tipo;
    const char* serie;
    int num;
    const char* text;
  };
  const Case cases[] = {
      {"one pending pre-invoice", "UPDATE fat SET fat_stat = 'A' WHERE fat_serie = 1", "NS", "A", 1,
       "Existe uma pré-fatura amarrada a esta nota que não foi processada ou teve alterações de rateio. Esta "
       "pré-fatura deve ser processada."},
      {"two pending pre-invoices",
       "UPDATE fat SET fat_stat = NULL; INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_nfs_tipo, fat_nfs_serie, "
       "fat_nfs_numero) VALUES (1, 2, 'A', 'NS', 'A', 1)",
       "NS", "A", 1,
       "Existem pré-faturas amarradas a esta nota que não foram processadas ou tiveram alterações de rateio. Estas "
       "pré-faturas devem ser processadas."},
      {"the insurer's limit",
       "UPDATE cnv SET cnv_fat_por_nfs = 1; INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_nfs_tipo, "
       "fat_nfs_serie, fat_nfs_numero, fat_val, fat_cnv) VALUES (1, 2, 'P', 'NS', 'A', 1, 0, '001')",
       "NS", "A", 1, "O limite de pré-faturas para este convênio é de 1, sendo que foram inclusas 2 pré-fatura(s)."},
      {"being processed", "UPDATE nfs SET nfs_status = 'S'", "NS", "A", 1,
       "Esta nota fiscal já esta sendo processada por outro usuário."},
      {"processed", "UPDATE nfs SET nfs_status = 'P'", "NS", "A", 1,
       "Esta nota fiscal já foi processada por outro usuário."},
      {"pre-invoices that do not add up", "UPDATE fat SET fat_val = 1234.5 WHERE fat_serie = 1", "NS", "A", 1,
       "O valor da fatura não confere com o somatório das pré-faturas. \nPré-Fatura: 1,234.50 \nFatura: 100.00"},
      {"a payout period", "INSERT INTO rep (rep_serie, rep_num, rep_dt_inic, rep_dt_fim) VALUES (1, 1, "
                          "'2024-06-01 00:00:00', '2024-06-30 00:00:00')",
       "NC", "C", 7,
       "Já existe um repasse gerado para este período, logo a fatura não pode ser processada para esta data de "
       "emissão."},
      {"a closed competence month", "INSERT INTO emc (emc_mmyy, emc_status) VALUES ('202406', 'E')", "NS", "A", 1,
       "Existem lançamentos nesta nota para um mês de competência encerrado (202406), logo o processamento não "
       "poderá ser realizado."},
      {"no items", "", "ND", "D", 9, "Nenhum lançamento foi encontrado nessa nota fiscal."},
      {"an unusable rule", "UPDATE hon SET hon_pc3 = 10 WHERE hon_seq = 1", "NS", "A", 1,
       "Processamento interrompido."},
      {"a provider without account", "UPDATE psv SET psv_cc = NULL", "NS", "A", 1,
       "Processamento interrompido. \nPrestador 'Dr. Ana' (Cód.: 10) está sem conta corrente especificada. \n"
       "Rateio: 1"},
      {"no receivable account", "UPDATE ccr SET ccr_gcc_cod = 'G2' WHERE ccr_cod = 'REC'", "NS", "A", 1,
       "Problema na identificação do Contas a Receber."},
      {"an account that does not exist", "UPDATE psv SET psv_cc = 'NOPE'", "NS", "A", 1,
       "Erro no lançamento de conta corrente (NOPE). \n"},
      {"a missing note", "", "NS", "A", 99, "A nota fiscal NS.A.99 não foi encontrada."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::string_view rest = c.setup; !rest.empty();) {
      const std::size_t end = rest.find("; ");
      exec(std::string(rest.substr(0, end)));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    }
    const std::string before = dump();
    std::string text = fature()->uof_processar_nf(std::string(c.tipo), std::string(c.serie), c.num);
    if (std::string_view(c.what) == "an account that does not exist") text = text.substr(0, text.find('\n') + 1);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(dump(), before);
    sqlca().rollback();
  }
}

TEST_F(NotesTest, ASecondSessionWaitsForTheFirstAndGetsTheNotesText) {
  auto f = fature();
  ASSERT_EQ(f->uof_processar_nf(std::string("NS"), std::string("A"), 1), "");
  // A second session of another user on the same database, started while the first session's
  // unit is still open.
  auto other = second_session("");
  auto& t2 = db::sqlca(*other);
  ASSERT_EQ(t2.sqlcode, 0) << t2.sqlerrtext;
  std::string second;
  std::thread runner([&] {
    auto g = other->create_as<u_nv_fature>("u_nv_fature");
    g->uof_proc_remoto(std::string("fat2"));
    second = g->uof_processar_nf(std::string("NS"), std::string("A"), 1);
    t2.rollback();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sqlca().commit();
  const std::string after = dump();
  runner.join();
  EXPECT_EQ(second, "Esta nota fiscal já foi processada por outro usuário.");
  EXPECT_EQ(dump(), after);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_usr_login = 'fat2'"), "0");
  t2.disconnect();
}

TEST_F(NotesTest, AClaimThatFindsTheStatusChangedReadsItAgain) {
  // Another user's processing ends between the read and the claim (a server that does not lock
  // on reading): the claim changes no row and the note's new status gives the text.
  raw_sql("CREATE TRIGGER other_user BEFORE UPDATE OF nfs_status ON nfs WHEN NEW.nfs_status = 'S' BEGIN "
          "UPDATE nfs SET nfs_status = 'P' WHERE nfs_tipo = OLD.nfs_tipo AND nfs_serie = OLD.nfs_serie AND "
          "nfs_numero = OLD.nfs_numero; SELECT RAISE(IGNORE); END");
  auto f = fature();
  EXPECT_EQ(f->uof_processar_nf(std::string("NS"), std::string("A"), 1),
            "Esta nota fiscal já foi processada por outro usuário.");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc"), "0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM evt"), "0");
}

TEST_F(NotesTest, CancellationUndoesTheProcessing) {
  const std::string before = rows_of(sqlca(), "SELECT * FROM ccr ORDER BY ccr_cod") +
                             rows_of(sqlca(), "SELECT * FROM fat ORDER BY fat_serie");
  exec("INSERT INTO exc (exc_id, exc_ind_fechado) VALUES (1, 'S'), (2, 'P')");
  exec("UPDATE exc SET exc_dthr_fecha_parcial = '2024-06-11 12:00:00' WHERE exc_id = 2");
  exec("INSERT INTO lct (lct_id, lct_reg_tipo, lct_nfs_tipo, lct_nfs_serie, lct_nfs_numero, lct_exc_id, lct_dthr) "
       "VALUES (2, 'NFS', 'NS', 'A', 1, 1, '2024-06-11 00:00:00'), (3, 'NFL', 'NS', 'A', 1, 2, '2024-06-11 "
       "00:00:00'), (4, 'NFL', 'NS', 'A', 1, 2, '2024-06-11 18:00:00'), (5, 'OUT', 'NS', 'A', 1, NULL, NULL)");
  auto f = fature();
  ASSERT_EQ(f->uof_processar_nf(std::string("NS"), std::string("A"), 1), "");
  sqlca().commit();
  EXPECT_EQ(f->uof_cancelar_nf(std::string("NS"), std::string("A"), 1), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_nfs_num IS NOT NULL"), "0");
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, mcc_deb, mcc_cre, mcc_cfo_cod FROM mcc ORDER BY mcc_seq"),
            "REC|100.00|0.00|CFOREC|\nREC|0.00|100.00|EST|\n")
      << "the receivable is reversed outside the note";
  EXPECT_EQ(scalar("SELECT nfs_status FROM nfs WHERE nfs_tipo = 'NS' AND nfs_serie = 'A'"), "A");
  EXPECT_EQ(scalar("SELECT pvr_ind_realizada || COALESCE(pvr_dthr_realizada, '-') FROM pvr"), "N-");
  EXPECT_EQ(rows_of(sqlca(), "SELECT * FROM ccr ORDER BY ccr_cod") +
                rows_of(sqlca(), "SELECT * FROM fat ORDER BY fat_serie"),
            before);
  EXPECT_EQ(rows_of(sqlca(), "SELECT lct_id FROM lct ORDER BY lct_id"), "2|\n3|\n5|\n")
      << "rows of a closed export (whole, or partly before the row) and of other kinds stay";
  EXPECT_EQ(scalar("SELECT evt_registro FROM evt WHERE evt_processo = 'Cancelamento de Fatura'"),
            "Cancelado processamento da fatura NS.A.1.");
  EXPECT_EQ(f->uof_cancelar_nf(std::nullopt, std::string("A"), 1), "");

  // An "NR" note loses its movement and the per-item records; the glosa items their link.
  ASSERT_EQ(f->uof_processar_nf(std::string("NR"), std::string("R"), 5), "");
  EXPECT_EQ(f->uof_cancelar_nf(std::string("NR"), std::string("R"), 5), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mns") + scalar("SELECT COUNT(*) FROM ext") +
                scalar("SELECT COUNT(*) FROM glf WHERE glf_mns_num IS NOT NULL") +
                scalar("SELECT COUNT(*) FROM mcc WHERE mcc_nfs_num IS NOT NULL"),
            "0000");
}

TEST_F(NotesTest, CancellationRefusalsComeBeforeAnyWrite) {
  struct Case {
    const char* what;
    const char* setup;
    const char* tipo;
    const char* serie;
    int num;
    const char* text;
  };
  const Case cases[] = {
      {"a fiscal note", "UPDATE nfs SET nfs_nfl_serie = 'E', nfs_nfl_num = 77", "NS", "A", 1,
       "Foi emitida uma nota fiscal (E.77) para esta fatura, logo a nota fiscal precisa ser cancelada."},
      {"a payout", "INSERT INTO irp (irp_rep_serie, irp_rep_num, irp_nfs_tipo, irp_nfs_serie, irp_nfs_numero) "
                   "VALUES (124, 8, 'NS', 'A', 1)",
       "NS", "A", 1, "Está fatura já foi utilizada no repasse 124.8, logo ela não pode ser cancelada."},
      {"two payouts", "INSERT INTO irp (irp_rep_serie, irp_rep_num, irp_nfs_tipo, irp_nfs_serie, irp_nfs_numero) "
                      "VALUES (124, 8, 'NR', 'R', 5), (124, 9, 'NR', 'R', 5)",
       "NR", "R", 5, "Está fatura já foi utilizada em repasse, logo ela não pode ser cancelada."},
      {"a settlement", "INSERT INTO ibx (ibx_bxa_serie, ibx_bxa_num, ibx_nfs_nr_tipo, ibx_nfs_nr_serie, "
                       "ibx_nfs_nr_num) VALUES (124, 3, 'NR', 'R', 5), (124, 3, 'NR', 'R', 5)",
       "NR", "R", 5, "Essa NR já foi movimentada na baixa 124.3, logo não poderá ser cancelada."},
      {"two settlements", "INSERT INTO ibx (ibx_bxa_serie, ibx_bxa_num, ibx_nfs_nr_tipo, ibx_nfs_nr_serie, "
                          "ibx_nfs_nr_num) VALUES (124, 3, 'NR', 'R', 5), (124, 4, 'NR', 'R', 5)",
       "NR", "R", 5, "Essa NR já foi movimentada em baixas de fatura, logo não poderá ser cancelada."},
      {"a released movement", "INSERT INTO mns (mns_serie, mns_num, mns_tipo, mns_nfs_tipo, mns_nfs_serie, "
                              "mns_nfs_numero, mns_ind_liberado) VALUES (124, 50, 'RN', 'NS', 'A', 1, 'S')",
       "NS", "A", 1, "Nota com movimentações Liberadas."},
      {"a closed month", "INSERT INTO emc (emc_mmyy, emc_status) VALUES ('202406', 'E')", "NS", "A", 1,
       "Existem lançamentos nesta nota fiscal para um mês de competência já encerrado, logo a nota não poderá ser "
       "cancelada."},
  };
  auto f = fature();
  ASSERT_EQ(f->uof_processar_nf(std::string("NS"), std::string("A"), 1), "");
  ASSERT_EQ(f->uof_processar_nf(std::string("NR"), std::string("R"), 5), "");
  sqlca().commit();
  setting("TESOUR", "REPASSE", "RHP");
  sqlca().commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec(c.setup);
    const std::string before = dump();
    EXPECT_EQ(f->uof_cancelar_nf(std::string(c.tipo), std::string(c.serie), c.num), c.text);
    EXPECT_EQ(dump(), before);
    sqlca().rollback();
  }
  // A fiscal note does not hold with CAIXA/EXCL_NFL "S", nor for an "NC" note whose payment waits.
  exec("UPDATE nfs SET nfs_nfl_serie = 'E', nfs_nfl_num = 77");
  setting("CAIXA", "EXCL_NFL", "S");
  EXPECT_EQ(f->uof_cancelar_nf(std::string("NS"), std::string("A"), 1), "");
  sqlca().rollback();
  ASSERT_EQ(f->uof_processar_nf(std::string("NC"), std::string("C"), 7), "");
  exec("UPDATE nfs SET nfs_nfl_serie = 'E', nfs_nfl_num = 77");
  exec("UPDATE mte SET mte_status = 'W'");
  EXPECT_EQ(f->uof_cancelar_nf(std::string("NC"), std::string("C"), 7), "");
}

TEST_F(NotesTest, TheNoteOfOnePreInvoiceIsGeneratedProcessedAndRemoved) {
  exec("UPDATE ccr SET ccr_gcc_cod = NULL WHERE ccr_cod = 'REC'");  // the generated note has no group
  exec("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_val, fat_cnv, fat_demi, fat_venc) VALUES "
       "(5, 1, 'P', 10, '001', '2024-06-10 00:00:00', '2024-07-10 00:00:00')");
  item(1, 4, "10", 1, "EX", 5, 1);
  auto f = fature();
  ASSERT_TRUE(f->uof_gerar_nota(5, 1));
  EXPECT_EQ(f->uof_get_msg_nota(), "");
  const std::string num = scalar("SELECT fat_nfs_numero FROM fat WHERE fat_serie = 5");
  EXPECT_EQ(rows_of(sqlca(), "SELECT nfs_tipo, nfs_serie, nfs_status, nfs_valor, nfs_emp_codigo, nfs_str_cod, "
                             "nfs_dt_vcto FROM nfs WHERE nfs_numero = " + num + " AND nfs_serie = 'F'"),
            "NS|F|P|10.00|001|999|2024-07-10 00:00:00|\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_nfs_serie = 'F'"), "3");
  EXPECT_TRUE(f->uof_cancelar_nota(5, 1));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nfs WHERE nfs_serie = 'F'") +
                scalar("SELECT COUNT(*) FROM mcc WHERE mcc_nfs_num IS NOT NULL") +
                scalar("SELECT COUNT(*) FROM fat WHERE fat_serie = 5 AND fat_nfs_numero IS NULL"),
            "001");

  // A refused processing leaves the note open and linked, its text kept.
  exec("UPDATE psv SET psv_cc = NULL");
  ASSERT_TRUE(f->uof_gerar_nota(5, 1));
  EXPECT_EQ(f->uof_get_msg_nota(), "Processamento interrompido. \nPrestador 'Dr. Ana' (Cód.: 10) está sem conta "
                                   "corrente especificada. \nRateio: 1");
  EXPECT_EQ(scalar("SELECT nfs_status FROM nfs WHERE nfs_serie = 'F'"), "A");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_nfs_num IS NOT NULL"), "0");
  EXPECT_TRUE(f->uof_cancelar_nota(5, 1)) << "an open note is removed without cancelling";
  EXPECT_FALSE(f->uof_gerar_nota(5, 9));
  EXPECT_FALSE(f->uof_cancelar_nota(5, 9));
}

TEST_F(NotesTest, ARemovalRefusedByTheCancellationKeepsEverything) {
  exec("UPDATE ccr SET ccr_gcc_cod = NULL WHERE ccr_cod = 'REC'");
  exec("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_val, fat_cnv, fat_demi, fat_venc) VALUES "
       "(5, 1, 'P', 10, '001', '2024-06-10 00:00:00', '2024-07-10 00:00:00')");
  item(1, 4, "10", 1, "EX", 5, 1);
  auto f = fature();
  ASSERT_TRUE(f->uof_gerar_nota(5, 1));
  exec("UPDATE nfs SET nfs_nfl_serie = 'E', nfs_nfl_num = 1 WHERE nfs_serie = 'F'");
  const std::string before = dump();
  EXPECT_FALSE(f->uof_cancelar_nota(5, 1));
  EXPECT_EQ(f->uof_get_msg_nota(),
            "Foi emitida uma nota fiscal (E.1) para esta fatura, logo a nota fiscal precisa ser cancelada.");
  EXPECT_EQ(dump(), before);
}

TEST_F(NotesTest, AWriteAbortedAnywhereLeavesTheTablesAsTheyWere) {
  install_faults({"mcc", "ccr", "nfs", "fat", "pvr", "mns", "ext", "glf", "lct", "evt"});
  auto f = fature();
  EXPECT_GE(abort_each_write([&] { return f->uof_processar_nf(std::string("NS"), std::string("A"), 1); }), 12)
      << "claim, event, postings with their totals, forecast, pre-invoice, event end, note";
  EXPECT_EQ(scalar("SELECT nfs_status FROM nfs WHERE nfs_tipo = 'NS' AND nfs_serie = 'A'"), "P");
  EXPECT_GE(abort_each_write([&] { return f->uof_processar_nf(std::string("NR"), std::string("R"), 5); }), 10);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ext"), "2");
  sqlca().commit();
  EXPECT_GE(abort_each_write([&] { return f->uof_cancelar_nf(std::string("NS"), std::string("A"), 1); }), 10);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_nfs_tipo = 'NS'"), "0");
  EXPECT_GE(abort_each_write([&] { return f->uof_cancelar_nf(std::string("NR"), std::string("R"), 5); }), 8);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mns"), "0");

  exec("UPDATE fault SET remaining = 0");
  exec("UPDATE ccr SET ccr_gcc_cod = NULL WHERE ccr_cod = 'REC'");
  exec("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_val, fat_cnv, fat_demi, fat_venc) VALUES "
       "(5, 1, 'P', 10, '001', '2024-06-10 00:00:00', '2024-07-10 00:00:00')");
  item(1, 4, "10", 1, "EX", 5, 1);
  ASSERT_TRUE(f->uof_gerar_nota(5, 1));
  sqlca().commit();
  EXPECT_GE(abort_each_write([&]() -> std::string { return f->uof_cancelar_nota(5, 1) ? "" : "recusada"; }), 8);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nfs WHERE nfs_serie = 'F'"), "0");
}

}  // namespace
}  // namespace quorin
