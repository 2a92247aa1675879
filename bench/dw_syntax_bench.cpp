// Reading a DataWindow source: the largest source of the shared corpus (or, without the corpus,
// a synthetic one of the same shape) read into the syntax tree and into the object model, per
// byte, against a plain C++ loop over the same bytes that does the least any reader must do
// (follow quotes and tilde escapes, count parentheses, equals signs and line ends). The ratios of
// their times are printed at the end. Not a test of correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/ratio_reporter.h"
#include "platform/dw/model.h"
#include "platform/dw/syntax.h"

namespace {

namespace fs = std::filesystem;

std::string largest_source(std::string& name) {
  const fs::path dir = fs::path(QUORIN_SOURCE_DIR) / ".." / "shared" / "corpus" / "srd" / "sales-example";
  std::uintmax_t best = 0;
  fs::path chosen;
  if (fs::is_directory(dir)) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".srd") continue;
      if (e.file_size() > best) {
        best = e.file_size();
        chosen = e.path();
      }
    }
  }
  if (!chosen.empty()) {
    std::ifstream f(chosen, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    name = chosen.filename().string();
    return ss.str();
  }
  // Synthetic: 60 columns with their labels, about the size of the largest corpus source.
  std::string s = "release 19;\r\ndatawindow(units=0 processing=1 print.margin.left=110 )\r\n"
                  "header(height=140 color=\"536870912\" )\r\ndetail(height=112 color=\"536870912\" )\r\ntable(";
  for (int i = 1; i <= 60; ++i)
    s += "column=(type=char(60) update=yes updatewhereclause=yes name=c" + std::to_string(i) + " dbname=\"t.c" +
         std::to_string(i) + "\" )\r\n ";
  s += "retrieve=\"SELECT * FROM t WHERE id = :id\" update=\"t\" updatewhere=1 arguments=((\"id\", number)) )\r\n";
  for (int i = 1; i <= 60; ++i) {
    const std::string n = std::to_string(i);
    s += "text(band=header alignment=\"2\" text=\"Column " + n + "\" border=\"0\" color=\"33554432\" x=\"" + n +
         "0\" y=\"32\" height=\"80\" width=\"219\" name=c" + n +
         "_t font.face=\"Segoe UI\" font.height=\"-11\" background.color=\"536870912\" )\r\n";
    s += "column(band=detail id=" + n + " alignment=\"0\" tabsequence=32766 x=\"" + n +
         "0\" y=\"16\" height=\"80\" width=\"219\" format=\"[general]\" name=c" + n +
         " edit.limit=60 font.height=\"-10~tif (currentRow()=getrow(),-11,-10) \" )\r\n";
  }
  s += "htmltable(border=\"1\" )\r\nexport.xml(headgroups=\"1\" )\r\n";
  name = "synthetic";
  return s;
}

// The reference loop.
void plain_loop(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::size_t parens = 0, equals = 0, lines = 0, quoted = 0;
    bool in_text = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (in_text) {
        if (c == '~') ++i;
        else if (c == '"') in_text = false;
        else ++quoted;
        continue;
      }
      if (c == '"') in_text = true;
      else if (c == '(' || c == ')') ++parens;
      else if (c == '=') ++equals;
      else if (c == '\n') ++lines;
    }
    benchmark::DoNotOptimize(parens + equals + lines + quoted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_tree(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    platform::dw::SyntaxResult r = platform::dw::parse_syntax(text);
    if (!r) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_model(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    platform::dw::ModelResult r = platform::dw::parse_model(text);
    if (!r) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void print_model(benchmark::State& state, const std::string& text) {
  const platform::dw::Model m = *platform::dw::parse_model(text).model;
  for (auto _ : state) {
    std::string out = m.print();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string name;
  const std::string text = largest_source(name);
  benchmark::RegisterBenchmark("dw_syntax/plain_byte_loop", plain_loop, text)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_syntax/parse_syntax", parse_tree, text)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_syntax/parse_model", parse_model, text)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_syntax/print_model", print_model, text)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("source %s, %zu bytes\n", name.c_str(), text.size());
  for (const char* b : {"dw_syntax/parse_syntax", "dw_syntax/parse_model", "dw_syntax/print_model"})
    reporter.print_ratio(b, "dw_syntax/plain_byte_loop");
  benchmark::Shutdown();
  return 0;
}
