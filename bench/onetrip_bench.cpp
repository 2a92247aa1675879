// The one trip of the Web DataWindow server: onetripex on ucom_remote_datawindow (object name,
// browser, self link, the retrieval of 500 rows with the page's argument text, an empty action,
// the component's generate with the DataStore's service-class hooks, SQL rewriting and fix chain)
// against the engine alone retrieving the same 500 rows from the same SQLite file and answering
// DataWindow.Data.HTML. The ratio is what the system's own layers add. Not a test of correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/sqlite_rows.h"
#include "component/ucom_remote_datawindow.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/datastore.h"

namespace {

namespace rt = platform::rt;
namespace db = platform::db;

constexpr int kRows = 500;

constexpr const char* source = R"src(release 19;
datawindow(units=0 processing=1)
header(height=80)
detail(height=80)
table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname="rows500.id")
 column=(type=char(40) update=yes updatewhereclause=yes name=name dbname="rows500.name")
 column=(type=decimal(4) update=yes updatewhereclause=yes name=amount dbname="rows500.amount")
 column=(type=datetime update=yes updatewhereclause=yes name=stamp dbname="rows500.stamp")
 column=(type=long update=yes updatewhereclause=yes name=qty dbname="rows500.qty")
 retrieve="SELECT id, name, amount, stamp, qty FROM rows500 WHERE id >= :lo ORDER BY id" update="rows500"
 updatewhere=0 updatekeyinplace=no arguments=(("lo", number)))
text(band=header text="Id" x="1" name=id_t)
text(band=header text="Nome" x="2" name=name_t)
column(band=detail id=1 x="1" tabsequence=0 name=id)
column(band=detail id=2 x="2" tabsequence=10 name=name)
column(band=detail id=3 x="3" tabsequence=20 name=amount)
column(band=detail id=4 x="4" tabsequence=30 name=stamp)
column(band=detail id=5 x="5" tabsequence=40 name=qty)
compute(band=detail x="6" expression="amount * qty" name=total)
htmlgen(objectname="dw_b" pagesize=500)
)src";

struct Fixture {
  quorin::bench::TempFolder tmp;
  std::string file = (tmp.path() / "onetrip.db").string();
  Fixture() {
    db::Transaction t;
    quorin::bench::connect_sqlite(t, file);
    quorin::bench::create_rows(t, "rows500", kRows);
    t.commit();
    t.disconnect();
  }
};

Fixture& fixture() {
  static Fixture f;  // one file for both sides of the ratio
  return f;
}

void engine(benchmark::State& state) {
  db::Transaction t;
  quorin::bench::connect_sqlite(t, fixture().file);
  platform::dw::DataStore ds;
  std::string error;
  if (ds.create(source, error) != 1) state.SkipWithError(error.c_str());
  ds.set_trans_object(&t);
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (ds.retrieve({platform::dw::RetrieveArg(rt::Value::long_(1))}) != kRows) state.SkipWithError("retrieve");
    std::string html = ds.describe("DataWindow.Data.HTML");
    bytes = html.size();
    benchmark::DoNotOptimize(html);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void onetripex(benchmark::State& state) {
  using namespace quorin;
  auto registry = std::make_shared<rt::ClassRegistry>();
  rt::add_classes<nv_datastore, u_ds_print, ucom_msg, ucom_remote_datawindow>(*registry);
  auto s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
  quorin::bench::connect_sqlite(db::sqlca(*s), fixture().file);
  auto dw = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
  dw->activate();
  if (!dw->create(std::string(source)).empty()) state.SkipWithError("create");
  dw->settransobject();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string html = dw->onetripex(std::string("dw_b"), std::string("1"), std::string("Chrome"),
                                     std::string("/dw/dw_b"), std::string(""), std::string(""), std::string(""));
    if (dw->rowcount() != kRows) state.SkipWithError("onetripex");
    bytes = html.size();
    benchmark::DoNotOptimize(html);
  }
  dw->deactivate();
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("onetrip/engine", engine)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::RegisterBenchmark("onetrip/onetripex", onetripex)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  reporter.add_ratio("onetripex of 500 rows / engine retrieve + HTML", "onetrip/onetripex", "onetrip/engine", 1.5);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
