// HTML generation of the Web DataWindow: DataWindow.Data.HTML (the store's member, and through
// Describe) of a page of 500 rows
// of ten columns (texts, decimals, longs, a date; a computed field) against a plain loop that
// writes the same values' texts into a string, its buffer reused. The ratio of their median times
// is printed at the end (target 3). Not a test of correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/dw/datastore.h"

namespace {

using platform::dw::DataStore;
using platform::rt::Value;

constexpr long kRows = 500;

constexpr const char* source = R"src(release 19;
datawindow(units=0 processing=1)
header(height=80)
detail(height=80)
table(column=(type=long key=yes update=yes name=id dbname="id")
 column=(type=char(40) update=yes name=name dbname="name")
 column=(type=char(60) update=yes name=street dbname="street")
 column=(type=char(30) update=yes name=city dbname="city")
 column=(type=char(2) update=yes name=uf dbname="uf")
 column=(type=decimal(2) update=yes name=amount dbname="amount")
 column=(type=decimal(2) update=yes name=tax dbname="tax")
 column=(type=decimal(4) update=yes name=rate dbname="rate")
 column=(type=long update=yes name=qty dbname="qty")
 column=(type=date update=yes name=born dbname="born")
 update="t" updatewhere=0)
text(band=header text="Id" x="1" name=id_t)
text(band=header text="Nome" x="2" name=name_t)
column(band=detail id=1 x="1" tabsequence=0 name=id)
column(band=detail id=2 x="2" tabsequence=10 name=name)
column(band=detail id=3 x="3" tabsequence=20 name=street)
column(band=detail id=4 x="4" tabsequence=30 name=city)
column(band=detail id=5 x="5" tabsequence=40 name=uf)
column(band=detail id=6 x="6" tabsequence=50 name=amount)
column(band=detail id=7 x="7" tabsequence=60 name=tax)
column(band=detail id=8 x="8" tabsequence=70 name=rate)
column(band=detail id=9 x="9" tabsequence=80 name=qty)
column(band=detail id=10 x="10" tabsequence=90 name=born)
htmlgen(objectname="dw_b" pagesize=500)
)src";

std::vector<std::vector<Value>> rows() {
  std::vector<std::vector<Value>> out;
  for (long i = 1; i <= kRows; ++i) {
    out.push_back({Value::long_(static_cast<std::int32_t>(i)), Value::string("Paciente " + std::to_string(i)),
                   Value::string("Rua das Flores, " + std::to_string(i * 7) + " <apto>"), Value::string("São Paulo"),
                   Value::string("SP"), Value::decimal(*platform::rt::Decimal::parse(std::to_string(i) + ".25")),
                   Value::decimal(*platform::rt::Decimal::parse("1.5")),
                   Value::decimal(*platform::rt::Decimal::parse("0.0125")),
                   Value::long_(static_cast<std::int32_t>(i % 13)),
                   Value::date(*platform::rt::Date::parse("2024-03-15"))});
  }
  return out;
}

void datastore_html(benchmark::State& state) {
  std::string error;
  DataStore ds;
  ds.create(source, error);
  for (auto& r : rows()) ds.append_retrieved_row(r);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string html = ds.data_html();
    bytes = html.size();
    benchmark::DoNotOptimize(html);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The same through Describe, as pages ask for it (the property layer copies the answer).
void describe_html(benchmark::State& state) {
  std::string error;
  DataStore ds;
  ds.create(source, error);
  for (auto& r : rows()) ds.append_retrieved_row(r);
  for (auto _ : state) {
    std::string html = ds.describe("DataWindow.Data.HTML");
    benchmark::DoNotOptimize(html);
  }
}

void plain_loop(benchmark::State& state) {
  const auto data = rows();
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const auto& row : data) {
      for (const Value& v : row) {
        out += v.to_string();
        out += ',';
      }
      out += '\n';
    }
    benchmark::DoNotOptimize(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("dw_html/plain_loop", plain_loop)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_html/datastore", datastore_html)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_html/describe", describe_html)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("HTML of %ld rows of ten columns\n", kRows);
  reporter.print_ratio("dw_html/datastore", "dw_html/plain_loop", 3);
  reporter.print_ratio("dw_html/describe", "dw_html/plain_loop", 3);
  benchmark::Shutdown();
  return 0;
}
