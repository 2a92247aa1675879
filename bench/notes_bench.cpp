// Processing one billing note of 10,000 items (uof_processar_nf: the items' source, the split of
// each item by its fee rule, the slots' accounts, the grouping, one posting per group with its
// account total, the rounding line, the receivable, the balance check and the flags) against the
// same SQL run by hand on the same SQLite file: the item SELECT, each fee rule once, the slots'
// accounts per item, grouping in a map, and the ledger's statements per group. Each run ends with
// a ROLLBACK on both sides, so the note is open again. The ratio of the median times is printed at
// the end. Not a test of correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "base/session_drive.h"
#include "bench/ratio_reporter.h"
#include "bench/sqlite_session.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "datawindow/nv_datastore.h"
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
constexpr int provider_total = 20;

struct Fixture : quorin::bench::SqliteSession<quorin::uof_conta_corrente, quorin::u_nv_fature, quorin::nv_datastore, quorin::u_ds_print> {

  Fixture() {
    db::Transaction& t = db::sqlca(*session);
    const rt::Value start = rt::Value::datetime(*rt::DateTime::parse("2024-01-01 00:00:00"));
    auto account = [&](const std::string& cod, int tipo, const char* tcc) {
      t.execute("INSERT INTO ccr (ccr_cod, ccr_tit, ccr_tipo, ccr_tcc_cod, ccr_nat, ccr_dini, ccr_sini, ccr_sld) "
                "VALUES (?, 'Conta', ?, ?, 'C', ?, 0, 0)",
                {rt::Value::string(cod), rt::Value::long_(tipo),
                 tcc ? rt::Value::long_(5) : rt::Value::null(rt::Kind::Long), start});
    };
    t.execute("INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (5, 'B')");
    account("REC", 8, "B");
    account("RAD", 0, nullptr);
    account("ARRED", 0, nullptr);
    t.execute("INSERT INTO cfg (cfg_matriz, cfg_cc_arred) VALUES ('M', 'ARRED')");
    t.execute("INSERT INTO str (str_cod, str_nome, str_cc) VALUES ('RAD', 'Radiologia', 'RAD')");
    for (int p = 0; p < provider_total; ++p) {
      account("MED" + std::to_string(p), 0, nullptr);
      t.execute("INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (?, 'Dr.', ?)",
                {rt::Value::long_(100 + p), rt::Value::string("MED" + std::to_string(p))});
    }
    t.execute("INSERT INTO hon (hon_seq, hon_cc1, hon_pc1, hon_cc3, hon_pc3, hon_gmr_cod, hon_emp_cod, hon_psv_solic, "
              "hon_ctf_categ, hon_ih_origem) VALUES (1, '99999', 60, '99999', 40, 0, 0, 0, '0', 'A')");
    t.execute("INSERT INTO osm (osm_serie, osm_num, osm_cnv, osm_str, osm_mreq) VALUES (1, 1, '001', 'PS', 100)");
    t.execute("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_dt_emis, nfs_valor, nfs_status, nfs_str_cod) "
              "VALUES ('NS', 'A', 1, '2024-06-10 00:00:00', ?, 'A', 'ADM')",
              {rt::Value::decimal(rt::Decimal::from_parts(item_total * 1234LL, 2))});
    t.execute("INSERT INTO fat (fat_serie, fat_num, fat_stat, fat_nfs_tipo, fat_nfs_serie, fat_nfs_numero, fat_val, "
              "fat_cnv) VALUES (1, 1, 'P', 'NS', 'A', 1, ?, '001')",
              {rt::Value::decimal(rt::Decimal::from_parts(item_total * 1234LL, 2))});
    for (int i = 1; i <= item_total; ++i)
      t.execute("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_str, smm_vlr, smm_qt, smm_yymm, "
                "smm_hon_seq, smm_fat_serie, smm_fat_num) VALUES (1, 1, ?, ?, 'RAD', 12.34, 1, '202406', 1, 1, 1)",
                {rt::Value::long_(i), rt::Value::long_(100 + i % provider_total)});
    t.commit();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void processar_nf(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  auto fature = f.session->create_as<u_nv_fature>("u_nv_fature");
  fature->uof_proc_remoto(std::string("bench"));
  for (auto _ : state) {
    const std::string text = fature->uof_processar_nf(std::string("NS"), std::string("A"), 1);
    if (!text.empty()) {
      state.SkipWithError(text.c_str());
      break;
    }
    t.rollback();
  }
}

// The same SQL by hand: the reads of the note, the claim and the event, the items' SELECT, each
// fee rule once per run (as the processing reads them), per item the two slots' accounts, the
// grouping in a map, per group the ledger's statements (savepoint, account type, INSERT, initial
// date, total, release), the receivable, the balance check and the flags.
void processar_nf_by_hand(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  const rt::Value now = rt::Value::datetime(*rt::DateTime::parse("2024-06-12 10:00:00"));
  const rt::Value ns = rt::Value::string("NS"), a = rt::Value::string("A"), one = rt::Value::long_(1);
  db::Row row;
  using Key = std::tuple<std::string, std::string>;
  for (auto _ : state) {
    t.savepoint("sp_fature_nf");
    t.select_into("SELECT COUNT(*), SUM(fat_val) FROM fat WHERE fat_nfs_tipo = ? AND fat_nfs_serie = ? AND "
                  "fat_nfs_numero = ?",
                  {ns, a, one}, row);
    t.select_into("SELECT nfs_valor, nfs_status, nfs_dt_emis FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND "
                  "nfs_numero = ?",
                  {ns, a, one}, row);
    const rt::Decimal net = row[0].to_decimal();
    t.execute("UPDATE nfs SET nfs_status = 'S' WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ? AND "
              "nfs_status = 'A'",
              {ns, a, one});
    t.execute("INSERT INTO evt (evt_dthr, evt_usr_login, evt_processo, evt_registro) VALUES (?, 'bench', 'P', 'x')",
              {now});
    std::map<Key, rt::Decimal> groups;
    std::map<std::int64_t, db::Row> rules;
    db::Cursor items = t.declare_cursor(
        "SELECT smm.smm_vlr, smm.smm_qt, fat.fat_cnv, smm.smm_str, smm.smm_yymm, smm.smm_hon_seq, smm.smm_med FROM "
        "fat JOIN smm ON smm.smm_fat_serie = fat.fat_serie AND smm.smm_fat_num = fat.fat_num JOIN osm ON "
        "osm.osm_serie = smm.smm_osm_serie AND osm.osm_num = smm.smm_osm LEFT JOIN smk ON smk.smk_tipo = "
        "smm.smm_tpcod AND smk.smk_cod = smm.smm_cod LEFT JOIN ctf ON ctf.ctf_cod = smk.smk_ctf WHERE "
        "fat.fat_serie = ? AND fat.fat_num = ? ORDER BY smm.smm_osm_serie, smm.smm_osm, smm.smm_num");
    t.open(items, {one, one});
    db::Row item, rule, acc;
    rt::Decimal total;
    const rt::Decimal hundred(100);
    while (t.fetch(items, item)) {
      const rt::Decimal v = item[0].to_decimal();
      total += v;
      const std::int64_t hon = item[5].to_int64();
      auto known = rules.find(hon);
      if (known == rules.end()) {
        t.select_into("SELECT hon_ind_rat, hon_pc1, hon_pc3 FROM hon WHERE hon_seq = ?", {item[5]}, rule);
        known = rules.emplace(hon, rule).first;
      }
      rule = known->second;
      const rt::Decimal s1 = (v * rule[1].to_decimal() / hundred).round(2);
      const rt::Decimal s3 = (v * rule[2].to_decimal() / hundred).round(2);
      t.select_into("SELECT psv_cc, psv_apel, psv_cod FROM psv WHERE psv_cod = ?", {item[6]}, acc);
      groups[Key{acc[0].to_string(), "1"}] += s1;
      t.select_into("SELECT str_cc, str_nome FROM str WHERE str_cod = ?", {item[3]}, acc);
      groups[Key{acc[0].to_string(), "3"}] += s3;
    }
    t.close(items);
    int seq = 0;
    auto post = [&](const std::string& account, const rt::Decimal& deb, const rt::Decimal& cre) {
      const rt::Value cc = rt::Value::string(account);
      t.savepoint("sp_mcc_insere");
      t.select_into("SELECT ccr_tipo FROM ccr WHERE ccr_cod = ?", {cc}, row);
      t.execute("INSERT INTO mcc (mcc_ccr, mcc_lote, mcc_seq, mcc_serie, mcc_doc, mcc_dt, mcc_dt_proc, mcc_mmyy, "
                "mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_usr_login, mcc_dt_emissao, mcc_concilia, mcc_nfs_tipo, "
                "mcc_nfs_serie, mcc_nfs_num) VALUES (?, 900, ?, 124, '1', ?, ?, '202406', 'F', ?, ?, '99999', "
                "'bench', ?, 'N', 'NS', 'A', 1)",
                {cc, rt::Value::long_(++seq), now, now, rt::Value::decimal(deb), rt::Value::decimal(cre), now});
      t.select_into("SELECT ccr_dini FROM ccr WHERE ccr_cod = ?", {cc}, row);
      t.execute("UPDATE ccr SET ccr_sld = ROUND(COALESCE(ccr_sld, 0) + ? * (CASE WHEN ccr_nat = 'D' THEN -1 ELSE 1 "
                "END), 2) WHERE ccr_cod = ? AND (ccr_dini IS NULL OR ccr_dini <= ?)",
                {rt::Value::decimal(cre - deb), cc, now});
      t.release_savepoint("sp_mcc_insere");
    };
    for (const auto& [k, v] : groups) post(std::get<0>(k), rt::Decimal(), v);
    t.select_into("SELECT ccr_cod, ccr_cfo_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE tcc_tipo = 'B' AND "
                  "ccr_tipo = 8",
                  {}, row);
    post("REC", net, rt::Decimal());
    t.select_into("SELECT SUM(mcc_cre) FROM mcc WHERE mcc_nfs_tipo = ? AND mcc_nfs_serie = ? AND mcc_nfs_num = ? AND "
                  "mcc_tipo = 'F'",
                  {ns, a, one}, row);
    benchmark::DoNotOptimize(total);
    t.execute("UPDATE fat SET fat_ind_nfs_proc = 'S' WHERE fat_nfs_tipo = ? AND fat_nfs_serie = ? AND "
              "fat_nfs_numero = ?",
              {ns, a, one});
    t.execute("UPDATE nfs SET nfs_status = 'P' WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?", {ns, a, one});
    t.release_savepoint("sp_fature_nf");
    t.rollback();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("notes/processar_nf", processar_nf)->Unit(benchmark::kMillisecond)->Repetitions(3);
  benchmark::RegisterBenchmark("notes/processar_nf_by_hand", processar_nf_by_hand)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d items of %d providers on one note per run\n", item_total, provider_total);
  reporter.print_ratio("notes/processar_nf", "notes/processar_nf_by_hand", 1.5);
  benchmark::Shutdown();
  return 0;
}
