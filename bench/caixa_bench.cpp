// Linking the 10,000 billed items of one payment (uof_processar_smm: the payment, its claim, the
// item keys through a DataStore, each item with its order, the fee rule and origin from the
// billing object, the ratio spread with the rest on the last item, the item and order updates,
// the totals, the discount check and the final status) against the same statements run by hand
// on the same SQLite file: the payment, the claim, the keys' SELECT, per item its read, its fee
// rule, its update and its order's, the totals and the status. Each run ends with a ROLLBACK on
// both sides, so the items are open again. The ratio of the median times is printed at the end.
// Not a test of correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/session_drive.h"
#include "bench/ratio_reporter.h"
#include "bench/sqlite_session.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/library.h"
#include "schema/schema.h"

namespace {

namespace rt = platform::rt;
namespace db = platform::db;
using quorin::u_nv_caixa;
using quorin::u_nv_fature;

constexpr int item_total = 10000;
constexpr int provider_total = 20;

struct Fixture : quorin::bench::SqliteSession<u_nv_caixa, u_nv_fature, quorin::nv_datastore, quorin::u_ds_print> {

  Fixture() {
    db::Transaction& t = db::sqlca(*session);
    t.execute("INSERT INTO cfg (cfg_matriz, cfg_cid) VALUES ('M', '4300')");
    for (int p = 0; p < provider_total; ++p)
      t.execute("INSERT INTO psv (psv_cod, psv_vinc, psv_emp_cod, psv_gmr_cod) VALUES (?, 'C', 0, 0)",
                {rt::Value::long_(100 + p)});
    t.execute("INSERT INTO hon (hon_seq, hon_pc1, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, "
              "hon_ih_origem) VALUES (1, 100, 0, 0, 0, '0', 'A')");
    t.execute("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_str, osm_cnv, osm_dthr, osm_mreq) VALUES (1, 1, 1, "
              "'REC', '001', '2024-05-20 08:00:00', 100)");
    for (int i = 1; i <= item_total; ++i)
      t.execute("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_tpcod, smm_cod, smm_str, smm_vlr, "
                "smm_qt, smm_sfat, smm_exec, smm_pac_reg) VALUES (1, 1, ?, ?, 'P', 'RX1', 'LAB', 12.34, 1, 'A', 'R', 1)",
                {rt::Value::long_(i), rt::Value::long_(100 + i % provider_total)});
    // Value of the items, a discount of 100.00 spread by the ratio.
    t.execute("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg, mte_osm_serie, mte_osm, "
              "mte_valor, mte_desconto, mte_juros, mte_desconto_ident, mte_ind_copartic, mte_estorno, "
              "mte_tipo_desconto, mte_dthr, mte_usr_login) VALUES (124, 1, 'A', 'A', 1, 1, 1, ?, 100, 0, 'N', 'N', "
              "'N', 'N', '2024-06-12 10:00:00', 'bench')",
              {rt::Value::decimal(rt::Decimal::from_parts(item_total * 1234LL, 2))});
    t.commit();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void processar_smm(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  auto caixa = f.session->create_as<u_nv_caixa>("u_nv_caixa");
  for (auto _ : state) {
    const std::string text = caixa->uof_processar_smm(124, 1);
    if (!text.empty()) {
      state.SkipWithError(text.c_str());
      break;
    }
    t.rollback();
  }
}

// The same statements by hand: the payment, its claim, the keys, per item its read with the
// order, its fee rule (each distinct rule asked once, as a hand-written loop keeps it), the
// item's and the order's updates, then the totals and the status.
void processar_smm_by_hand(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  auto fature = f.session->create_as<u_nv_fature>("u_nv_fature");
  fature->uof_proc_remoto(std::string("bench"));
  const db::Params key{rt::Value::long_(124), rt::Value::long_(1)};
  const rt::Value now = rt::Value::datetime(*rt::DateTime::parse("2024-06-12 10:00:00"));
  db::Row row;
  using RuleKey = std::tuple<std::int64_t, std::string, std::string, std::string>;
  for (auto _ : state) {
    t.savepoint("sp_caixa_smm");
    t.select_into("SELECT mte_tipo, mte_pac_reg, mte_hsp_num, mte_cth_num, mte_valor, mte_desconto, mte_juros, "
                  "mte_desconto_ident, mte_perc_desc_ih, mte_desconto_categ, mte_dthr, mte_estorno, "
                  "mte_tipo_desconto, mte_usr_login, mte_status FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                  key, row);
    const rt::Decimal valor = row[4].to_decimal();
    const rt::Decimal alvo = row[6].to_decimal() - row[5].to_decimal();
    const rt::Decimal ratio = alvo / valor;
    t.execute("UPDATE mte SET mte_status = 'X' WHERE mte_serie = ? AND mte_seq = ? AND mte_status = 'A'", key);
    db::Cursor keys = t.declare_cursor(
        "SELECT smm.smm_osm_serie, smm.smm_osm, smm.smm_num FROM smm WHERE (smm.smm_exec IS NULL OR smm.smm_exec <> "
        "'C') AND smm.smm_vlr <> 0 AND smm.smm_sfat = 'A' AND (smm.smm_tipo_fatura = 'E' OR smm.smm_tipo_fatura IS "
        "NULL) AND smm.smm_osm_serie = 1 AND smm.smm_osm = 1");
    t.open(keys);
    std::vector<db::Row> list;
    while (t.fetch(keys, row)) list.push_back(row);
    t.close(keys);
    struct Item {
      db::Params key;
      rt::Decimal vlr, ajuste;
      std::int32_t hon = 0;
    };
    std::vector<Item> items;
    items.reserve(list.size());
    std::map<RuleKey, std::int32_t> rules;
    rt::Decimal total, given;
    for (const db::Row& k : list) {
      Item it;
      it.key = {k[0], k[1], k[2]};
      t.select_into("SELECT smm_vlr, smm_med, smm_aux, smm_str, smm_pacote, smm_tpcod, smm_cod, smm_ajuste_vlr, "
                    "smm_sfat, smm_pac_reg, smm_hsp_num, osm_str, osm_dthr, osm_mreq, osm_hsp_num, osm_lib_pag, "
                    "osm_lib_pag_dthr FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm "
                    "WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_num = ?",
                    it.key, row);
      it.vlr = row[0].to_decimal();
      const RuleKey rk{row[1].to_int64(), row[3].to_string(), row[5].to_string(), row[6].to_string()};
      auto known = rules.find(rk);
      if (known == rules.end())
        known = rules
                    .emplace(rk, fature->uof_define_hon_seq(quorin::ledger::opt_long(row[1]), std::nullopt,
                                                            row[5].to_string(), row[6].to_string(), row[3].to_string(),
                                                            row[11].to_string(), std::string("001"),
                                                            quorin::ledger::opt_dt(row[12]), std::string("A"),
                                                            quorin::ledger::opt_long(row[13])))
                    .first;
      it.hon = known->second;
      it.ajuste = (it.vlr * ratio).round(2);
      total += it.vlr;
      given += it.ajuste;
      items.push_back(std::move(it));
    }
    if (!items.empty()) items.back().ajuste += (total * ratio).round(2) - given;
    const rt::Value f = rt::Value::string("F"), yymm = rt::Value::string("202405"), zero = rt::Value::decimal({});
    for (const Item& it : items) {
      t.execute("UPDATE smm SET smm_sfat = ?, smm_mte_serie = ?, smm_mte_seq = ?, smm_hon_seq = ?, smm_yymm = ?, "
                "smm_ajuste_vlr = ?, smm_ajuste_estorno = ?, smm_vlr_estorno = ? WHERE smm_osm_serie = ? AND "
                "smm_osm = ? AND smm_num = ? AND (smm_mte_serie IS NULL OR (smm_mte_serie = ? AND smm_mte_seq = ?)) "
                "AND (smm_exec IS NULL OR smm_exec <> 'C')",
                {f, key[0], key[1], rt::Value::long_(it.hon), yymm, rt::Value::decimal(it.ajuste), zero, zero,
                 it.key[0], it.key[1], it.key[2], key[0], key[1]});
      t.execute("UPDATE osm SET osm_status = 'F', osm_lib_pag_dthr = ? WHERE osm_serie = ? AND osm_num = ? "
                "AND (osm_status IS NULL OR osm_status <> 'F')",
                {now, it.key[0], it.key[1]});
    }
    db::Cursor sums = t.declare_cursor(
        "SELECT smm_vlr, smm_ajuste_vlr, smm_tpcod, smm_cod FROM smm WHERE smm_mte_serie = ? AND smm_mte_seq = ? "
        "AND (smm_pacote = 'C' OR smm_pacote IS NULL)");
    t.open(sums, key);
    rt::Decimal soma_valor, soma_ajuste;
    while (t.fetch(sums, row)) {
      soma_valor += row[0].to_decimal();
      soma_ajuste += row[1].to_decimal();
    }
    t.close(sums);
    if (soma_ajuste.round(2) != alvo.round(2)) {
      state.SkipWithError("the adjustments do not add up");
      break;
    }
    t.execute("UPDATE mte SET mte_status = 'P', mte_valor = ? WHERE mte_serie = ? AND mte_seq = ? AND mte_status = 'X'",
              {rt::Value::decimal(soma_valor), key[0], key[1]});
    t.release_savepoint("sp_caixa_smm");
    t.rollback();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("caixa/processar_smm", processar_smm)->Unit(benchmark::kMillisecond)->Repetitions(3);
  benchmark::RegisterBenchmark("caixa/processar_smm_by_hand", processar_smm_by_hand)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  reporter.add_ratio("item linking 10k", "caixa/processar_smm", "caixa/processar_smm_by_hand", 1.5);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d items of one order on one payment per run\n", item_total);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
