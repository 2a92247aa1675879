// The DataStore's retrieval and update through the transaction object against the same work done
// by hand in the same run:
// - Retrieve of 100,000 rows of five columns (integer, text, decimal, date-time, integer) into a
//   DataStore, against the plain transaction loop that fetches the same query and keeps the rows;
// - Update of 10,000 modified rows (one column each, update-where by key), against the same
//   UPDATE statements executed by hand with the same bound values.
// Every update runs in a unit of work that is rolled back after it, outside the timing. The
// ratios are printed at the end (targets 1.5 and 1.3 or less). Not a test of correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/sqlite_rows.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

namespace {

using platform::db::Row;
using platform::db::Transaction;
using platform::rt::Value;

constexpr int kRows = 100000;
constexpr int kUpdateRows = 10000;
const char* const kQuery = "SELECT id, name, amount, stamp, qty FROM qb_row ORDER BY id";
const char* const kUpdateQuery = "SELECT id, name, amount, stamp, qty FROM qb_upd ORDER BY id";

std::string source(const char* table, const char* query) {
  const std::string t = table;
  return "release 10;\ndatawindow(units=0)\n"
         "table(column=(type=long key=yes name=id dbname=\"" +
         t +
         ".id\")\n"
         " column=(type=char(40) update=yes name=name dbname=\"" +
         t +
         ".name\")\n"
         " column=(type=decimal(4) update=yes name=amount dbname=\"" +
         t +
         ".amount\")\n"
         " column=(type=datetime update=yes name=stamp dbname=\"" +
         t +
         ".stamp\")\n"
         " column=(type=long update=yes name=qty dbname=\"" +
         t +
         ".qty\")\n"
         " retrieve=\"" +
         query + "\" update=\"" + t + "\" updatewhere=0)\n";
}

void fill(const std::string& path) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  quorin::bench::create_rows(tr, "qb_row", kRows);
  quorin::bench::create_rows(tr, "qb_upd", kUpdateRows);
  tr.commit();
  if (tr.sqlcode != 0) std::fprintf(stderr, "fill failed: %s\n", tr.sqlerrtext.c_str());
}

platform::dw::Model model_of(const char* table, const char* query) {
  auto m = platform::dw::parse_model(source(table, query));
  if (!m) std::fprintf(stderr, "bad source: %s\n", m.error.c_str());
  return m ? *m.model : platform::dw::Model{};
}

// The reference: the transaction's cursor loop, keeping every row as a caller would.
void raw_retrieve(benchmark::State& state, const std::string& path) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  for (auto _ : state) {
    std::vector<Row> rows;
    platform::db::Cursor cursor = tr.declare_cursor(kQuery);
    tr.open(cursor);
    Row row;
    while (tr.fetch(cursor, row)) {
      rows.push_back(std::move(row));
      row = Row();
    }
    tr.close(cursor);
    if (rows.size() != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void datastore_retrieve(benchmark::State& state, const std::string& path) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  platform::dw::DataStore ds(model_of("qb_row", kQuery));
  ds.set_trans_object(&tr);
  for (auto _ : state) {
    if (ds.retrieve() != kRows) state.SkipWithError(("retrieve: " + ds.last_error()).c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The reference: the UPDATE statements the DataStore sends, executed by hand.
void raw_update(benchmark::State& state, const std::string& path) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  long round = 0;
  for (auto _ : state) {
    ++round;
    platform::db::Params p(2);
    for (int i = 1; i <= kUpdateRows; ++i) {
      p[0] = Value::long_(static_cast<std::int32_t>((i + round) % 1000));
      p[1] = Value::long_(i);
      tr.execute("UPDATE qb_upd SET qty = ? WHERE id = ?", p);
      if (tr.sqlcode != 0 || tr.sqlnrows != 1) state.SkipWithError("update failed");
    }
    state.PauseTiming();
    tr.rollback();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kUpdateRows);
}

void datastore_update(benchmark::State& state, const std::string& path) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  platform::dw::DataStore ds(model_of("qb_upd", kUpdateQuery));
  ds.set_trans_object(&tr);
  if (ds.retrieve() != kUpdateRows) state.SkipWithError("retrieve failed");
  long round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (long r = 1; r <= kUpdateRows; ++r)
      ds.set_item(r, "qty", Value::long_(static_cast<std::int32_t>((r + round) % 1000)));
    state.ResumeTiming();
    if (ds.update() != 1) state.SkipWithError(("update: " + ds.last_error()).c_str());
    state.PauseTiming();
    tr.rollback();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kUpdateRows);
}

}  // namespace

int main(int argc, char** argv) {
  const quorin::bench::TempFolder folder;
  if (folder.path().empty()) return 1;
  const std::string path = (folder.path() / "bench.db").string();
  fill(path);
  for (auto* b : {benchmark::RegisterBenchmark("dw/raw_transaction_retrieve", raw_retrieve, path),
                  benchmark::RegisterBenchmark("dw/datastore_retrieve", datastore_retrieve, path),
                  benchmark::RegisterBenchmark("dw/raw_transaction_update", raw_update, path),
                  benchmark::RegisterBenchmark("dw/datastore_update", datastore_update, path)})
    b->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("dw/datastore_retrieve", "dw/raw_transaction_retrieve", 1.5);
  reporter.print_ratio("dw/datastore_update", "dw/raw_transaction_update", 1.3);
  benchmark::Shutdown();
  return 0;
}
