// Sort of DataStore rows on two keys ("dept A, amount D") at 10k, 100k, 300k, 1M and 3M rows,
// against std::stable_sort of the same rows held in plain structs, with a comparator giving the
// same order (texts in the engine's dictionary order, the amount descending). Both sides start
// each iteration from the same order and reuse their buffers; the ratio per size is printed with
// its target, so growth with the size shows; a ratio against a sort of the texts by their bytes
// is printed beside it for scale. Not a test of correctness.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/dw/datastore.h"
#include "platform/dw/sort_order.h"

namespace {

using platform::dw::DataStore;
using platform::rt::Decimal;
using platform::rt::Value;

constexpr const char* sort_text = "dept A, amount D";
constexpr const char* expression_sort_text = "upper(dept) A, amount * -1 A";
constexpr double target = 2.0;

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

// The rows of one size, in the order of their ids (so that sorting by id restores it).
const std::vector<PlainRow>& rows(long n) {
  static std::map<long, std::vector<PlainRow>> cache;
  auto& r = cache[n];
  if (r.empty()) {
    std::mt19937 rng(42);
    const char* depts[] = {"A", "B", "C", "D"};
    r.reserve(n);
    for (long i = 0; i < n; ++i)
      r.push_back({static_cast<std::int32_t>(i + 1), "name " + std::to_string(rng() % 100000),
                   Decimal::from_parts(static_cast<__int128>(rng() % 100000), 2), depts[rng() % 4]});
  }
  return r;
}

platform::dw::Model model() {
  auto m = platform::dw::parse_model(source);
  return m ? std::move(*m.model) : platform::dw::Model{};
}

DataStore& store(long n) {
  static std::map<long, std::unique_ptr<DataStore>> cache;
  auto& ds = cache[n];
  if (!ds) {
    ds = std::make_unique<DataStore>(model());
    for (const PlainRow& r : rows(n))
      ds->append_retrieved_row({Value::long_(r.id), Value::string(r.name), Value::decimal(r.amount),
                                Value::string(r.dept)});
  }
  return *ds;
}

void plain_sort(benchmark::State& state, long n) {
  const std::vector<PlainRow>& from = rows(n);
  std::vector<PlainRow> work = from;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(from.begin(), from.end(), work.begin());  // the buffers of `work` are reused
    state.ResumeTiming();
    std::stable_sort(work.begin(), work.end(), [](const PlainRow& a, const PlainRow& b) {
      if (const int c = platform::dw::dictionary_compare(a.dept, b.dept); c != 0) return c < 0;
      return a.amount > b.amount;
    });
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// For scale only, not the same order: the texts by their bytes (what a sort that ignores the
// dictionary order would cost).
void plain_byte_order_sort(benchmark::State& state, long n) {
  const std::vector<PlainRow>& from = rows(n);
  std::vector<PlainRow> work = from;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(from.begin(), from.end(), work.begin());
    state.ResumeTiming();
    std::stable_sort(work.begin(), work.end(), [](const PlainRow& a, const PlainRow& b) {
      if (const int c = a.dept.compare(b.dept); c != 0) return c < 0;
      return a.amount > b.amount;
    });
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void datastore_sort(benchmark::State& state, long n, const char* text) {
  DataStore& ds = store(n);
  for (auto _ : state) {
    state.PauseTiming();
    if (ds.set_sort("id A") != 1 || ds.sort() != 1) state.SkipWithError("sort by id failed");
    state.ResumeTiming();
    if (ds.set_sort(text) != 1 || ds.sort() != 1) state.SkipWithError("sort failed");
    benchmark::DoNotOptimize(ds.row_count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

struct Size {
  long rows;
  const char* label;
  int iterations;  // 0: as many as Google Benchmark chooses
};
constexpr Size sizes[] = {{10000, "10k", 0}, {100000, "100k", 0}, {300000, "300k", 0},
                          {1000000, "1M", 3}, {3000000, "3M", 2}};

std::string name(const char* side, const Size& s) { return std::string("dw_sort/") + side + "/" + s.label; }

void limit(benchmark::internal::Benchmark* b, const Size& s) {
  b->Unit(benchmark::kMillisecond)->Repetitions(3);
  if (s.iterations > 0) b->Iterations(s.iterations);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Size& s : sizes) {
    const long n = s.rows;
    limit(benchmark::RegisterBenchmark(name("plain_stable_sort", s).c_str(),
                                       [n](benchmark::State& st) { plain_sort(st, n); }), s);
    limit(benchmark::RegisterBenchmark(name("datastore", s).c_str(),
                                       [n](benchmark::State& st) { datastore_sort(st, n, sort_text); }), s);
    if (n != 300000 && n != 3000000)
      limit(benchmark::RegisterBenchmark(name("plain_byte_order", s).c_str(),
                                         [n](benchmark::State& st) { plain_byte_order_sort(st, n); }), s);
  }
  // Keys that are expressions (one evaluation per row and key), at 100k rows.
  limit(benchmark::RegisterBenchmark(name("datastore_expression_keys", sizes[1]).c_str(),
                                     [](benchmark::State& st) { datastore_sort(st, sizes[1].rows, expression_sort_text); }),
        sizes[1]);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("sort \"%s\" (expression keys: \"%s\"), against std::stable_sort of structs in the same order\n",
              sort_text, expression_sort_text);
  for (const Size& s : sizes)
    reporter.print_ratio(name("datastore", s), name("plain_stable_sort", s), target);
  reporter.print_ratio(name("datastore_expression_keys", sizes[1]), name("plain_stable_sort", sizes[1]));
  std::printf("for scale only, against a sort of the texts by their bytes (not the same order):\n");
  for (const Size& s : sizes) reporter.print_ratio(name("datastore", s), name("plain_byte_order", s));
  benchmark::Shutdown();
  return 0;
}
