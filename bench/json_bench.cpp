// The JSON encoder and decoder on 100,000 rows of five columns (long, text with quotes and
// accents, decimal, date-time, text with line breaks): nv_json's encoderowarray against
// nlohmann-json building and dumping the same document from the same DataStore rows, and the
// decoder (nv_json.decode) against nlohmann::json::parse of that text. The ratios of their median
// times are printed at the end (target 1 or less). Not a test of correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/ratio_reporter.h"
#include "messages/nv_json.h"
#include "platform/dw/datastore.h"

namespace {

using platform::dw::DataStore;
using platform::rt::Value;
namespace rt = platform::rt;

constexpr long row_total = 100000;

constexpr const char* source = R"src(release 19;
datawindow(units=0 processing=1)
table(column=(type=long name=id dbname="id")
 column=(type=char(40) name=name dbname="name")
 column=(type=decimal(2) name=amount dbname="amount")
 column=(type=datetime name=at dbname="at")
 column=(type=char(200) name=note dbname="note"))
)src";

// Built once, on first use, and kept for the whole run.
DataStore& rows() {
  static DataStore ds;
  static const bool filled = [] {
    std::string error;
    if (ds.create(source, error) != 1) std::fprintf(stderr, "%s\n", error.c_str());
    for (long i = 0; i < row_total; ++i) {
      const long r = ds.insert_row(0);
      ds.set_item(r, 1, Value::long_(static_cast<std::int32_t>(i)));
      ds.set_item(r, 2, Value::string("Paciente \"" + std::to_string(i) + "\" João"));
      ds.set_item(r, 3, Value::decimal(rt::Decimal::from_parts(i * 137 % 1000000, 2)));
      ds.set_item(r, 4, Value::datetime(rt::DateTime{{2024, 11, 1 + static_cast<int>(i % 28)}, {11, 54, 0, 0}}));
      ds.set_item(r, 5, Value::string("linha 1\r\nlinha 2\tfim " + std::to_string(i)));
    }
    return true;
  }();
  (void)filled;
  return ds;
}

std::string datetime_text(const rt::DateTime& dt) {
  std::string t = dt.to_string();
  t[10] = 'T';
  return t;
}

// nlohmann-json doing the encoder's work: the same document from the same rows.
void nlohmann_encode(benchmark::State& state) {
  DataStore& ds = rows();
  for (auto _ : state) {
    nlohmann::json doc;
    nlohmann::json cols = nlohmann::json::array();
    for (const auto& c : ds.model().table.columns) cols.push_back(c.name);
    doc["cols"] = std::move(cols);
    nlohmann::json out_rows = nlohmann::json::array();
    for (long r = 1; r <= ds.row_count(); ++r) {
      const platform::dw::RowView v = ds.row_view(r);
      nlohmann::json row = nlohmann::json::array();
      row.push_back(v.item(0).as_long());
      row.push_back(v.item(1).text());
      row.push_back(v.item(2).as_decimal().to_double());
      row.push_back(datetime_text(v.item(3).as_datetime()));
      row.push_back(v.item(4).text());
      out_rows.push_back(std::move(row));
    }
    doc["rows"] = std::move(out_rows);
    std::string text = doc.dump();
    benchmark::DoNotOptimize(text.data());
  }
}

void nv_json_encode(benchmark::State& state) {
  DataStore& ds = rows();
  quorin::nv_json json;
  for (auto _ : state) {
    std::string text = json.encoderowarray(ds);
    benchmark::DoNotOptimize(text.data());
  }
}

const std::string& encoded() {
  static const std::string text = quorin::nv_json().encoderowarray(rows());
  return text;
}

void nlohmann_decode(benchmark::State& state) {
  const std::string& text = encoded();
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(&doc);
  }
}

void nv_json_decode(benchmark::State& state) {
  const std::string& text = encoded();
  quorin::nv_json json;
  for (auto _ : state) {
    auto view = json.decode(text);
    benchmark::DoNotOptimize(view.get());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("json_encode/nlohmann", nlohmann_encode)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("json_encode/nv_json", nv_json_encode)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("json_decode/nlohmann", nlohmann_decode)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("json_decode/nv_json", nv_json_decode)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%ld rows of five columns, %zu bytes of JSON\n", row_total, encoded().size());
  reporter.print_ratio("json_encode/nv_json", "json_encode/nlohmann", 1.0);
  reporter.print_ratio("json_decode/nv_json", "json_decode/nlohmann", 1.0);
  benchmark::Shutdown();
  return 0;
}
