// Modify of a DataStore's object. Two questions: whether a long statement of property items
// costs the same on a store of 10k, 100k or 1M rows (the rows' shape and the expression cache are
// brought up to date per statement, and only when the columns change), and whether a statement
// of create text(...) items costs the same per item at 1,000, 10,000 and 100,000 items (controls
// found by name through an index, not by a scan per item). Not a test of correctness: every
// statement is checked to apply, nothing more.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/dw/datastore.h"

namespace {

using platform::dw::DataStore;
using platform::rt::Value;

constexpr long property_items = 10000;
constexpr double property_target_ms = 50;

constexpr const char* source = R"src(release 10;
datawindow(units=0 processing=0)
header(height=80)
detail(height=80)
table(column=(type=long key=yes name=id dbname="t.id")
 column=(type=char(20) name=name dbname="t.name")
 retrieve="SELECT id, name FROM t" update="t")
text(band=header alignment="2" text="Id" border="0" color="0" x="9" y="8" height="64" width="200" name=id_t)
text(band=header alignment="2" text="Name" border="0" color="0" x="220" y="8" height="64" width="400" name=name_t)
column(band=detail id=1 alignment="1" border="0" color="0" x="9" y="8" height="64" width="200" format="[general]" name=id)
column(band=detail id=2 alignment="0" border="0" color="0" x="220" y="8" height="64" width="400" format="[general]" name=name)
compute(band=detail alignment="0" expression="string(id) + name" border="0" color="0" x="640" y="8" height="64" width="400" name=label)
)src";

platform::dw::Model model() {
  auto m = platform::dw::parse_model(source);
  return m ? std::move(*m.model) : platform::dw::Model{};
}

// 10,000 property items over the object's controls, the kind of statement a page builds to
// restyle a report: colours, texts, positions, a property expression now and then.
std::string property_statement() {
  static const char* const objects[] = {"id", "name", "id_t", "name_t", "label"};
  std::string s;
  for (long i = 0; i < property_items; ++i) {
    const char* o = objects[i % 5];
    switch (i % 4) {
      case 0: s += std::string(o) + ".color='" + std::to_string(i % 255) + "' "; break;
      case 1: s += std::string(o) + ".x='" + std::to_string(9 + i % 100) + "' "; break;
      case 2: s += std::string(o) + ".visible='1' "; break;
      case 3: s += std::string(o) + ".background.color='0\tif(id > " + std::to_string(i % 7) + ", 255, 0)' "; break;
    }
  }
  return s;
}

void modify_properties(benchmark::State& state, long rows) {
  DataStore ds(model());
  for (long r = 1; r <= rows; ++r) ds.append_retrieved_row({Value::long_(r), Value::string("n")});
  const std::string statement = property_statement();
  for (auto _ : state) {
    const std::string err = ds.modify(statement);
    if (!err.empty()) state.SkipWithError(err.c_str());
  }
  state.SetItemsProcessed(state.iterations() * property_items);
}

std::string create_statement(long items) {
  std::string s;
  for (long i = 0; i < items; ++i)
    s += "create text(band=detail alignment=\"0\" text=\"t" + std::to_string(i) +
         "\" border=\"0\" color=\"0\" x=\"" + std::to_string(i % 1000) +
         "\" y=\"8\" height=\"64\" width=\"100\" name=t_" + std::to_string(i) + ") ";
  return s;
}

void modify_creates(benchmark::State& state, long items) {
  const std::string statement = create_statement(items);
  for (auto _ : state) {
    state.PauseTiming();
    {
      DataStore ds(model());
      ds.append_retrieved_row({Value::long_(1), Value::string("n")});
      state.ResumeTiming();
      const std::string err = ds.modify(statement);
      if (!err.empty()) state.SkipWithError(err.c_str());
      state.PauseTiming();  // the DataStore is destroyed outside the measured time
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace

int main(int argc, char** argv) {
  const long row_sizes[] = {10000, 100000, 1000000};
  const long create_sizes[] = {1000, 10000, 100000};
  for (long rows : row_sizes)
    benchmark::RegisterBenchmark(("dw_modify/properties_10000/rows:" + std::to_string(rows)).c_str(), modify_properties, rows)
        ->Unit(benchmark::kMillisecond)->Repetitions(3)->MinTime(0.2);
  for (long items : create_sizes)
    benchmark::RegisterBenchmark(("dw_modify/create_text/items:" + std::to_string(items)).c_str(), modify_creates, items)
        ->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(std::max(1L, 50000 / items));
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Reporter times are CPU time per iteration in the benchmark's unit (milliseconds here).
  std::printf("Modify of %ld property items, time per statement (target <= %.0f ms, independent of rows):\n",
              property_items, property_target_ms);
  double smallest = 0, largest = 0;
  for (long rows : row_sizes) {
    const double ms = reporter.time("dw_modify/properties_10000/rows:" + std::to_string(rows));
    if (ms <= 0) continue;
    if (smallest <= 0) smallest = ms;
    largest = ms;
    std::printf("  %8ld rows: %9.2f ms %s\n", rows, ms, ms <= property_target_ms ? "(met)" : "(NOT met)");
  }
  if (smallest > 0)
    std::printf("  largest / smallest store: %.2f (target: about 1)\n", largest / smallest);
  std::printf("Modify with create text(...) items, time per item (target: linear, flat per item):\n");
  double first = 0, last = 0;
  for (long items : create_sizes) {
    const double ms = reporter.time("dw_modify/create_text/items:" + std::to_string(items));
    if (ms <= 0) continue;
    const double us = ms * 1000.0 / static_cast<double>(items);
    if (first <= 0) first = us;
    last = us;
    std::printf("  %8ld items: %9.2f us per item\n", items, us);
  }
  if (first > 0)
    std::printf("  per item at the largest / smallest statement: %.2f (target: about 1)\n", last / first);
  return 0;
}
