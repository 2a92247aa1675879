// Reading 10k, 100k and 1M rows of five columns (integer, text, decimal, date-time, integer)
// through the transaction object's cursor, against the plain sqlite3_step loop that reads the
// same query into native values (the file opened with the driver's flags, its strings reused
// from row to row as the cursor reuses its row). Both run in one process over one file; the
// ratio of their times at each size is printed at the end (the target is 1.5 or less). Not a
// test of correctness.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/sizes.h"
#include "bench/sqlite_rows.h"
#include "platform/db/transaction.h"

namespace {

using platform::db::Row;
using platform::db::Transaction;

constexpr int kMaxRows = 1000000;

std::string query(long rows) {
  return "SELECT id, name, amount, stamp, qty FROM qb_row WHERE id <= " + std::to_string(rows) +
         " ORDER BY id";
}

void fill(const std::string& path) {
  Transaction tr;
  quorin::bench::connect_sqlite(tr, path);
  quorin::bench::create_rows(tr, "qb_row", kMaxRows);
  tr.commit();
  if (tr.sqlcode != 0) std::fprintf(stderr, "fill failed: %s\n", tr.sqlerrtext.c_str());
}

// The reference: what a hand-written loop over the C API does to get the values out.
void raw_loop(benchmark::State& state, const std::string& path, long rows) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                  nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, query(rows).c_str(), -1, &stmt, nullptr);
  std::string name, stamp;
  for (auto _ : state) {
    std::int64_t sum = 0;
    std::size_t chars = 0;
    double amounts = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int64(stmt, 0);
      name.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
      amounts += sqlite3_column_double(stmt, 2);
      stamp.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)),
                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, 3)));
      sum += sqlite3_column_int64(stmt, 4);
      chars += name.size() + stamp.size();
      benchmark::DoNotOptimize(name);
      benchmark::DoNotOptimize(stamp);
    }
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
    benchmark::DoNotOptimize(amounts);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * rows);
}

// The same rows through the transaction object: typed Values (Long, String, Decimal, DateTime).
void transaction_cursor(benchmark::State& state, const std::string& path, long rows) {
  Transaction tr;
  tr.dbms = "SQLITE";
  tr.database = path;
  tr.connect();
  platform::db::Cursor cursor = tr.declare_cursor(query(rows));
  Row row;
  for (auto _ : state) {
    tr.open(cursor);
    std::int64_t n = 0;
    while (tr.fetch(cursor, row)) {
      ++n;
      benchmark::DoNotOptimize(row.data());
    }
    tr.close(cursor);
    if (n != rows) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

int main(int argc, char** argv) {
  const quorin::bench::TempFolder folder;
  if (folder.path().empty()) return 1;
  const std::string path = (folder.path() / "bench.db").string();
  fill(path);
  for (long rows : quorin::bench::kSizes) {
    const int reps = quorin::bench::repetitions_for(rows);
    benchmark::RegisterBenchmark(quorin::bench::sized("db/raw_sqlite3_step", rows).c_str(),
                                 raw_loop, path, rows)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(reps);
    benchmark::RegisterBenchmark(quorin::bench::sized("db/transaction_cursor", rows).c_str(),
                                 transaction_cursor, path, rows)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(reps);
  }
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  quorin::bench::print_sized_ratios(reporter, "db/transaction_cursor", "db/raw_sqlite3_step", 1.5);
  benchmark::Shutdown();
  return 0;
}
