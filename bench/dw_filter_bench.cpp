// Filter and Find of 100,000 DataStore rows by an expression, against a plain C++ loop over
// the same rows held in a vector of structs (the least any implementation must do: test each
// row, move it to one of two lists; test each row). The ratios of their median times, per row,
// are printed at the end. Not a test of correctness. Sort has its own benchmark (dw_sort_bench.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/dw/datastore.h"

namespace {

using platform::dw::Buffer;
using platform::dw::DataStore;
using platform::rt::Decimal;
using platform::rt::Value;

constexpr long row_total = 100000;
constexpr const char* filter_text = "amount > 500 and dept = 'A'";

constexpr const char* source = R"src(release 10;
table(column=(type=long key=yes name=id dbname="t.id")
 column=(type=char(20) name=name dbname="t.name")
 column=(type=decimal(2) name=amount dbname="t.amount")
 column=(type=char(2) name=dept dbname="t.dept")
 retrieve="SELECT id, name, amount, dept FROM t" update="t")
)src";

struct PlainRow {
  std::int32_t id;
  std::string name;
  Decimal amount;
  std::string dept;
};

// The same rows for both sides, in a shuffled order of ids.
std::vector<PlainRow> make_rows() {
  std::mt19937 rng(42);
  std::vector<PlainRow> rows;
  rows.reserve(row_total);
  const char* depts[] = {"A", "B", "C", "D"};
  for (long i = 0; i < row_total; ++i) {
    rows.push_back({static_cast<std::int32_t>(i + 1), "name " + std::to_string(rng() % 100000),
                    Decimal::from_parts(static_cast<__int128>(rng() % 100000), 2),
                    depts[rng() % 4]});
  }
  std::shuffle(rows.begin(), rows.end(), rng);
  return rows;
}

const std::vector<PlainRow>& rows() {
  static const std::vector<PlainRow> r = make_rows();
  return r;
}

void fill(DataStore& ds) {
  for (const PlainRow& r : rows())
    ds.append_retrieved_row({Value::long_(r.id), Value::string(r.name), Value::decimal(r.amount),
                             Value::string(r.dept)});
}

platform::dw::Model model() {
  auto m = platform::dw::parse_model(source);
  return m ? std::move(*m.model) : platform::dw::Model{};
}

void plain_filter(benchmark::State& state) {
  const Decimal limit(500);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<PlainRow> primary = rows();
    state.ResumeTiming();
    std::vector<PlainRow> kept, filtered;
    kept.reserve(primary.size());
    filtered.reserve(primary.size());
    for (PlainRow& r : primary)
      (r.amount > limit && r.dept == "A" ? kept : filtered).push_back(std::move(r));
    benchmark::DoNotOptimize(kept.data());
    benchmark::DoNotOptimize(filtered.data());
  }
  state.SetItemsProcessed(state.iterations() * row_total);
}

void datastore_filter(benchmark::State& state) {
  DataStore ds(model());
  fill(ds);
  for (auto _ : state) {
    if (ds.set_filter(filter_text) != 1 || ds.filter() != 1) state.SkipWithError("filter failed");
    benchmark::DoNotOptimize(ds.row_count());
    state.PauseTiming();
    ds.set_filter("");
    ds.filter();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * row_total);
}

// Evaluation alone: a Find that tests every row and matches none, against the same test in a loop.
constexpr const char* find_text = "amount < 0 or dept = 'X'";

void plain_scan(benchmark::State& state) {
  const Decimal zero;
  const std::vector<PlainRow>& all = rows();
  for (auto _ : state) {
    long found = 0;
    for (std::size_t i = 0; i < all.size() && found == 0; ++i)
      if (all[i].amount < zero || all[i].dept == "X") found = static_cast<long>(i) + 1;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * row_total);
}

void datastore_find(benchmark::State& state) {
  DataStore ds(model());
  fill(ds);
  for (auto _ : state) {
    const long found = ds.find(find_text, 1, ds.row_count());
    if (found != 0) state.SkipWithError("find matched");
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * row_total);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("dw_filter/plain_loop", plain_filter)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_filter/datastore", datastore_filter)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_find/plain_loop", plain_scan)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_find/datastore", datastore_find)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%ld rows; filter \"%s\"; find \"%s\"\n", row_total, filter_text, find_text);
  const struct {
    const char* name;
    const char* reference;
  } pairs[] = {{"dw_filter/datastore", "dw_filter/plain_loop"},
               {"dw_find/datastore", "dw_find/plain_loop"}};
  for (const auto& p : pairs) {
    const double t = reporter.time(p.name), ref = reporter.time(p.reference);
    if (t > 0 && ref > 0)
      std::printf("ratio %s / %s (median CPU time per row) = %.1f; %.0f ns per row\n", p.name,
                  p.reference, t / ref, t * 1e6 / row_total);
  }
  benchmark::Shutdown();
  return 0;
}
