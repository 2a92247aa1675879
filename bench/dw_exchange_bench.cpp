// Data exchange of message rows: DataWindow.Data.XML of 10k, 100k and 1M rows through the message
// list's export template against a plain writer of the same document (same escaping, no
// template, its output buffer reused across iterations), and, at 100,000 rows, ImportString
// of that document against a plain libxml2 walk that only collects the texts, and ImportString of
// tab-separated text against a plain split with the same number conversion. The ratios of their
// median times are printed at the end. Not a test of correctness.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/sizes.h"
#include "platform/dw/datastore.h"
#include "platform/dw/exchange.h"

namespace {

using platform::dw::DataStore;
using platform::rt::Value;

constexpr long row_total = 100000;  // the imports
constexpr long max_rows = 1000000;   // the largest export

constexpr const char* source = R"src(release 19;
datawindow(units=0 processing=1)
table(column=(type=char(40) name=smsgid dbname="smsgid")
 column=(type=long name=nmsgtype dbname="nmsgtype")
 column=(type=char(204800) name=smsgtexto dbname="smsgtexto"))
export.xml(includewhitespace="0" usetemplate="template-xml" template=(comment="" encoding="ISO-8859-1" name="template-xml" xml="<msg><it __pbband=~"detail~"><id>smsgid</id><tp>nmsgtype</tp><tx>smsgtexto</tx></it></msg>" ) )
import.xml(usetemplate="template-xml")
)src";

struct Message {
  std::string id;
  std::int32_t type;
  std::string text;
};

const std::vector<Message>& messages() {
  static const std::vector<Message> m = [] {
    std::vector<Message> out;
    out.reserve(max_rows);
    for (long i = 0; i < max_rows; ++i)
      out.push_back({"id" + std::to_string(i), static_cast<std::int32_t>(i % 6),
                     "Mensagem número " + std::to_string(i) + " com <marcas> & acentos: ação"});
    return out;
  }();
  return m;
}

platform::dw::Model model() {
  auto m = platform::dw::parse_model(source);
  return m ? std::move(*m.model) : platform::dw::Model{};
}

void fill(DataStore& ds, long rows = row_total) {
  for (long i = 0; i < rows; ++i) {
    const Message& m = messages()[static_cast<std::size_t>(i)];
    ds.append_retrieved_row({Value::string(m.id), Value::long_(m.type), Value::string(m.text)});
  }
}

const std::string& document() {
  static const std::string d = [] {
    DataStore ds(model());
    fill(ds);
    return ds.data_xml();
  }();
  return d;
}

const std::string& tabbed() {
  static const std::string t = [] {
    std::string out;
    for (long i = 0; i < row_total; ++i) {
      const Message& m = messages()[static_cast<std::size_t>(i)];
      out += m.id + "\t" + std::to_string(m.type) + "\t" + m.text + "\r\n";
    }
    return out;
  }();
  return t;
}

void plain_xml_writer(benchmark::State& state, long rows) {
  std::string out;
  for (auto _ : state) {
    out = R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="no"?><msg>)";
    for (long i = 0; i < rows; ++i) {
      const Message& m = messages()[static_cast<std::size_t>(i)];
      out += "<it><id>";
      platform::dw::append_xml_escaped(out, m.id, true, false);
      out += "</id><tp>";
      out += std::to_string(m.type);
      out += "</tp><tx>";
      platform::dw::append_xml_escaped(out, m.text, true, false);
      out += "</tx></it>";
    }
    out += "</msg>";
    benchmark::DoNotOptimize(out.data());
  }
}

void datastore_data_xml(benchmark::State& state, long rows) {
  DataStore ds(model());
  fill(ds, rows);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string xml = ds.data_xml();
    if (size == 0) size = xml.size();
    if (xml.size() != size || xml.empty()) state.SkipWithError("unexpected document");
    benchmark::DoNotOptimize(xml.data());
  }
}

void plain_xml_reader(benchmark::State& state) {
  const std::string& d = document();
  std::vector<Message> rows;
  for (auto _ : state) {
    xmlDoc* doc = xmlReadMemory(d.data(), static_cast<int>(d.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    rows.clear();
    for (xmlNode* it = xmlDocGetRootElement(doc)->children; it; it = it->next) {
      Message m{};
      for (xmlNode* c = it->children; c; c = c->next) {
        xmlChar* t = xmlNodeGetContent(c);
        const std::string text = reinterpret_cast<const char*>(t);
        xmlFree(t);
        if (xmlStrEqual(c->name, BAD_CAST "id")) m.id = text;
        else if (xmlStrEqual(c->name, BAD_CAST "tp")) m.type = std::stoi(text);
        else m.text = text;
      }
      rows.push_back(std::move(m));
    }
    xmlFreeDoc(doc);
    benchmark::DoNotOptimize(rows.data());
  }
}

void datastore_import_xml(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DataStore ds(model());
    state.ResumeTiming();
    if (ds.import_string(document()) != row_total) state.SkipWithError(ds.last_error().c_str());
    state.PauseTiming();
    ds.reset();
    state.ResumeTiming();
  }
}

void plain_text_reader(benchmark::State& state) {
  const std::string& t = tabbed();
  std::vector<std::vector<Value>> rows;
  for (auto _ : state) {
    rows.clear();
    std::size_t start = 0;
    while (start < t.size()) {
      const std::size_t end = t.find("\r\n", start);
      const std::string_view line(t.data() + start, end - start);
      const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
      rows.push_back({Value::string(std::string(line.substr(0, a))),
                      Value::string(std::string(line.substr(a + 1, b - a - 1))).convert_to(platform::rt::Kind::Long),
                      Value::string(std::string(line.substr(b + 1)))});
      start = end + 2;
    }
    benchmark::DoNotOptimize(rows.data());
  }
}

void datastore_import_text(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DataStore ds(model());
    state.ResumeTiming();
    if (ds.import_string(tabbed()) != row_total) state.SkipWithError(ds.last_error().c_str());
    state.PauseTiming();
    ds.reset();
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (long rows : quorin::bench::kSizes) {
    const int reps = quorin::bench::repetitions_for(rows);
    benchmark::RegisterBenchmark(quorin::bench::sized("dw_xml_export/plain_writer", rows).c_str(),
                                 plain_xml_writer, rows)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(reps);
    benchmark::RegisterBenchmark(quorin::bench::sized("dw_xml_export/datastore", rows).c_str(),
                                 datastore_data_xml, rows)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(reps);
  }
  benchmark::RegisterBenchmark("dw_xml_import/plain_reader", plain_xml_reader)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_xml_import/datastore", datastore_import_xml)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_text_import/plain_reader", plain_text_reader)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("dw_text_import/datastore", datastore_import_text)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("imports: %ld message rows\n", row_total);
  for (long rows : quorin::bench::kSizes)
    reporter.print_ratio(quorin::bench::sized("dw_xml_export/datastore", rows),
                         quorin::bench::sized("dw_xml_export/plain_writer", rows));
  reporter.print_ratio("dw_xml_import/datastore", "dw_xml_import/plain_reader");
  reporter.print_ratio("dw_text_import/datastore", "dw_text_import/plain_reader");
  benchmark::Shutdown();
  return 0;
}
