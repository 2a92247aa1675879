// The DataStore's retrieval and update through the transaction object against the same work done
// by hand in the same run:
// - Retrieve of 10k, 100k and 1M rows of five columns (integer, text, decimal, date-time,
//   integer) into a DataStore, against a plain sqlite3_step loop over the same query that opens
//   the file with the driver's flags and keeps the rows in structs (its vector and strings reused
//   from one iteration to the next, as the DataStore reuses its own);
// - the bytes the DataStore holds per retrieved row against the payload (the values' own bytes);
// - Retrieve + Filter + Sort of 100,000 rows (the object's filter and sort applied by Retrieve),
//   against the same raw loop, a test per row into a reused list and std::stable_sort with the
//   same two keys;
// - Update of 10,000 modified rows (one column each, update-where by key), against the same
//   UPDATE statements executed by hand with the same bound values.
// Every update runs in a unit of work that is rolled back after it, outside the timing. The
// ratios are printed at the end with their targets. Not a test of correctness.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/sizes.h"
#include "bench/sqlite_rows.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

namespace {

using platform::db::Transaction;
using platform::rt::Value;
using quorin::bench::kSizes;
using quorin::bench::sized;

constexpr long kMaxRows = 1000000;
constexpr int kUpdateRows = 10000;
const char* const kUpdateQuery = "SELECT id, name, amount, stamp, qty FROM qb_upd ORDER BY id";

std::string query(long rows) {
  return "SELECT id, name, amount, stamp, qty FROM qb_row WHERE id <= " + std::to_string(rows) +
         " ORDER BY id";
}

std::string source(const char* table, const std::string& query) {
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
  quorin::bench::create_rows(tr, "qb_row", static_cast<int>(kMaxRows));
  quorin::bench::create_rows(tr, "qb_upd", kUpdateRows);
  tr.commit();
  if (tr.sqlcode != 0) std::fprintf(stderr, "fill failed: %s\n", tr.sqlerrtext.c_str());
}

platform::dw::Model model_of(const char* table, const std::string& query) {
  auto m = platform::dw::parse_model(source(table, query));
  if (!m) std::fprintf(stderr, "bad source: %s\n", m.error.c_str());
  return m ? *m.model : platform::dw::Model{};
}

// A row as a hand-written program keeps it.
struct RawRow {
  std::int32_t id = 0;
  std::string name;
  double amount = 0;
  platform::rt::DateTime stamp;
  std::int32_t qty = 0;
};

// The reference: the C API loop, with the driver's open flags, into structs reused across
// iterations (the strings keep their capacity).
void raw_retrieve(benchmark::State& state, const std::string& path, long rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK) {
    state.SkipWithError("open failed");
    return;
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, query(rows).c_str(), -1, &stmt, nullptr);
  std::vector<RawRow> out;
  for (auto _ : state) {
    std::size_t n = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      if (n == out.size()) out.emplace_back();
      RawRow& r = out[n++];
      r.id = sqlite3_column_int(stmt, 0);
      r.name.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
      r.amount = sqlite3_column_double(stmt, 2);
      const std::string_view stamp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, 3)));
      if (auto d = platform::rt::DateTime::parse(stamp)) r.stamp = *d;
      r.qty = sqlite3_column_int(stmt, 4);
    }
    sqlite3_reset(stmt);
    if (static_cast<long>(n) != rows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(out.data());
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * rows);
}

void datastore_retrieve(benchmark::State& state, const std::string& path, long rows) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  platform::dw::DataStore ds(model_of("qb_row", query(rows)));
  ds.set_trans_object(&tr);
  for (auto _ : state) {
    if (ds.retrieve() != rows) state.SkipWithError(("retrieve: " + ds.last_error()).c_str());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

// Retrieve + Filter + Sort: the object's filter and sort, applied by every Retrieve.
constexpr const char* kFilter = "qty < 48 and amount > 2500";
constexpr const char* kSort = "qty A, amount D";
constexpr long kCombinedRows = 100000;

void raw_retrieve_filter_sort(benchmark::State& state, const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK) {
    state.SkipWithError("open failed");
    return;
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, query(kCombinedRows).c_str(), -1, &stmt, nullptr);
  std::vector<RawRow> out, kept;
  long expected = -1;
  for (auto _ : state) {
    std::size_t n = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      if (n == out.size()) out.emplace_back();
      RawRow& r = out[n++];
      r.id = sqlite3_column_int(stmt, 0);
      r.name.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
      r.amount = sqlite3_column_double(stmt, 2);
      const std::string_view stamp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, 3)));
      if (auto d = platform::rt::DateTime::parse(stamp)) r.stamp = *d;
      r.qty = sqlite3_column_int(stmt, 4);
    }
    sqlite3_reset(stmt);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      RawRow& r = out[i];
      if (!(r.qty < 48 && r.amount > 2500)) continue;
      if (k == kept.size()) kept.emplace_back();
      std::swap(kept[k++], r);
    }
    std::stable_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k),
                     [](const RawRow& a, const RawRow& b) {
                       if (a.qty != b.qty) return a.qty < b.qty;
                       return a.amount > b.amount;
                     });
    if (expected < 0) expected = static_cast<long>(k);
    if (static_cast<long>(k) != expected) state.SkipWithError("unstable row count");
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["kept"] = static_cast<double>(expected);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kCombinedRows);
}

void datastore_retrieve_filter_sort(benchmark::State& state, const std::string& path) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  platform::dw::DataStore ds(model_of("qb_row", query(kCombinedRows)));
  ds.set_trans_object(&tr);
  if (ds.set_filter(kFilter) != 1 || ds.set_sort(kSort) != 1) {
    state.SkipWithError(("filter/sort: " + ds.last_error()).c_str());
    return;
  }
  long kept = -1;
  for (auto _ : state) {
    const long n = ds.retrieve();
    if (n < 0) state.SkipWithError(("retrieve: " + ds.last_error()).c_str());
    if (kept < 0) kept = n;
    if (n != kept) state.SkipWithError("unstable row count");
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * kCombinedRows);
}

// The heap bytes a DataStore holds per retrieved row, against the values' own bytes (4 for a
// long, the text's length, 16 for a decimal, 8 for a date-time).
void memory_per_row(const std::string& path, long rows) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  {
    platform::dw::DataStore warm(model_of("qb_row", query(rows)));
    warm.set_trans_object(&tr);
    warm.retrieve();  // the connection's page cache and statement are held from here on
  }
  double payload = 0;
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, query(rows).c_str(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      payload += 4 + sqlite3_column_bytes(stmt, 1) + 16 + 8 + 4;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  auto ds = std::make_unique<platform::dw::DataStore>(model_of("qb_row", query(rows)));
  ds->set_trans_object(&tr);
  const std::size_t before = quorin::bench::heap_in_use();
  if (ds->retrieve() != rows) std::fprintf(stderr, "memory: retrieve failed\n");
  const std::size_t after = quorin::bench::heap_in_use();
  quorin::bench::print_memory_ratio("datastore_retrieve", rows,
                                    static_cast<double>(after - before) / static_cast<double>(rows),
                                    payload / static_cast<double>(rows), 2.5);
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
  for (long rows : kSizes) {
    const int reps = quorin::bench::repetitions_for(rows);
    benchmark::RegisterBenchmark(sized("dw/raw_sqlite3_retrieve", rows).c_str(), raw_retrieve,
                                 path, rows)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(reps);
    benchmark::RegisterBenchmark(sized("dw/datastore_retrieve", rows).c_str(), datastore_retrieve,
                                 path, rows)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(reps);
  }
  for (auto* b :
       {benchmark::RegisterBenchmark("dw/raw_retrieve_filter_sort", raw_retrieve_filter_sort, path),
        benchmark::RegisterBenchmark("dw/datastore_retrieve_filter_sort",
                                     datastore_retrieve_filter_sort, path),
        benchmark::RegisterBenchmark("dw/raw_transaction_update", raw_update, path),
                  benchmark::RegisterBenchmark("dw/datastore_update", datastore_update, path)})
    b->Unit(benchmark::kMillisecond)->Repetitions(5);
  std::vector<char*> args = quorin::bench::interleaved(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  quorin::bench::print_sized_ratios(reporter, "dw/datastore_retrieve", "dw/raw_sqlite3_retrieve",
                                    1.5);
  reporter.print_ratio("dw/datastore_retrieve_filter_sort", "dw/raw_retrieve_filter_sort", 1.5);
  reporter.print_ratio("dw/datastore_update", "dw/raw_transaction_update", 1.3);
  for (long rows : kSizes) memory_per_row(path, rows);
  benchmark::Shutdown();
  return 0;
}
