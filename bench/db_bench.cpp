// Reading 100,000 rows of five columns (integer, text, decimal, date-time, integer) through the
// transaction object's cursor, against the plain sqlite3_step loop that reads the same query
// into native values. Both run in one process over one file; the ratio of their times is
// printed at the end (the target is 1.5 or less). Not a test of correctness.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "platform/db/transaction.h"

namespace {

namespace fs = std::filesystem;
using platform::db::Row;
using platform::db::Transaction;
using platform::rt::Value;

constexpr int kRows = 100000;
const char* const kQuery = "SELECT id, name, amount, stamp, qty FROM qb_row ORDER BY id";

void fill(const std::string& path) {
  Transaction tr;
  tr.dbms = "SQLITE";
  tr.database = path;
  tr.dbparm = "Create='Yes'";
  tr.connect();
  tr.execute(
      "CREATE TABLE qb_row (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, "
      "amount DECIMAL(18,4), stamp TIMESTAMP, qty INTEGER)");
  for (int i = 1; i <= kRows; ++i) {
    auto amount = platform::rt::Decimal::from_parts(static_cast<__int128>(i) * 7919 % 100000000, 4);
    auto stamp = platform::rt::DateTime::from_microseconds(63840000000000000LL + i * 1234567LL);
    tr.execute("INSERT INTO qb_row VALUES (?, ?, ?, ?, ?)",
               {Value::long_(i), Value::string("customer name " + std::to_string(i)),
                Value::decimal(amount), Value::datetime(stamp), Value::long_(i % 97)});
  }
  tr.commit();
  if (tr.sqlcode != 0) std::fprintf(stderr, "fill failed: %s\n", tr.sqlerrtext.c_str());
}

// The reference: what a hand-written loop over the C API does to get the values out.
void raw_loop(benchmark::State& state, const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr);
  for (auto _ : state) {
    std::int64_t sum = 0;
    std::size_t chars = 0;
    double amounts = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int64(stmt, 0);
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
      amounts += sqlite3_column_double(stmt, 2);
      std::string stamp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)),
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
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows through the transaction object: typed Values (Long, String, Decimal, DateTime).
void transaction_cursor(benchmark::State& state, const std::string& path) {
  Transaction tr;
  tr.dbms = "SQLITE";
  tr.database = path;
  tr.connect();
  platform::db::Cursor cursor = tr.declare_cursor(kQuery);
  Row row;
  for (auto _ : state) {
    tr.open(cursor);
    std::int64_t n = 0;
    while (tr.fetch(cursor, row)) {
      ++n;
      benchmark::DoNotOptimize(row.data());
    }
    tr.close(cursor);
    if (n != kRows) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (fs::temp_directory_path() / "quorin-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  const std::string path = folder + "/bench.db";
  fill(path);
  benchmark::RegisterBenchmark("db/raw_sqlite3_step", raw_loop, path)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5);
  benchmark::RegisterBenchmark("db/transaction_cursor", transaction_cursor, path)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("db/transaction_cursor", "db/raw_sqlite3_step", 1.5);
  benchmark::Shutdown();
  fs::remove_all(folder);
  return 0;
}
