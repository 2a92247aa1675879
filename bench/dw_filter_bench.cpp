// Filter and Find of DataStore rows by an expression, against a plain C++ loop over
// the same rows held in a vector of structs (the least any implementation must do: test each
// row, move it to one of two lists; test each row). The ratios of
// their median times, per row, are printed at the end. Filter and Find run at 10k, 100k and 1M
// rows; the plain filter moves its rows between lists it keeps from one iteration to the next,
// as the DataStore keeps its buffers. Sort has its own benchmark (dw_sort_bench.cpp). Not a test of correctness.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/sizes.h"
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
std::vector<PlainRow> make_rows(long total = row_total) {
  std::mt19937 rng(42);
  std::vector<PlainRow> rows;
  rows.reserve(static_cast<std::size_t>(total));
  const char* depts[] = {"A", "B", "C", "D"};
  for (long i = 0; i < total; ++i) {
    rows.push_back({static_cast<std::int32_t>(i + 1), "name " + std::to_string(rng() % 100000),
                    Decimal::from_parts(static_cast<__int128>(rng() % 100000), 2),
                    depts[rng() % 4]});
  }
  std::shuffle(rows.begin(), rows.end(), rng);
  return rows;
}

// The rows of the sized benchmarks: the first n of these.
const std::vector<PlainRow>& sized_rows() {
  static const std::vector<PlainRow> r = make_rows(1000000);
  return r;
}

void fill(DataStore& ds, const std::vector<PlainRow>& from, long n) {
  for (long i = 0; i < n; ++i) {
    const PlainRow& r = from[static_cast<std::size_t>(i)];
    ds.append_retrieved_row({Value::long_(r.id), Value::string(r.name), Value::decimal(r.amount),
                             Value::string(r.dept)});
  }
}

platform::dw::Model model() {
  auto m = platform::dw::parse_model(source);
  return m ? std::move(*m.model) : platform::dw::Model{};
}

// The plain filter: rows that fail go to a second list, as the DataStore's filter buffer; the
// lists keep their capacity across iterations, and the rows come back outside the timing.
void plain_filter(benchmark::State& state, long n) {
  const Decimal limit(500);
  std::vector<PlainRow> primary(sized_rows().begin(), sized_rows().begin() + n);
  std::vector<PlainRow> kept, filtered;
  kept.reserve(primary.size());
  filtered.reserve(primary.size());
  for (auto _ : state) {
    kept.clear();
    for (PlainRow& r : primary)
      (r.amount > limit && r.dept == "A" ? kept : filtered).push_back(std::move(r));
    primary.swap(kept);
    benchmark::DoNotOptimize(primary.data());
    benchmark::DoNotOptimize(filtered.data());
    state.PauseTiming();
    for (PlainRow& r : filtered) primary.push_back(std::move(r));
    filtered.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void datastore_filter(benchmark::State& state, long n) {
  DataStore ds(model());
  fill(ds, sized_rows(), n);
  for (auto _ : state) {
    if (ds.set_filter(filter_text) != 1 || ds.filter() != 1) state.SkipWithError("filter failed");
    benchmark::DoNotOptimize(ds.row_count());
    state.PauseTiming();
    ds.set_filter("");
    ds.filter();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Evaluation alone: a Find that tests every row and matches none, against the same test in a loop.
constexpr const char* find_text = "amount < 0 or dept = 'X'";

void plain_scan(benchmark::State& state, long n) {
  const Decimal zero;
  const std::vector<PlainRow>& all = sized_rows();
  for (auto _ : state) {
    long found = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) && found == 0; ++i)
      if (all[i].amount < zero || all[i].dept == "X") found = static_cast<long>(i) + 1;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void datastore_find(benchmark::State& state, long n) {
  DataStore ds(model());
  fill(ds, sized_rows(), n);
  for (auto _ : state) {
    const long found = ds.find(find_text, 1, ds.row_count());
    if (found != 0) state.SkipWithError("find matched");
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

int main(int argc, char** argv) {
  using quorin::bench::sized;
  for (long n : quorin::bench::kSizes) {
    const int reps = quorin::bench::repetitions_for(n);
    benchmark::RegisterBenchmark(sized("dw_filter/plain_loop", n).c_str(), plain_filter, n)->Unit(benchmark::kMillisecond)->Repetitions(reps);
    benchmark::RegisterBenchmark(sized("dw_filter/datastore", n).c_str(), datastore_filter, n)->Unit(benchmark::kMillisecond)->Repetitions(reps);
    benchmark::RegisterBenchmark(sized("dw_find/plain_loop", n).c_str(), plain_scan, n)->Unit(benchmark::kMillisecond)->Repetitions(reps);
    benchmark::RegisterBenchmark(sized("dw_find/datastore", n).c_str(), datastore_find, n)->Unit(benchmark::kMillisecond)->Repetitions(reps);
  }
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("filter \"%s\"; find \"%s\"\n", filter_text, find_text);
  quorin::bench::print_sized_ratios(reporter, "dw_filter/datastore", "dw_filter/plain_loop", 2);
  quorin::bench::print_sized_ratios(reporter, "dw_find/datastore", "dw_find/plain_loop", 2);
  benchmark::Shutdown();
  return 0;
}
