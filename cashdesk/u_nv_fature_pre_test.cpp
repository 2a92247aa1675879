// Pre-invoices: period, hospital-account and laboratory processing (the order limit, type
// skipping and reprocessing, items billed elsewhere, "R", "APC" without items, quantity with
// repetitions), the SUS adjustments, cancellation of the processing and of everything with its
// refusals, a claim lost to another session, and all-or-nothing under a write aborted anywhere in
// both runs and in the cancellation.
#include <functional>

#include <sqlite3.h>

#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_fature.h"
#include "datawindow/u_ds_busca_ext.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class PreInvoiceTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_fature::static_class());
    r.add(u_ds_busca_ext::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO cnv (cnv_cod, cnv_nome, cnv_tab, cnv_caixa_fatura) VALUES ('001', 'Convenio A', 'T1', 'N')");
    exec("INSERT INTO psv (psv_cod, psv_apel) VALUES (10, 'Dr. Ana')");
    exec("INSERT INTO ctf (ctf_cod) VALUES ('EX')");
    exec("INSERT INTO smk (smk_tipo, smk_cod, smk_ctf) VALUES ('EX', '001', 'EX'), ('EX', '002', 'EX')");
    // One fee rule, for service EX/001 only.
    exec("INSERT INTO hon (hon_seq, hon_smk_tipo, hon_smk_cod, hon_cc1, hon_pc1) VALUES (1, 'EX', '001', '99999', "
         "100)");
    exec("INSERT INTO pac (pac_reg, pac_nome) VALUES (1, 'Paciente'), (2, 'Outro')");
    setting("FATURE", "REMOTOM", "S");
    // Orders 1.1 to 1.3 of patient 1 in June.
    for (int o = 1; o <= 3; ++o)
      exec("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_cnv, osm_str, osm_dthr, osm_mreq, osm_status) VALUES "
           "(1, ?, 1, '001', 'PS', '2024-06-05 10:00:00', 10, 'I')",
           {Value::long_(o)});
    item(1, 1, "10", "E");
    item(1, 2, "20", "E");
    item(2, 1, "30", "E");
    item(3, 1, "40", "M");
    fat(1, 1, "A");
    sqlca().commit();
  }
  void item(int osm, int n, const char* vlr, const char* tipo, const char* cod = "001", int serie = 1) {
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_tpcod, smm_cod, "
         "smm_tipo_fatura, smm_sfat, smm_pac_reg) VALUES (?, ?, ?, 10, 'RAD', ?, 1, 'EX', ?, ?, 'A', 1)",
         {Value::long_(serie), Value::long_(osm), Value::long_(n), Value::decimal(dec(vlr)), Value::string(cod),
          Value::string(tipo)});
  }
  // A period pre-invoice of June of kind `kind`, invoice type "E", status "A".
  void fat(int serie, int num, const char* kind) {
    exec("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_cnv, fat_int_amb, fat_tipo_fatura, fat_dini, fat_dfin, "
         "fat_demi) VALUES (?, ?, 'A', '001', ?, 'E', '2024-06-01 00:00:00', '2024-06-30 00:00:00', "
         "'2024-06-30 00:00:00')",
         {Value::long_(serie), Value::long_(num), Value::string(kind)});
  }
  std::shared_ptr<u_nv_fature> fature() {
    auto f = s->create_as<u_nv_fature>("u_nv_fature");
    f->uof_proc_remoto(std::string("fat1"));
    return f;
  }
  // Items: order, item, pre-invoice, status, fee rule, competence, value, adjustment.
  std::string items() {
    return rows_of(sqlca(), "SELECT smm_osm_serie, smm_osm, smm_num, smm_fat_serie, smm_fat_num, smm_sfat, "
                            "smm_hon_seq, smm_yymm, smm_vlr, smm_ajuste_vlr FROM smm ORDER BY 1, 2, 3");
  }
  std::string pre(int serie = 1, int num = 1) {
    return rows_of(sqlca(), "SELECT fat_stat, fat_val, fat_sld, fat_usr_login FROM fat WHERE fat_serie = " +
                                std::to_string(serie) + " AND fat_num = " + std::to_string(num));
  }
  std::string dump() {
    std::string out;
    for (const char* sql :
         {"SELECT * FROM smm ORDER BY 1, 2, 3", "SELECT * FROM fat ORDER BY 1, 2", "SELECT * FROM cth ORDER BY 1, 2, 3",
          "SELECT * FROM osm ORDER BY 1, 2", "SELECT * FROM hsp ORDER BY 1, 2", "SELECT * FROM pvr ORDER BY 1, 2",
          "SELECT * FROM nfs ORDER BY 1, 2, 3", "SELECT * FROM aud ORDER BY 1, 2"})
      out += rows_of(sqlca(), sql) + "--\n";
    return out;
  }
  // Runs `op` with the n-th write aborted, n = 1, 2, ... until it succeeds; each failed run must
  // leave every table as it was. The number of failed runs.
  int abort_each_write(const std::function<std::string()>& op) {
    int failures = 0;
    for (int n = 1; n < 300; ++n) {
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
    exec("UPDATE fault SET remaining = 0");
    return failures;
  }
};

TEST_F(PreInvoiceTest, APeriodPreInvoiceBillsItsTypeAndReprocessingTakesTheOthers) {
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "");
  EXPECT_EQ(items(),
            "1|1|1|1|1|F|1|202406|10.00|~|\n"
            "1|1|2|1|1|F|1|202406|20.00|~|\n"
            "1|2|1|1|1|F|1|202406|30.00|~|\n"
            "1|3|1|~|~|A|~|~|40.00|~|\n")
      << "the item of type M is skipped";
  EXPECT_EQ(pre(), "P|60.00|60.00|fat1|\n");
  sqlca().commit();
  EXPECT_EQ(scalar("SELECT ini_valor FROM ini WHERE ini_ing_cod = 'FATURE' AND ini_cod = 'REMOTOM'"), "N")
      << "the remote row gets its final value once the unit ends";
  // The type-M item joins the pre-invoice; reprocessing bills it too.
  exec("UPDATE smm SET smm_fat_serie = 1, smm_fat_num = 1 WHERE smm_osm = 3");
  ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "");
  EXPECT_EQ(pre(), "P|100.00|100.00|fat1|\n");
  EXPECT_EQ(scalar("SELECT smm_sfat FROM smm WHERE smm_osm = 3"), "F");
}

TEST_F(PreInvoiceTest, EachItemsCompetenceIsItsOrdersMonth) {
  // A period over May and June: the items of an order of the last second of May are May's.
  exec("UPDATE fat SET fat_dini = '2024-05-01 00:00:00'");
  exec("UPDATE osm SET osm_dthr = '2024-05-31 23:59:59' WHERE osm_num = 1");
  exec("UPDATE osm SET osm_dthr = '2024-06-01 00:00:00' WHERE osm_num = 2");
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT smm_osm, smm_num, smm_yymm FROM smm WHERE smm_fat_num = 1 ORDER BY 1, 2"),
            "1|1|202405|\n1|2|202405|\n2|1|202406|\n");
}

TEST_F(PreInvoiceTest, TheInsurersOrderLimitLeavesTheLastOrdersUnbilled) {
  exec("UPDATE cnv SET cnv_oss_fatura = 2");
  exec("UPDATE smm SET smm_tipo_fatura = 'E'");
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "");
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT smm_osm) FROM smm WHERE smm_fat_serie = 1"), "2");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM smm WHERE smm_osm = 3 AND smm_fat_serie IS NULL"), "1");
}

TEST_F(PreInvoiceTest, AnItemWithoutFeeRuleEndsR) {
  exec("UPDATE smm SET smm_cod = '002' WHERE smm_osm = 2");
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "");
  EXPECT_EQ(pre(), "R|60.00|60.00|fat1|\n") << "with the value of its items";
  EXPECT_EQ(scalar("SELECT smm_hon_seq FROM smm WHERE smm_osm = 2"), "<null>");
}

TEST_F(PreInvoiceTest, NoItemsRefusesUnlessTheAttendanceTypeIsApc) {
  exec("UPDATE fat SET fat_dini = '2024-05-01 00:00:00', fat_dfin = '2024-05-31 00:00:00'");
  auto f = fature();
  const std::string before = dump();
  EXPECT_EQ(f->uof_processar_pre_fatura(1, 1), "Nenhum item foi encontrado para esta pré-fatura.");
  EXPECT_EQ(dump(), before);
  exec("UPDATE fat SET fat_osm_atend = 'APC'");
  EXPECT_EQ(f->uof_processar_pre_fatura(1, 1), "");
  EXPECT_EQ(pre(), "P|0.00|0.00|fat1|\n") << "zero items included: not Z";
}

TEST_F(PreInvoiceTest, ReprocessingNeedsAnOpenNote) {
  exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_status) VALUES ('NS', 'A', 1, 'P')");
  exec("UPDATE fat SET fat_stat = 'P', fat_nfs_tipo = 'NS', fat_nfs_serie = 'A', fat_nfs_numero = 1");
  auto f = fature();
  const std::string before = dump();
  EXPECT_EQ(f->uof_processar_pre_fatura(1, 1),
            "Para reprocessar uma fatura, a nota fiscal relacionada deve estar em aberto.");
  EXPECT_EQ(dump(), before);
}

// A hospital account of patient 2: items 2.1 and 2.2 on account 1, attendance 5.
class AccountTest : public PreInvoiceTest {
 protected:
  void SetUp() override {
    PreInvoiceTest::SetUp();
    exec("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_cnv, osm_str, osm_dthr, osm_mreq, osm_status, "
         "osm_hsp_num) VALUES (2, 1, 2, '001', 'PS', '2024-06-07 10:00:00', 10, 'I', 5)");
    exec("INSERT INTO hsp (hsp_pac, hsp_num, hsp_trat_int) VALUES (2, 5, 'I')");
    exec("INSERT INTO cth (cth_pac_reg, cth_hsp_num, cth_num, cth_status, cth_sus_pontos_sp_hosp, cth_sus_fator) "
         "VALUES (2, 5, 1, 'L', 100, 0.5)");
    // The fee rule of inpatient requests.
    exec("INSERT INTO hon (hon_seq, hon_smk_tipo, hon_smk_cod, hon_ih_origem, hon_cc1, hon_pc1) VALUES (2, 'EX', "
         "'001', 'I', '99999', 100)");
    for (int n = 1; n <= 3; ++n) {
      item(1, n, "10", "E", "001", 2);
      exec("UPDATE smm SET smm_hsp_num = 5, smm_cth_num = 1, smm_pac_reg = 2 WHERE smm_osm_serie = 2 AND smm_num = ?",
           {Value::long_(n)});
    }
    exec("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_cnv, fat_int_amb, fat_tipo_fatura, fat_hsp_pac, "
         "fat_hsp_num, fat_cth_num) VALUES (2, 1, 'A', '001', 'I', 'T', 2, 5, 1)");
    sqlca().commit();
  }
};

TEST_F(AccountTest, AnItemBilledElsewhereIsLeftAndTheAccountIsBilledWithItsAudit) {
  exec("UPDATE smm SET smm_fat_serie = 9, smm_fat_num = 9, smm_vlr = 99 WHERE smm_osm_serie = 2 AND smm_num = 3");
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(2, 1), "");
  EXPECT_EQ(pre(2, 1), "P|20.00|20.00|fat1|\n");
  EXPECT_EQ(scalar("SELECT smm_fat_serie || '.' || smm_sfat FROM smm WHERE smm_osm_serie = 2 AND smm_num = 3"), "9.A");
  EXPECT_EQ(scalar("SELECT cth_status || cth_fat_serie || cth_fat_num FROM cth"), "F21");
  EXPECT_EQ(scalar("SELECT aud_sqlsyntax FROM aud"),
            "UPDATE cth SET cth_status = 'F', cth_fat_serie = 2, cth_fat_num = 1 WHERE ( cth_pac_reg = 2 ) AND "
            "( cth_hsp_num = 5 ) AND ( cth_num  = 1) ");
}

TEST_F(AccountTest, PendingOrUnboundItemsRefuseBeforeAnyChange) {
  struct Case {
    const char* name;
    const char* change;
    const char* text;
  };
  const Case cases[] = {
      {"pending", "UPDATE smm SET smm_sfat = 'P' WHERE smm_osm_serie = 2 AND smm_num = 2",
       "Existem itens pendentes nesta conta hospitalar, logo ela não poderá ser processada."},
      {"unbound", "UPDATE smm SET smm_cth_num = 7 WHERE smm_osm_serie = 2 AND smm_num = 2",
       "Existem itens no internamento que não estão amarrados a uma conta hospitalar, logo ela não poderá ser "
       "processada."},
  };
  auto f = fature();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec(c.change);
    const std::string before = dump();
    EXPECT_EQ(f->uof_processar_pre_fatura(2, 1), c.text);
    EXPECT_EQ(dump(), before);
    sqlca().rollback();
  }
}

TEST_F(AccountTest, SusAdjustmentsOfItemsAndTheirPackage) {
  auto f = fature();
  exec("INSERT INTO smk (smk_tipo, smk_cod, smk_terc) VALUES ('S', 'SP', NULL), ('S', 'SANEST', NULL), "
       "('S', 'SADT', NULL), ('S', 'TERC', 'S'), ('M', 'MAT', NULL)");
  exec("INSERT INTO psv (psv_cod, psv_sus_vinculo) VALUES (11, '10')");
  exec("UPDATE smk SET smk_sus_aih_vinculo = '10' WHERE smk_cod = 'MAT'");
  // Two "SP" components of 30 and 10 on the account: 100 points x 0.5 spread by value.
  exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_tpcod, smm_cod, smm_vlr, smm_pacote, smm_hsp_num, "
       "smm_cth_num, smm_med, smm_sus_nf_num) VALUES (2, 1, 10, 'S', 'SP', 30, 'C', 5, 1, NULL, NULL), "
       "(2, 1, 11, 'S', 'SP', 10, 'C', 5, 1, NULL, NULL), (2, 1, 12, 'M', 'MAT', 5, NULL, 5, 1, 11, 77)");
  struct Case {
    const char *pacote, *tipo, *cod, *valor, *ajuste;
  };
  const Case cases[] = {
      {"C", "S", "SANEST", "12", "-12"}, {"C", "S", "SP", "30", "7.5"},  {"C", "S", "SADT", "9", "0"},
      {"N", "S", "TERC", "8", "-8"},     {"N", "S", "OUTRO", "8", "0"},  {"P", "S", "SP", "30", "0"},
      {"N", "M", "MAT", "5", "-5"},      {"N", "M", "OUTRO", "5", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pacote) + c.tipo + c.cod);
    EXPECT_EQ(f->uof_fat_pacote_sus(2, 5, 1, std::string(c.pacote), std::string(c.tipo), std::string(c.cod),
                                    dec(c.valor)),
              dec(c.ajuste));
  }
  setting("FATURE", "SUS_AN_HP", "H");
  auto g = fature();
  EXPECT_EQ(g->uof_fat_pacote_sus(2, 5, 1, std::string("C"), std::string("S"), std::string("SANEST"), dec("12")),
            dec("0"));
}

TEST_F(AccountTest, ACancelledProcessingKeepsItemsAndAccountAndAFullCancellationReleasesBoth) {
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(2, 1), "");
  sqlca().commit();
  ASSERT_EQ(f->uof_cancelar_fat(2, 1, true), "");
  EXPECT_EQ(pre(2, 1), "N|0.00|0.00|fat1|\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM smm WHERE smm_fat_serie = 2 AND smm_sfat = 'A'"), "3");
  EXPECT_EQ(scalar("SELECT cth_status FROM cth"), "F");
  // Reprocessing the items it kept ("N") bills them again.
  ASSERT_EQ(f->uof_processar_pre_fatura(2, 1), "");
  EXPECT_EQ(pre(2, 1), "P|30.00|30.00|fat1|\n") << items();
  exec("UPDATE fat SET fat_stat = 'N' WHERE fat_serie = 2");
  ASSERT_EQ(f->uof_cancelar_pre_fatura(2, 1), "");
  EXPECT_EQ(pre(2, 1), "A|0.00|0.00|fat1|\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM smm WHERE smm_fat_serie IS NULL AND smm_osm_serie = 2 AND smm_sfat = 'A'"),
            "3");
  EXPECT_EQ(scalar("SELECT cth_status || COALESCE(cth_fat_serie, '-') FROM cth"), "L-");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM aud WHERE aud_sqlsyntax LIKE 'UPDATE cth SET cth_status = ''L''%'"), "1");
}

TEST_F(PreInvoiceTest, CancellationRefusalsComeBeforeAnyWrite) {
  struct Case {
    const char* name;
    const char* change;
    const char* text;
  };
  const Case cases[] = {
      {"batch", "UPDATE fat SET fat_lpf_serie = 1", "Pré-Fatura já está composta num lote de pré-faturas."},
      {"processed note",
       "INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_status) VALUES ('NS', 'A', 1, 'P'); UPDATE fat SET "
       "fat_lpf_serie = NULL, fat_nfs_tipo = 'NS', fat_nfs_serie = 'A', fat_nfs_numero = 1",
       "Pré-Fatura já está composta numa fatura processada."},
      {"missing", "DELETE FROM fat", "Pré-Fatura Inválida!"},
  };
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "");
  sqlca().commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string change = c.change;
    for (std::size_t at; (at = change.find("; ")) != std::string::npos; change = change.substr(at + 2))
      exec(change.substr(0, at));
    exec(change);
    const std::string before = dump();
    EXPECT_EQ(f->uof_cancelar_fat(1, 1, false), c.text);
    EXPECT_EQ(dump(), before);
  }
}

TEST_F(PreInvoiceTest, ALaboratoryItemIsBilledWithItsRepetitionsAtTheTablesPrice) {
  exec("DELETE FROM smm WHERE NOT (smm_osm = 1 AND smm_num = 1)");
  exec("UPDATE smm SET smm_qt = 2, smm_cml_vlr = 7");
  exec("INSERT INTO pre (pre_tab_cod, pre_smk_tipo, pre_smk_cod, pre_vlr_p1) VALUES ('T1', 'EX', '001', 10)");
  exec("INSERT INTO mot (mot_tipo, mot_cod, mot_ind_cml_rpe_faturar) VALUES ('RPE', 'R1', 'S'), ('RPE', 'R2', 'N')");
  exec("INSERT INTO rpe (rpe_osm_serie, rpe_osm_num, rpe_smm_num, rpe_mot_tipo, rpe_mot_cod) VALUES (1, 1, 1, 'RPE', "
       "'R1'), (1, 1, 1, 'RPE', 'R2')");
  exec("UPDATE fat SET fat_ind_lab = 'S', fat_str_cod_sol = 'PS'");
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "") << "handed to the laboratory processing";
  EXPECT_EQ(rows_of(sqlca(), "SELECT smm_cml_fat_serie, smm_cml_fat_num, smm_cml_qt, smm_cml_vlr, smm_yymm, "
                             "smm_fat_serie FROM smm"),
            "1|1|3.0000|30.00|202406|~|\n");
  EXPECT_EQ(pre(), "P|30.00|30.00|fat1|\n");
  // Without a price the item keeps its own commercial value; reprocessing reads the billed items.
  exec("DELETE FROM pre");
  ASSERT_EQ(f->uof_processar_pre_fatura_lab(1, 1), "");
  EXPECT_EQ(pre(), "P|30.00|30.00|fat1|\n") << "the value retrieved is the one billed before";
  sqlca().commit();
  ASSERT_EQ(f->uof_cancelar_pre_fatura(1, 1), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT smm_cml_fat_serie, smm_cml_fat_num FROM smm"), "~|~|\n");
  EXPECT_EQ(pre(), "A|0.00|0.00|fat1|\n");
  exec("UPDATE fat SET fat_str_cod_sol = '999'");
  EXPECT_EQ(f->uof_processar_pre_fatura_lab(1, 1), "Setor Solicitante não definido");
}

TEST_F(PreInvoiceTest, AClaimLostToAnotherSessionWritesNothing) {
  // Another session claims the pre-invoice between this one's read and its claim.
  raw_sql("CREATE TRIGGER other_session BEFORE UPDATE OF fat_stat ON fat WHEN NEW.fat_stat = 'X' AND "
          "OLD.fat_stat = 'A' BEGIN UPDATE fat SET fat_stat = 'X', fat_usr_login = 'outro' WHERE fat_serie = "
          "OLD.fat_serie AND fat_num = OLD.fat_num; SELECT RAISE(IGNORE); END");
  auto f = fature();
  const std::string before = dump();
  EXPECT_EQ(f->uof_processar_pre_fatura(1, 1), "Esta pré-fatura já está sendo processada por outro usuário.");
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(f->uof_processar_pre_fatura_lab(1, 1), "Esta pré-fatura já está sendo processada por outro usuário.");
  EXPECT_EQ(dump(), before);
}

TEST_F(AccountTest, AWriteAbortedAnywhereLeavesTheTablesAsTheyWere) {
  install_faults({"smm", "fat", "cth", "osm", "hsp", "pvr", "aud", "nfs"});
  exec("UPDATE fat SET fat_ind_previsao = 'S'");
  auto f = fature();
  EXPECT_GE(abort_each_write([&] { return f->uof_processar_pre_fatura(1, 1); }), 6)
      << "claim, three items, forecast, pre-invoice";
  EXPECT_EQ(pre(), "P|60.00|60.00|fat1|\n");
  EXPECT_EQ(scalar("SELECT pvr_valor FROM pvr"), "60.00");
  EXPECT_GE(abort_each_write([&] { return f->uof_processar_pre_fatura(2, 1); }), 5);
  sqlca().commit();
  EXPECT_GE(abort_each_write([&] { return f->uof_cancelar_fat(2, 1, false); }), 4);
  EXPECT_EQ(scalar("SELECT cth_status FROM cth"), "L");
  exec("UPDATE smm SET smm_fat_serie = NULL, smm_fat_num = NULL, smm_sfat = 'A'");
  exec("UPDATE fat SET fat_ind_lab = 'S', fat_stat = 'A', fat_str_cod_sol = 'PS' WHERE fat_serie = 1");
  sqlca().commit();
  EXPECT_GE(abort_each_write([&] { return f->uof_processar_pre_fatura_lab(1, 1); }), 4);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM smm WHERE smm_cml_fat_serie = 1"), "6");
}

TEST_F(PreInvoiceTest, WithoutPreInvoiceNotesTheNoteIsGeneratedAndItsTextJoinsTheLog) {
  setting("FATURE", "C_USA_PFAT", "N");
  auto f = s->create_as<u_nv_fature>("u_nv_fature");
  f->i_dwlog = s->create_as<nv_datastore>("nv_datastore");
  ASSERT_EQ(f->i_dwlog->create("release 19;\ndatawindow(units=0 processing=0 )\ntable(column=(type=long name=fat_serie "
                               "dbname=\"fat_serie\" ) column=(type=long name=fat_num dbname=\"fat_num\" ) "
                               "column=(type=char(100) name=cnv_nome dbname=\"cnv_nome\" ) column=(type=decimal(2) "
                               "name=fat_vlr dbname=\"fat_vlr\" ) column=(type=char(4000) name=obs dbname=\"obs\" ) )"),
            1);
  ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "");
  EXPECT_EQ(scalar("SELECT fat_nfs_tipo || fat_nfs_serie FROM fat"), "NSF");
  ASSERT_EQ(f->i_dwlog->rowcount(), 1);
  EXPECT_EQ(f->i_dwlog->getitem(1, "cnv_nome").to_string(), "Convenio A");
  EXPECT_EQ(f->i_dwlog->getitem(1, "fat_vlr").to_string(), "60.00");
  const std::string obs = f->i_dwlog->getitem(1, "obs").to_string();
  EXPECT_EQ(obs.rfind("Processada.  \n0 iten(s) sem rateio.", 0), 0u) << obs;
  EXPECT_NE(obs.find("\nTempo de Processamento: 0 seg"), std::string::npos) << obs;
  if (!f->uof_get_msg_nota().empty()) {
    EXPECT_NE(obs.find(f->uof_get_msg_nota()), std::string::npos) << obs;
  }
}

TEST_F(AccountTest, AnAccountOfAnSusInsurerCarriesItsComponentsAdjustmentToThePackage) {
  exec("UPDATE cnv SET cnv_caixa_fatura = 'S'");
  exec("INSERT INTO smk (smk_tipo, smk_cod) VALUES ('S', 'SANEST'), ('S', 'PAC')");
  exec("INSERT INTO hon (hon_seq, hon_smk_tipo, hon_ih_origem, hon_cc1, hon_pc1) VALUES (3, 'S', 'I', '99999', 100)");
  // Package 2.1.4 (value 0) with its component 2.1.5, an anaesthesia of 12 that SUS does not pay.
  exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_tpcod, smm_cod, "
       "smm_tipo_fatura, smm_sfat, smm_pac_reg, smm_hsp_num, smm_cth_num, smm_pacote, smm_num_pai) VALUES "
       "(2, 1, 4, 10, 'RAD', 0, 1, 'S', 'PAC', 'E', 'A', 2, 5, 1, 'P', NULL), "
       "(2, 1, 5, 10, 'RAD', 12, 1, 'S', 'SANEST', 'E', 'A', 2, 5, 1, 'C', 4)");
  auto f = fature();
  ASSERT_EQ(f->uof_processar_pre_fatura(2, 1), "");
  EXPECT_EQ(rows_of(sqlca(), "SELECT smm_num, smm_vlr, smm_ajuste_vlr FROM smm WHERE smm_osm_serie = 2 AND smm_num "
                             ">= 4 ORDER BY smm_num"),
            "4|0.00|-12.00|\n5|12.00|-12.00|\n");
  EXPECT_EQ(pre(2, 1), "P|30.00|30.00|fat1|\n") << "the items, 42, with the adjustment of the component";
}

TEST_F(PreInvoiceTest, TheReportConditionSelectsTheItems) {
  exec("UPDATE smm SET smm_exec = 'A' WHERE smm_osm = 1 AND smm_num = 1");
  exec("UPDATE smm SET smm_exec = 'P' WHERE smm_osm = 1 AND smm_num = 2");
  exec("INSERT INTO rcl (rcl_osm_serie, rcl_osm, rcl_smm, rcl_fte_serie, rcl_stat) VALUES (1, 1, 1, 5, 'L'), "
       "(1, 2, 1, NULL, 'X')");
  sqlca().commit();
  struct Case {
    const char *laudo, *total;
  };
  const Case cases[] = {{"S", "30.00"}, {"A", "40.00"}, {"F", "10.00"}, {"O", "30.00"}};
  auto f = fature();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.laudo);
    exec("UPDATE fat SET fat_ind_laudo = ?", {Value::string(c.laudo)});
    ASSERT_EQ(f->uof_processar_pre_fatura(1, 1), "");
    EXPECT_EQ(scalar("SELECT fat_val FROM fat"), c.total);
    sqlca().rollback();
  }
}

}  // namespace
}  // namespace quorin
