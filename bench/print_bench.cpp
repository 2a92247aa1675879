// A 1,000-row report to PDF: print_gs of the printable DataStore (the engine's layout and
// PostScript, then Ghostscript) against Ghostscript alone converting the same PostScript. The
// times are wall-clock (Ghostscript runs in a child process), so both sides use real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/session_drive.h"
#include "bench/ratio_reporter.h"
#include "objects/system_library.h"
#include "platform/dw/datastore.h"
#include "platform/dw/print.h"
#include "printing/ghostscript.h"
#include "printing/u_nv_pdf_printable.h"

namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace dw = platform::dw;

constexpr long rows = 1000;

class NoPrinter : public dw::PrintServices {
 public:
  std::string distill(const std::string&, const std::string&) override { return "no"; }
  std::string spool(const std::string&, const std::string&, std::string_view) override { return "no"; }
};

struct Fixture {
  Fixture() : dir(fs::temp_directory_path() / ("bench-print-" + std::to_string(::getpid()))) {
    fs::create_directories(dir);
    session = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), quorin::system_library_list(), "tellavo");
    quorin::set_session_drive(*session, platform::win::DriveMap::at(dir));
    std::string e;
    ds.create(
        "release 10;\ndatawindow(units=1 print.paper.size=9)\nheader(height=40)\ndetail(height=18)\nfooter(height=24)\n"
        "table(column=(type=long name=id dbname=\"id\") column=(type=char(40) name=name dbname=\"name\")\n"
        " column=(type=decimal(2) name=amount dbname=\"amount\"))\n"
        "text(band=header x=\"10\" y=\"5\" width=\"300\" height=\"20\" text=\"Relatório\" name=t)\n"
        "column(band=detail id=1 x=\"10\" y=\"1\" width=\"50\" height=\"16\" alignment=\"1\" name=id)\n"
        "column(band=detail id=2 x=\"70\" y=\"1\" width=\"250\" height=\"16\" name=name)\n"
        "column(band=detail id=3 x=\"330\" y=\"1\" width=\"100\" height=\"16\" format=\"#,##0.00\" alignment=\"1\" name=amount)\n"
        "compute(band=footer x=\"10\" y=\"2\" width=\"200\" height=\"20\" expression=\"'Página ' + page() + ' de ' + pageCount()\" name=p)\n",
        e);
    for (long i = 1; i <= rows; ++i)
      ds.append_retrieved_row({rt::Value::long_(static_cast<std::int32_t>(i)), rt::Value::string("Paciente " + std::to_string(i)),
                               rt::Value::decimal(rt::Decimal(static_cast<std::int64_t>(i * 137)))});
    ps_path = (dir / "same.ps").string();
    std::ofstream(ps_path, std::ios::binary) << dw::render_postscript(ds, "Relatório");
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::shared_ptr<rt::Session> session;
  dw::DataStore ds;
  std::string ps_path;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void print_gs(benchmark::State& state) {
  auto& f = fixture();
  NoPrinter none;
  quorin::u_nv_pdf_printable_ds p(*f.session, none, quorin::GhostscriptOptions{"", std::chrono::milliseconds(60000)});
  p.load(f.ds);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (p.print_gs("\\report") != 1) state.SkipWithError("print_gs failed");
  state.counters["wall_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                             static_cast<double>(state.iterations());
}

void gs_alone(benchmark::State& state) {
  auto& f = fixture();
  quorin::GhostscriptServices gs;
  const std::string pdf = (f.dir / "alone.pdf").string();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!gs.distill(f.ps_path, pdf).empty()) state.SkipWithError("gs failed");
  state.counters["wall_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                             static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("print_pdf/print_gs", print_gs)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("print_pdf/gs_alone", gs_alone)->UseRealTime()->Iterations(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Wall time per iteration of each side (Ghostscript's work is in its child process).
  const double alone = reporter.counter("print_pdf/gs_alone", "wall_s");
  reporter.report("1,000-row report to PDF through print_gs, against Ghostscript alone on the same PostScript",
                  alone > 0 ? reporter.counter("print_pdf/print_gs", "wall_s") / alone : 0, 1.3);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
