// Processing a pre-invoice of 10,000 items (uof_processar_pre_fatura: the claim, the items'
// source, each item's fee rule and its billing update, the totals and the status) and an "RN"
// receipt over a processed note of 10,000 items (uof_movimentar_nf: the claim, the note's
// entries, a proportional posting pair per entry, the bank, one record per item, the
// consistency check, the receivable and the release), each against the same SQL run by hand on
// the same SQLite file. Each run ends with a ROLLBACK on both sides, so the pre-invoice and the
// movement are open again. The ratios of the median times are printed at the end. Not a test of
// correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/session_drive.h"
#include "bench/ratio_reporter.h"
#include "bench/sqlite_session.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_busca_ext.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/library.h"
#include "schema/schema.h"

namespace {

namespace rt = platform::rt;
namespace db = platform::db;
using quorin::u_nv_fature;

constexpr int item_total = 10000;
constexpr int items_per_order = 10;
constexpr int provider_total = 20;

rt::Value money(long long cents) { return rt::Value::decimal(rt::Decimal::from_parts(cents, 2)); }

struct Fixture : quorin::bench::SqliteSession<quorin::uof_conta_corrente, quorin::u_nv_fature, quorin::nv_datastore,
                                              quorin::u_ds_print, quorin::u_ds_busca_ext> {

  Fixture() : SqliteSession("2024-07-02 10:00:00") {
    db::Transaction& t = db::sqlca(*session);
    const rt::Value start = rt::Value::datetime(*rt::DateTime::parse("2024-01-01 00:00:00"));
    auto account = [&](const std::string& cod, int tipo, const char* nat, bool receivable) {
      t.execute("INSERT INTO ccr (ccr_cod, ccr_tit, ccr_tipo, ccr_tcc_cod, ccr_nat, ccr_dini, ccr_sini, ccr_rec, "
                "ccr_sld, ccr_gcc_cod, ccr_fluxo_caixa) VALUES (?, 'Conta', ?, ?, ?, ?, 0, 0, 0, 'G1', 'F')",
                {rt::Value::string(cod), rt::Value::long_(tipo),
                 receivable ? rt::Value::long_(5) : rt::Value::null(rt::Kind::Long), rt::Value::string(nat), start});
    };
    t.execute("INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (5, 'X')");
    account("REC", 8, "D", true);
    for (const char* acc : {"RAD", "ARRED", "BANCO"}) account(acc, 0, "C", false);
    t.execute("INSERT INTO cfg (cfg_matriz, cfg_cc_arred) VALUES ('M', 'ARRED')");
    t.execute("INSERT INTO emp (emp_cod, emp_nome_fantasia) VALUES (1, 'Hospital Central')");
    t.execute("INSERT INTO cnv (cnv_cod, cnv_nome, cnv_tab, cnv_caixa_fatura) VALUES ('001', 'Convenio A', 'T1', 'N')");
    t.execute("INSERT INTO str (str_cod, str_nome, str_cc) VALUES ('RAD', 'Radiologia', 'RAD')");
    t.execute("INSERT INTO gcc (gcc_cod, gcc_str_cod) VALUES ('G1', 'RAD')");
    t.execute("INSERT INTO cfo (cfo_cod) VALUES ('CREC')");
    t.execute("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('TESOUR', 'CFO_RECEB', 'CREC')");
    t.execute("INSERT INTO ctf (ctf_cod) VALUES ('EX')");
    t.execute("INSERT INTO smk (smk_tipo, smk_cod, smk_ctf) VALUES ('EX', '001', 'EX')");
    t.execute("INSERT INTO hon (hon_seq, hon_smk_tipo, hon_smk_cod, hon_cc1, hon_pc1) VALUES (1, 'EX', '001', '99999', "
              "100)");
    t.execute("INSERT INTO pac (pac_reg, pac_nome) VALUES (1, 'Paciente')");
    for (int p = 0; p < provider_total; ++p) {
      account("MED" + std::to_string(p), 0, "C", false);
      t.execute("INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (?, 'Dr.', ?)",
                {rt::Value::long_(100 + p), rt::Value::string("MED" + std::to_string(p))});
    }
    // The pre-invoice: a June period of insurer 001, its items in orders of series 1, open.
    t.execute("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_cnv, fat_int_amb, fat_tipo_fatura, fat_dini, "
              "fat_dfin, fat_demi) VALUES (1, 1, 'A', '001', 'A', 'E', '2024-06-01 00:00:00', '2024-06-30 00:00:00', "
              "'2024-06-30 00:00:00')");
    for (int o = 1; o <= item_total / items_per_order; ++o)
      t.execute("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_cnv, osm_str, osm_dthr, osm_mreq, osm_status) "
                "VALUES (1, ?, 1, '001', 'RAD', '2024-06-05 10:00:00', 100, 'I')",
                {rt::Value::long_(o)});
    for (int i = 0; i < item_total; ++i)
      t.execute("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_tpcod, "
                "smm_cod, smm_tipo_fatura, smm_sfat, smm_pac_reg) VALUES (1, ?, ?, ?, 'RAD', 12.34, 1, 'EX', '001', "
                "'E', 'A', 1)",
                {rt::Value::long_(1 + i / items_per_order), rt::Value::long_(1 + i % items_per_order),
                 rt::Value::long_(100 + i % provider_total)});
    // The processed note NS A.1: pre-invoice 2.1 with the items of orders of series 2, an entry
    // per provider account and the receivable, and the receipt 124.1 of half its value.
    const long long total_cents = item_total * 1234LL;
    t.execute("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_dt_emis, nfs_valor, nfs_status, nfs_str_cod, "
              "nfs_emp_cod, nfs_emp_codigo) VALUES ('NS', 'A', 1, '2024-06-10 00:00:00', ?, 'P', 'RAD', 1, '001')",
              {money(total_cents)});
    t.execute("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_nfs_tipo, fat_nfs_serie, fat_nfs_numero, fat_val, "
              "fat_cnv) VALUES (2, 1, 'P', 'NS', 'A', 1, ?, '001')",
              {money(total_cents)});
    for (int o = 1; o <= item_total / items_per_order; ++o)
      t.execute("INSERT INTO osm (osm_serie, osm_num, osm_cnv, osm_str) VALUES (2, ?, '001', 'RAD')",
                {rt::Value::long_(o)});
    for (int i = 0; i < item_total; ++i)
      t.execute("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
                "smm_fat_serie, smm_fat_num, smm_sfat) VALUES (2, ?, ?, ?, 'RAD', 12.34, 1, '202406', 2, 1, 'F')",
                {rt::Value::long_(1 + i / items_per_order), rt::Value::long_(1 + i % items_per_order),
                 rt::Value::long_(100 + i % provider_total)});
    int seq = 0;
    for (int p = 0; p < provider_total; ++p)
      t.execute("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, "
                "mcc_mmyy, mcc_cnv, mcc_obs, mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num, mcc_dt) VALUES (124, 100, ?, ?, "
                "'F', 0, ?, '3.10', '202406', '001', 'Hospital Central', 'NS', 'A', 1, '2024-06-10 00:00:00')",
                {rt::Value::long_(++seq), rt::Value::string("MED" + std::to_string(p)),
                 money(total_cents / provider_total)});
    t.execute("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, "
              "mcc_mmyy, mcc_cnv, mcc_obs, mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num, mcc_dt) VALUES (124, 100, ?, "
              "'REC', 'F', ?, 0, 'CFOREC', '202406', '001', 'Hospital Central', 'NS', 'A', 1, '2024-06-10 00:00:00')",
              {rt::Value::long_(++seq), money(total_cents)});
    t.execute("INSERT INTO mns (mns_serie, mns_num, mns_tipo, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero, mns_vlr, "
              "mns_dt, mns_ccr_cod, mns_ind_liberado) VALUES (124, 1, 'RN', 'NS', 'A', 1, ?, '2024-06-11 00:00:00', "
              "'BANCO', 'N')",
              {money(total_cents / 2)});
    t.commit();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void processar_pre_fatura(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  auto fature = f.session->create_as<u_nv_fature>("u_nv_fature");
  fature->uof_proc_remoto(std::string("bench"));
  for (auto _ : state) {
    const std::string text = fature->uof_processar_pre_fatura(1, 1);
    if (!text.empty()) {
      state.SkipWithError(text.c_str());
      break;
    }
    t.rollback();
  }
}

void movimentar_nf(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  auto fature = f.session->create_as<u_nv_fature>("u_nv_fature");
  fature->uof_set_login_remoto(std::string("bench"));
  for (auto _ : state) {
    const std::string text = fature->uof_movimentar_nf(std::string("NS"), std::string("A"), 1, 124, 1);
    if (!text.empty()) {
      state.SkipWithError(text.c_str());
      break;
    }
    t.rollback();
  }
}

// The same SQL by hand: the claim, the items' SELECT of the period source, per item the fee
// rule's reads (its setting, the provider, the service's class, the class's parent and category,
// the two sectors' parents, the holiday of the day, the candidate rules) and the order's and the
// item's updates, then the count without rule, the total and the status.
void processar_pre_fatura_by_hand(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  const rt::Value now = rt::Value::datetime(*rt::DateTime::parse("2024-07-02 10:00:00"));
  const rt::Value one = rt::Value::long_(1), login = rt::Value::string("bench"), any = rt::Value::string("%");
  const rt::Value cnv = rt::Value::string("001"), empty = rt::Value::string("");
  const rt::Value from = rt::Value::datetime(*rt::DateTime::parse("2024-06-01 00:00:00"));
  const rt::Value to = rt::Value::datetime(*rt::DateTime::parse("2024-07-01 00:00:00"));
  db::Row row, item, hon;
  for (auto _ : state) {
    t.savepoint("sp_fature_pre");
    t.select_into("SELECT fat_stat, fat_tipo_fatura, fat_cnv, fat_int_amb, fat_dini, fat_dfin FROM fat WHERE "
                  "fat_serie = ? AND fat_num = ?",
                  {one, one}, row);
    t.select_into("SELECT cnv_nome, cnv_oss_fatura, cnv_caixa_fatura FROM cnv WHERE cnv_cod = ?", {cnv}, row);
    t.execute("UPDATE fat SET fat_stat = 'X', fat_val = 0, fat_sld = 0, fat_usr_login = ?, fat_dthr_proc = ? WHERE "
              "fat_serie = ? AND fat_num = ? AND fat_stat = ?",
              {login, now, one, one, rt::Value::string("A")});
    db::Cursor items = t.declare_cursor(
        "SELECT smm.smm_osm_serie, smm.smm_osm, smm.smm_num, smm.smm_vlr, osm.osm_dthr, smm.smm_med, smm.smm_"
        "aux, smm.smm_tpcod, smm.smm_cod, smm.smm_str, osm.osm_str, smm.smm_pacote, smm.smm_tipo_fatura, osm."
        "osm_pac, smm.smm_hsp_num, smm.smm_cth_num, smm.smm_ajuste_vlr, smm.smm_pai_smk_tipo, smm.smm_pai_smk"
        "_cod, osm.osm_mreq, osm.osm_atend, osm.osm_hsp_num, osm.osm_lta_cod, pac.pac_lta_cod, osm.osm_pln_co"
        "d, pac.pac_cnv, pac.pac_pln_cod, pac.pac_cnv2, pac.pac_pln2_cod, osm.osm_cnv, osm.osm_status, smm.sm"
        "m_osm_serie * 100000000 + smm.smm_osm AS conta FROM smm JOIN osm ON osm.osm_serie = smm.smm_osm_seri"
        "e AND osm.osm_num = smm.smm_osm LEFT JOIN pac ON pac.pac_reg = osm.osm_pac LEFT JOIN smk ON smk.smk_"
        "tipo = smm.smm_tpcod AND smk.smk_cod = smm.smm_cod LEFT JOIN ctf ON ctf.ctf_cod = smk.smk_ctf LEFT J"
        "OIN str str_a ON str_a.str_cod = osm.osm_str LEFT JOIN str str_b ON str_b.str_cod = smm.smm_str  WHE"
        "RE ((smm.smm_med IS NULL OR NOT EXISTS (SELECT 1 FROM orpag WHERE orpag.orpag_cnv_cod = osm.osm_cnv "
        "AND (orpag.orpag_psv_cod_exe = smm.smm_med OR (orpag.orpag_psv_cod_exe = 0 AND NOT EXISTS (SELECT 1 "
        "FROM orpag o2 WHERE o2.orpag_cnv_cod = osm.osm_cnv AND (o2.orpag_str_solic = osm.osm_str OR o2.orpag"
        "_str_solic_ind_all = 'S') AND o2.orpag_psv_cod_exe = smm.smm_med))) AND (orpag.orpag_emp_cod_tipo_fa"
        "tura = smm.smm_tipo_fatura OR orpag.orpag_emp_cod_tipo_fatura = 'T') AND (orpag.orpag_str_solic = os"
        "m.osm_str OR orpag.orpag_str_solic_ind_all = 'S') AND orpag.orpag_ind_contrato_pf = 'S')) AND smm.sm"
        "m_vlr <> 0) AND ( osm.osm_cnv = ? AND osm.osm_dthr >= ? AND osm.osm_dthr < ? AND smm.smm_tpcod LIKE "
        "? AND osm.osm_str LIKE ? AND smm.smm_str LIKE ? AND smm.smm_cth_num IS NULL AND (osm.osm_atend IS NU"
        "LL OR osm.osm_atend <> 'TAM') AND smm.smm_fat_serie IS NULL AND (smm.smm_sfat IS NULL OR smm.smm_sfa"
        "t = 'A') AND (smm.smm_exec IS NULL OR smm.smm_exec <> 'C'))");
    t.open(items, {cnv, from, to, any, any, any});
    while (t.fetch(items, item)) {
      const rt::Value when = item[4];
      t.select_into("SELECT ini_valor FROM ini WHERE ini_ing_cod = ? AND ini_cod = ?",
                    {rt::Value::string("FATURE"), rt::Value::string("C_USA_RHON")}, row);
      t.select_into("SELECT psv_vinc, psv_emp_cod, psv_gmr_cod FROM psv WHERE psv_cod = ?", {item[5]}, row);
      t.select_into("SELECT smk_ctf FROM smk WHERE smk_tipo = ? AND smk_cod = ?", {item[7], item[8]}, row);
      const rt::Value ctf = row[0];
      t.select_into("SELECT ctf_ctf_cod, ctf_categ FROM ctf WHERE ctf_cod = ?", {ctf}, row);
      t.select_into("SELECT str_str_cod FROM str WHERE str_cod = ?", {item[9]}, row);
      t.select_into("SELECT str_str_cod FROM str WHERE str_cod = ?", {item[10]}, row);
      t.select_into("SELECT cal.cal_desc, cal.cal_dthr1, cal.cal_dthr2 FROM cal, str WHERE str.str_cod = ? AND "
                    "cal.cal_dthr1 <= ? AND cal.cal_dthr2 >= ? AND (cal.cal_str_cod = '999' OR cal.cal_str_cod = "
                    "str.str_cod OR cal.cal_str_cod = str.str_str_cod)",
                    {item[10], when, when}, row);
      db::Cursor rules = t.declare_cursor(
          "SELECT hon_seq, hon_psv_vinc, hon_cnv_cod, hon_gmr_cod, hon_emp_cod, hon_med, hon_aux, hon_ctf_categ"
          ", hon_ctf, hon_smk_cod, hon_str, hon_str_solic, hon_ih_origem, hon_psv_solic, hon_dia, hon_hor_ini, "
          "hon_hor_fim, hon_dce_id, hon_dthr_ini, hon_pc2, hon_vl2, hon_cc2 FROM hon WHERE (hon_med IS NULL OR "
          "hon_med = 0 OR hon_med = ?) AND (hon_aux IS NULL OR hon_aux = 0 OR hon_aux = ?) AND (hon_ctf IS NULL"
          " OR hon_ctf = '9999' OR hon_ctf = ? OR hon_ctf = ?) AND (hon_str IS NULL OR hon_str = '999' OR hon_s"
          "tr = ? OR hon_str = ?) AND (hon_str_solic IS NULL OR hon_str_solic = '999' OR hon_str_solic = ? OR h"
          "on_str_solic = ?) AND (hon_psv_vinc IS NULL OR hon_psv_vinc = '%' OR hon_psv_vinc = ?) AND (hon_cnv_"
          "cod IS NULL OR hon_cnv_cod = '999' OR hon_cnv_cod = ?) AND (hon_smk_tipo IS NULL OR hon_smk_tipo = ?"
          ") AND (hon_dthr_ini IS NULL OR hon_dthr_ini <= ?) AND (hon_dthr_fim IS NULL OR hon_dthr_fim >= ?) AN"
          "D (hon_ctf_categ IS NULL OR hon_ctf_categ = '0' OR hon_ctf_categ = ?) AND (hon_emp_cod IS NULL OR ho"
          "n_emp_cod = 0 OR hon_emp_cod = ?) AND (hon_gmr_cod IS NULL OR hon_gmr_cod = 0 OR hon_gmr_cod = ?) AN"
          "D (hon_ih_origem IS NULL OR hon_ih_origem = '%' OR hon_ih_origem = ?) AND (hon_psv_solic IS NULL OR "
          "hon_psv_solic = 0 OR hon_psv_solic = ?) AND (hon_dia IS NULL OR hon_dia IN (?, ?, ?, ?)) AND (hon_sm"
          "k_cod IS NULL OR hon_smk_cod = ?)");
      t.open(rules, {item[5], rt::Value::long_(0), ctf, empty, item[9], empty, item[10], empty, empty, cnv, item[7],
                     when, when, empty, rt::Value::long_(0), rt::Value::long_(0), rt::Value::string("A"), item[19],
                     rt::Value::string("4"), rt::Value::string("DU"), rt::Value::string("QD"), rt::Value::string("?"),
                     item[8]});
      std::int64_t seq = 0;
      while (t.fetch(rules, hon)) seq = hon[0].to_int64();
      t.close(rules);
      t.execute("UPDATE osm SET osm_atend = ?, osm_hsp_num = NULL WHERE osm_serie = ? AND osm_num = ?",
                {rt::Value::string("ASS"), item[0], item[1]});
      const std::string dthr = when.to_string();
      t.execute("UPDATE smm SET smm_fat_serie = ?, smm_fat_num = ?, smm_sfat = 'F', smm_hon_seq = ?, smm_yymm = ?, "
                "smm_hsp_num = ?, smm_cnv_cod = ? WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_num = ? AND "
                "(smm_fat_serie IS NULL OR (smm_fat_serie = ? AND smm_fat_num = ?)) AND (smm_exec IS NULL OR "
                "smm_exec <> 'C')",
                {one, one, rt::Value::long_(seq), rt::Value::string(dthr.substr(0, 4) + dthr.substr(5, 2)),
                 rt::Value::null(rt::Kind::Long), cnv, item[0], item[1], item[2], one, one});
    }
    t.close(items);
    t.select_into("SELECT COUNT(*) FROM smm WHERE smm_hon_seq IS NULL AND smm_fat_serie = ? AND smm_fat_num = ? AND "
                  "(smm_pacote IS NULL OR smm_pacote <> 'P')",
                  {one, one}, row);
    t.select_into("SELECT SUM(smm_vlr), SUM(smm_ajuste_vlr) FROM smm WHERE smm_fat_serie = ? AND smm_fat_num = ? AND "
                  "(smm_pacote IS NULL OR smm_pacote <> 'P')",
                  {one, one}, row);
    t.execute("UPDATE fat SET fat_stat = ?, fat_val = ?, fat_sld = ?, fat_usr_login = ?, fat_dthr_proc = ? WHERE "
              "fat_serie = ? AND fat_num = ? AND fat_stat = 'X'",
              {rt::Value::string("P"), row[0], row[0], login, now, one, one});
    t.release_savepoint("sp_fature_pre");
    t.rollback();
  }
}

// The same SQL by hand: the note and the movement, the claim, the note's entries grouped, per
// entry the proportional debit and credit through the ledger's statements, the bank, the items'
// SELECT with what earlier movements recorded, one record per item, the consistency sum, the
// receivable and the release.
void movimentar_nf_by_hand(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  const rt::Value now = rt::Value::datetime(*rt::DateTime::parse("2024-07-02 10:00:00"));
  const rt::Value day = rt::Value::datetime(*rt::DateTime::parse("2024-06-11 00:00:00"));
  const rt::Value ns = rt::Value::string("NS"), a = rt::Value::string("A"), one = rt::Value::long_(1);
  const rt::Value serie = rt::Value::long_(124), login = rt::Value::string("bench");
  db::Row row, entry, item;
  struct Entry {
    rt::Value ccr, cfo, mmyy, cnv;
    rt::Decimal credit;
  };
  std::vector<Entry> entries;
  for (auto _ : state) {
    t.savepoint("sp_fature_mov");
    t.select_into("SELECT nfs_status, nfs_dt_emis, nfs_ind_tipo_fatura, nfs_nfl_num, nfs_emp_codigo, nfs_ns_tipo, "
                  "nfs_ns_serie, nfs_ns_numero, nfs_str_cod, nfs_emp_cod FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? "
                  "AND nfs_numero = ?",
                  {ns, a, one}, row);
    t.select_into("SELECT mns_tipo, mns_ccr_cod, mns_vlr, mns_dt, mns_mns_serie, mns_mns_num, mns_nfl_num, "
                  "mns_ind_liberado, mns_ind_imposto_abater, mns_vlr_complemento, mns_ind_guia_sus, mns_vlr_glosa FROM "
                  "mns WHERE mns_serie = ? AND mns_num = ? AND mns_nfs_tipo = ? AND mns_nfs_serie = ? AND "
                  "mns_nfs_numero = ?",
                  {serie, one, ns, a, one}, row);
    const rt::Decimal value = row[2].to_decimal();
    t.execute("UPDATE mns SET mns_ind_liberado = 'P', mns_dt_proc = ? WHERE mns_serie = ? AND mns_num = ? AND "
              "mns_ind_liberado = ?",
              {now, serie, one, rt::Value::string("N")});
    t.select_into("SELECT mcc_ccr, mcc_mmyy, mcc_obs, mcc_cnv FROM mcc WHERE mcc_nfs_tipo = ? AND mcc_nfs_serie = ? "
                  "AND mcc_nfs_num = ? AND mcc_deb > 0 AND mcc_mns_num IS NULL",
                  {ns, a, one}, row);
    const rt::Value receivable = row[0];
    entries.clear();
    rt::Decimal open;
    db::Cursor grouped = t.declare_cursor(
        "SELECT mcc_ccr, mcc_cfo_cod, mcc_mmyy, mcc_cnv, mcc_str_cod, mcc_gcc_cod_ger, SUM(COALESCE(mcc_cre, 0)), "
        "SUM(COALESCE(mcc_deb, 0)) FROM mcc WHERE mcc_nfs_tipo = ? AND mcc_nfs_serie = ? AND mcc_nfs_num = ? AND "
        "mcc_tipo = 'F' AND mcc_ccr <> ? GROUP BY mcc_ccr, mcc_cfo_cod, mcc_mmyy, mcc_cnv, mcc_str_cod, "
        "mcc_gcc_cod_ger HAVING SUM(COALESCE(mcc_cre, 0)) <> 0 ORDER BY mcc_ccr, mcc_cfo_cod, mcc_mmyy, mcc_cnv, "
        "mcc_str_cod, mcc_gcc_cod_ger");
    t.open(grouped, {ns, a, one, receivable});
    while (t.fetch(grouped, entry)) {
      const rt::Decimal credit = entry[6].to_decimal() - entry[7].to_decimal();
      open += credit;
      entries.push_back({entry[0], entry[1], entry[2], entry[3], credit});
    }
    t.close(grouped);
    const rt::Decimal share = value / open;
    int seq = 0;
    auto post = [&](const rt::Value& cc, const char* type, const rt::Decimal& deb, const rt::Decimal& cre,
                    const rt::Value& cls, const rt::Value& mmyy, const rt::Value& cnv) {
      t.savepoint("sp_mcc_insere");
      t.select_into("SELECT ccr_tipo FROM ccr WHERE ccr_cod = ?", {cc}, row);
      t.select_into("SELECT nfs_dt_emis FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
                    {ns, a, one}, row);
      t.execute("INSERT INTO mcc (mcc_ccr, mcc_lote, mcc_seq, mcc_serie, mcc_doc, mcc_dt, mcc_dt_proc, mcc_mmyy, "
                "mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_obs, mcc_str_cod, mcc_usr_login, mcc_cnv, "
                "mcc_cfo_estorno, mcc_fne_cod, mcc_nominal_a, mcc_gcc_cod, mcc_seq_contrap, mcc_proced, "
                "mcc_gcc_cod_ger, mcc_dt_emissao, mcc_concilia, mcc_gr_ses_id, mcc_nfs_tipo, mcc_nfs_serie, "
                "mcc_nfs_num, mcc_mns_serie, mcc_mns_num, mcc_mov, mcc_hon_seq) VALUES (?, 900, ?, 124, '1', ?, ?, ?, "
                "?, ?, ?, ?, 'Convenio A', NULL, 'bench', ?, NULL, NULL, NULL, 'G1', NULL, NULL, NULL, ?, 'N', NULL, "
                "'NS', 'A', 1, 124, 1, 'RN', NULL)",
                {cc, rt::Value::long_(++seq), day, now, mmyy, rt::Value::string(type), rt::Value::decimal(deb),
                 rt::Value::decimal(cre), cls, cnv, now});
      t.select_into("SELECT ccr_dini FROM ccr WHERE ccr_cod = ?", {cc}, row);
      t.execute("UPDATE ccr SET ccr_sld = ROUND(COALESCE(ccr_sld, 0) + ? * (CASE WHEN ccr_nat = 'D' THEN -1 ELSE 1 "
                "END), 2) WHERE ccr_cod = ? AND (ccr_dini IS NULL OR ccr_dini <= ?)",
                {rt::Value::decimal(cre - deb), cc, day});
      if (*type == 'R')
        t.execute("UPDATE ccr SET ccr_rec = ROUND(COALESCE(ccr_rec, 0) + ? * (CASE WHEN ccr_nat = 'D' THEN -1 ELSE 1 "
                  "END), 2) WHERE ccr_cod = ? AND (ccr_dini IS NULL OR ccr_dini <= ?)",
                  {rt::Value::decimal(cre - deb), cc, day});
      t.release_savepoint("sp_mcc_insere");
    };
    rt::Decimal bank;
    for (const Entry& e : entries) {
      const rt::Decimal amount = (e.credit * share).round(2);
      post(e.ccr, "F", amount, rt::Decimal(), e.cfo, e.mmyy, e.cnv);
      post(e.ccr, "R", rt::Decimal(), amount, e.cfo, e.mmyy, e.cnv);
      bank += amount;
    }
    const rt::Value crec = rt::Value::string("CREC"), june = rt::Value::string("202406");
    post(rt::Value::string("BANCO"), "R", bank, rt::Decimal(), crec, june, rt::Value::string("001"));
    db::Cursor items = t.declare_cursor(
        "SELECT smm.smm_osm_serie, smm.smm_osm, smm.smm_num, smm.smm_vlr, smm.smm_ajuste_vlr, smm.smm_rdi_mte_seq, "
        "(SELECT SUM(e.ext_valor_glosa) FROM ext e JOIN mns m ON m.mns_serie = e.ext_mns_serie AND m.mns_num = "
        "e.ext_mns_num WHERE e.ext_osm_serie = smm.smm_osm_serie AND e.ext_osm_num = smm.smm_osm AND e.ext_smm_num = "
        "smm.smm_num AND m.mns_nfs_tipo = ? AND m.mns_nfs_serie = ? AND m.mns_nfs_numero = ?), (SELECT "
        "SUM(e.ext_valor_receb) FROM ext e JOIN mns m ON m.mns_serie = e.ext_mns_serie AND m.mns_num = e.ext_mns_num "
        "WHERE e.ext_osm_serie = smm.smm_osm_serie AND e.ext_osm_num = smm.smm_osm AND e.ext_smm_num = smm.smm_num "
        "AND m.mns_nfs_tipo = ? AND m.mns_nfs_serie = ? AND m.mns_nfs_numero = ?), smm.smm_med FROM smm JOIN fat ON "
        "fat.fat_serie = smm.smm_fat_serie AND fat.fat_num = smm.smm_fat_num WHERE fat.fat_nfs_tipo = ? AND "
        "fat.fat_nfs_serie = ? AND fat.fat_nfs_numero = ? ORDER BY smm.smm_osm_serie, smm.smm_osm, smm.smm_num");
    t.open(items, {ns, a, one, ns, a, one, ns, a, one});
    const rt::Value zero = rt::Value::decimal(rt::Decimal());
    while (t.fetch(items, item)) {
      const rt::Decimal moved = (item[6].is_null() ? rt::Decimal() : item[6].to_decimal()) +
                                (item[7].is_null() ? rt::Decimal() : item[7].to_decimal());
      const rt::Decimal received = ((item[3].to_decimal() - moved) * share).round(10);
      t.execute("INSERT INTO ext (ext_osm_serie, ext_osm_num, ext_smm_num, ext_mns_serie, ext_mns_num, ext_dt_mov, "
                "ext_valor_glosa, ext_valor_receb, ext_psv_cod, ext_mog_cod, ext_valor_imposto, "
                "ext_valor_complemento, ext_valor_imp_sem_abater) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {item[0], item[1], item[2], serie, one, day, zero, rt::Value::decimal(received), item[8],
                 rt::Value::null(rt::Kind::Long), zero, zero, zero});
    }
    t.close(items);
    t.select_into("SELECT SUM(COALESCE(ext_valor_glosa, 0) + COALESCE(ext_valor_receb, 0)) FROM ext WHERE "
                  "ext_mns_serie = ? AND ext_mns_num = ?",
                  {serie, one}, row);
    benchmark::DoNotOptimize(row);
    post(receivable, "F", rt::Decimal(), value, crec, june, rt::Value::string("001"));
    t.execute("UPDATE mns SET mns_ind_liberado = 'S', mns_lote = ?, mns_usr_login = ?, mns_dt_proc = ? WHERE "
              "mns_serie = ? AND mns_num = ? AND mns_ind_liberado = 'P'",
              {rt::Value::long_(900), login, now, serie, one});
    t.release_savepoint("sp_fature_mov");
    t.rollback();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("movements/processar_pre_fatura", processar_pre_fatura)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("movements/processar_pre_fatura_by_hand", processar_pre_fatura_by_hand)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("movements/movimentar_nf", movimentar_nf)->Unit(benchmark::kMillisecond)->Repetitions(3);
  benchmark::RegisterBenchmark("movements/movimentar_nf_by_hand", movimentar_nf_by_hand)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d items in orders of %d, %d providers per run\n", item_total, items_per_order, provider_total);
  reporter.print_ratio("movements/processar_pre_fatura", "movements/processar_pre_fatura_by_hand", 1.5);
  reporter.print_ratio("movements/movimentar_nf", "movements/movimentar_nf_by_hand", 1.5);
  benchmark::Shutdown();
  return 0;
}
