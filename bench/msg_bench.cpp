// The message list with 10,000 messages (ids, the six types, texts with markup, quotes, CR LF,
// accents and characters above Latin-1, some null fields): ucom_msg's XML out (uof_tostring)
// against a plain writer with the same escaping, its XML back (uof_fromstring into an empty list)
// against a plain libxml2 walk that collects the three fields, its JSON out (uof_to_json) against
// a plain writer, and the decoder on that JSON against nlohmann::json::parse. The plain writers
// are checked to write the very document the list writes. Not a test of correctness.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "messages/json_text.h"
#include "messages/nv_json.h"
#include "messages/ucom_msg.h"
#include "objects/system_library.h"
#include "platform/dw/exchange.h"
#include "platform/runtime/session.h"

namespace {

namespace rt = platform::rt;
using quorin::ucom_msg;

constexpr int message_total = 10000;

struct Message {
  std::optional<std::string> id;
  std::optional<std::int32_t> type;
  std::optional<std::string> text;
};

const std::vector<Message>& messages() {
  static const std::vector<Message> list = [] {
    std::vector<Message> out;
    out.reserve(message_total);
    for (int i = 0; i < message_total; ++i) {
      Message m;
      if (i % 3 == 0) m.id = "campo_" + std::to_string(i);
      else m.id = "";
      m.type = i % 6;
      if (i % 97 == 0) {
        m.id.reset();
        m.type.reset();
      } else if (i % 5 == 0) {
        m.text = "Valor <" + std::to_string(i) + "> & \"citação\" 'x'\r\nlinha 2 € 日本";
      } else {
        m.text = "Paciente " + std::to_string(i) + " não encontrado na agenda de hoje";
      }
      out.push_back(std::move(m));
    }
    return out;
  }();
  return list;
}

struct Fixture {
  std::shared_ptr<rt::Session> session;
  std::shared_ptr<ucom_msg> full;   // the 10,000 messages
  std::shared_ptr<ucom_msg> empty;  // read into by the XML back benchmark
  std::string xml, json;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    auto registry = std::make_shared<rt::ClassRegistry>();
    registry->add(ucom_msg::static_class());
    x.session = std::make_shared<rt::Session>(registry, quorin::system_library_list());
    x.full = x.session->create_as<ucom_msg>("ucom_msg");
    x.empty = x.session->create_as<ucom_msg>("ucom_msg");
    for (const Message& m : messages()) {
      const std::int32_t n = x.full->uof_add_msg();
      x.full->uof_set_msg_id(n, m.id);
      x.full->uof_set_msg_type(n, m.type);
      x.full->uof_set_msg(n, m.text);
    }
    x.xml = x.full->uof_tostring();
    x.json = x.full->uof_to_json();
    return x;
  }();
  return f;
}

void plain_xml(std::string& out) {
  out = R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="no"?><msg>)";
  for (const Message& m : messages()) {
    out += "<it><id>";
    if (m.id) platform::dw::append_xml_escaped(out, *m.id, true, false);
    out += "</id><tp>";
    if (m.type) out += std::to_string(*m.type);
    out += "</tp><tx>";
    if (m.text) platform::dw::append_xml_escaped(out, *m.text, true, false);
    out += "</tx></it>";
  }
  out += "</msg>";
}

void plain_json(std::string& out) {
  out = R"({"cols":["smsgid","nmsgtype","smsgtexto"],"rows":[)";
  bool first = true;
  for (const Message& m : messages()) {
    if (!first) out += ',';
    first = false;
    out += '[';
    if (m.id) quorin::json::append_quoted(out, *m.id);
    else out += "null";
    out += ',';
    if (m.type) out += std::to_string(*m.type);
    else out += "null";
    out += ',';
    if (m.text) quorin::json::append_quoted(out, *m.text);
    else out += "null";
    out += ']';
  }
  out += "]}";
}

void xml_out_plain(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    plain_xml(out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != fixture().xml) state.SkipWithError("the plain writer's XML is not the list's");
}

void xml_out_msg(benchmark::State& state) {
  ucom_msg& list = *fixture().full;
  for (auto _ : state) {
    std::string xml = list.uof_tostring();
    benchmark::DoNotOptimize(xml.data());
  }
}

void xml_back_libxml2(benchmark::State& state) {
  const std::string& d = fixture().xml;
  std::vector<Message> rows;
  rows.reserve(message_total);
  for (auto _ : state) {
    xmlDoc* doc = xmlReadMemory(d.data(), static_cast<int>(d.size()), nullptr, nullptr, XML_PARSE_NONET);
    rows.clear();
    for (xmlNode* it = xmlDocGetRootElement(doc)->children; it; it = it->next) {
      Message m;
      for (xmlNode* c = it->children; c; c = c->next) {
        xmlChar* t = xmlNodeGetContent(c);
        std::string text = reinterpret_cast<const char*>(t);
        xmlFree(t);
        if (xmlStrEqual(c->name, BAD_CAST "id")) m.id = std::move(text);
        else if (xmlStrEqual(c->name, BAD_CAST "tp")) m.type = text.empty() ? std::nullopt : std::optional(std::stoi(text));
        else m.text = std::move(text);
      }
      rows.push_back(std::move(m));
    }
    xmlFreeDoc(doc);
    benchmark::DoNotOptimize(rows.data());
  }
  if (rows.size() != static_cast<std::size_t>(message_total)) state.SkipWithError("libxml2 read another count");
}

void xml_back_msg(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.empty->deactivate();  // empties the list
    state.ResumeTiming();
    if (f.empty->uof_fromstring(f.xml) != message_total) state.SkipWithError("the list read another count");
  }
  if (f.empty->uof_tostring() != f.xml) state.SkipWithError("the list read back is not the same");
}

void json_out_plain(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    plain_json(out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != fixture().json) state.SkipWithError("the plain writer's JSON is not the list's");
}

void json_out_msg(benchmark::State& state) {
  ucom_msg& list = *fixture().full;
  for (auto _ : state) {
    std::string json = list.uof_to_json();
    benchmark::DoNotOptimize(json.data());
  }
}

void json_back_nlohmann(benchmark::State& state) {
  const std::string& text = fixture().json;
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(&doc);
  }
}

void json_back_nv_json(benchmark::State& state) {
  const std::string& text = fixture().json;
  quorin::nv_json json;
  for (auto _ : state) {
    auto view = json.decode(text);
    benchmark::DoNotOptimize(view.get());
  }
}

}  // namespace

int main(int argc, char** argv) {
  fixture();
  const auto reg = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Repetitions(5);
  };
  reg("msg_xml_out/plain", xml_out_plain);
  reg("msg_xml_out/ucom_msg", xml_out_msg);
  reg("msg_xml_back/libxml2", xml_back_libxml2);
  reg("msg_xml_back/ucom_msg", xml_back_msg);
  reg("msg_json_out/plain", json_out_plain);
  reg("msg_json_out/ucom_msg", json_out_msg);
  reg("msg_json_back/nlohmann", json_back_nlohmann);
  reg("msg_json_back/nv_json", json_back_nv_json);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  reporter.add_ratio("ucom_msg XML out (10,000 messages), against a plain writer", "msg_xml_out/ucom_msg",
                     "msg_xml_out/plain", 3);
  reporter.add_ratio("ucom_msg XML back, against a plain libxml2 walk", "msg_xml_back/ucom_msg",
                     "msg_xml_back/libxml2", 2);
  reporter.add_ratio("ucom_msg JSON out, against a plain writer", "msg_json_out/ucom_msg", "msg_json_out/plain", 2);
  reporter.add_ratio("decoding the list's JSON, against nlohmann::json::parse", "msg_json_back/nv_json",
                     "msg_json_back/nlohmann", 1);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d messages: %zu bytes of XML, %zu bytes of JSON\n", message_total, fixture().xml.size(),
              fixture().json.size());
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
