// Probe business classes for the frame's tests.
#include "frame/testing/probe_classes.h"

#include <atomic>

#include "frame/testing/probe_members.h"
#include "platform/runtime/strings.h"

namespace quorin::probe {

namespace {
struct Global {
  std::string value;
};
struct Stored {
  std::vector<std::shared_ptr<probe_child>> objects;
};
}  // namespace

void probe_base::of_store(const std::shared_ptr<probe_child>& ao_child) {
  session().state<Stored>().objects.push_back(ao_child);
}

QUORIN_CLASS(probe_base, rt::Object) {
  c.property("i_smensagem", &probe_base::i_smensagem);
  c.property("i_busarodbc", &probe_base::i_busarodbc);
  c.function("of_echo", &probe_base::of_echo, {"as_text"});
  c.function("debugend", &probe_base::debugend, {});
  c.function("of_store", &probe_base::of_store, {"ao_child"});
}

QUORIN_CLASS(probe_child, rt::Object) {
  c.property("is_name", &probe_child::is_name);
  c.function("of_name", &probe_child::of_name, {});
  c.function("of_global", &probe_child::of_global, {});
  c.function("of_keep", &probe_child::of_keep, {"ao_component"});
  c.function("of_kept_global", &probe_child::of_kept_global, {});
}

QUORIN_CLASS(probe_component, probe_base) {
  c.property("il_counter", &probe_component::il_counter);
  c.readonly_property("is_version", &probe_component::is_version);
  c.function("debugend", &probe_component::debugend, {});
  c.function("of_upper", &probe_component::of_upper, {"as_text"});
  c.function("of_append", &probe_component::of_append, {"as_io", "as_more"});
  c.function("of_add", &probe_component::of_add, {"al_a", "ad_b"});
  c.function("of_over", static_cast<std::int32_t (probe_component::*)(std::int32_t)>(&probe_component::of_over), {"al_n"});
  c.function("of_over", static_cast<std::int32_t (probe_component::*)(const std::string&)>(&probe_component::of_over), {"as_s"});
  c.function("of_any", &probe_component::of_any, {});
  c.function("of_fail", &probe_component::of_fail, {"as_io"});
  c.function("of_not", &probe_component::of_not, {"ab_value"});
  c.function("of_reverse", &probe_component::of_reverse, {"ablb_data"});
  c.function("of_split", &probe_component::of_split, {"as_text", "as_parts"});
  c.function("of_date", &probe_component::of_date, {"as_text"});
  c.function("of_datetime", &probe_component::of_datetime, {"as_text"});
  c.function("of_child", &probe_component::of_child, {"as_name"});
  c.function("of_child_name", &probe_component::of_child_name, {"ao_child"});
  c.function("of_set_global", &probe_component::of_set_global, {"as_value"});
  c.function("of_get_global", &probe_component::of_get_global, {});
  c.function("of_events", &probe_component::of_events, {});
  c.function("of_integer", &probe_component::of_integer, {"ai_value"});
}

namespace {
// Destructions of probe components in this process, read by tests through the module's export.
std::atomic<int> destroyed{0};
}  // namespace

void probe_component::constructor() { events_ = "constructor;"; }
void probe_component::destructor() { destroyed.fetch_add(1); }

std::string probe_component::of_upper(const std::string& as_text) { return rt::upper(as_text); }

std::int32_t probe_component::of_append(std::string& as_io, const std::string& as_more) {
  as_io += as_more;
  return static_cast<std::int32_t>(rt::len(as_io));
}

void probe_component::of_fail(std::string& as_io) {
  as_io = "alterado";
  throw rt::RuntimeError("falha provocada");
}

rt::Blob probe_component::of_reverse(const rt::Blob& ablb_data) { return rt::Blob(ablb_data.rbegin(), ablb_data.rend()); }

std::int32_t probe_component::of_split(const std::string& as_text, rt::StringArray& as_parts) {
  as_parts.clear();
  std::size_t start = 0;
  while (true) {
    std::size_t comma = as_text.find(',', start);
    as_parts.push_back(as_text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return static_cast<std::int32_t>(as_parts.size());
}

rt::Date probe_component::of_date(const std::string& as_text) {
  auto d = rt::Date::parse(as_text);
  if (!d) throw rt::RuntimeError("data inválida");
  return *d;
}

rt::DateTime probe_component::of_datetime(const std::string& as_text) {
  auto d = rt::DateTime::parse(as_text);
  if (!d) throw rt::RuntimeError("data e hora inválidas");
  return *d;
}

std::shared_ptr<probe_child> probe_component::of_child(const std::string& as_name) {
  auto child = session().create<probe_child>();
  child->is_name = as_name;
  return child;
}

std::string probe_component::of_child_name(const std::shared_ptr<probe_child>& ao_child) {
  return ao_child ? ao_child->is_name : std::string("(nulo)");
}

void probe_component::of_set_global(const std::string& as_value) { session().state<Global>().value = as_value; }
std::string probe_component::of_get_global() { return session().state<Global>().value; }

std::string probe_child::of_kept_global() {
  if (!kept_) return "(nada)";
  return kept_->invoke("of_get_global", {}).as_string();
}

namespace {
std::string& farewell() {
  static std::string last;
  return last;
}
}  // namespace

std::string probe_child::of_global() { return session().state<Global>().value; }
void probe_child::destructor() {
  farewell() = is_name + ": " + (has_session() ? session().state<Global>().value : std::string("no session"));
}
std::string child_farewell() { return farewell(); }

const rt::ClassRegistry* probe_classes() {
  static const rt::ClassRegistry registry = [] {
    rt::ClassRegistry r;
    r.add(probe_base::static_class());
    r.add(probe_component::static_class());
    r.add(probe_child::static_class());
    r.add(probe_members::static_class());
    return r;
  }();
  return &registry;
}

int destroyed_count() { return destroyed.load(); }

namespace comrt = platform::comrt;
using platform::automation::GUID;

const comrt::ModuleDescriptor& probe_descriptor() {
  static const std::string module_path = "probe-in-process";
  static const GUID libid{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
  static const GUID ids[4] = {
      {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}},
      {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03}},
      {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x04}},
      {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x05}},
  };
  static const comrt::ClassEntry entries[2] = {
      [] {
        comrt::ClassEntry c;
        c.clsid = &ids[0];
        c.interface = {&ids[1], "Iucom_probe", 1};
        c.coclass_name = "CoClass_probe_component";
        c.business_class = "probe_component";
        return c;
      }(),
      [] {
        comrt::ClassEntry c;
        c.clsid = &ids[2];
        c.interface = {&ids[3], "Iucom_missing", 1};
        c.coclass_name = "CoClass_probe_missing";
        c.business_class = "probe_missing";
        return c;
      }(),
  };
  static const comrt::ModuleDescriptor d = [] {
    comrt::ModuleDescriptor m;
    m.class_count = 2;
    m.session_library_path = &module_path;
    m.library_name = "ProbeCom";
    m.libid = &libid;
    m.classes = entries;
    m.business_classes = &probe_classes;
    return m;
  }();
  return d;
}

}  // namespace quorin::probe
