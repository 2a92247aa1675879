// The real runtime host: the hosting runtime's sessions, objects and values, and the COM
// runtime's type library and conversions.
#include "frame/host.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/automation/utf16.h"
#include "platform/comrt/typelib.h"
#include "platform/win/debug_output.h"

namespace quorin::frame {

using namespace platform::automation;

namespace {
constexpr int failed = -1;

// The clock of the sessions when QUORIN_CLOCK names a date-time ("yyyy-mm-dd hh:mm:ss"): every
// read gives that moment, so a page's calls can be played with a known time (demos and tests).
// With QUORIN_CLOCK_STEP (whole seconds, 1 to 86400) each read of a session's clock is that much
// later than the one before, so that timed paths (the slow-query log) can be played too.
class SettledClock : public rt::Clock {
 public:
  SettledClock(rt::DateTime at, std::int64_t step) : at_(at), step_(step) {}
  rt::DateTime now() const override {
    if (step_ == 0) return at_;
    return at_.add_seconds(step_ * reads_.fetch_add(1));
  }

 private:
  rt::DateTime at_;
  std::int64_t step_;
  mutable std::atomic<std::int64_t> reads_{0};
};

std::shared_ptr<const rt::Clock> settled_clock() {
  const char* text = std::getenv("QUORIN_CLOCK");
  if (text == nullptr || *text == '\0') return nullptr;
  const auto at = rt::DateTime::parse(text);
  if (!at || !at->valid()) return nullptr;
  std::int64_t step = 0;
  if (const char* st = std::getenv("QUORIN_CLOCK_STEP"); st != nullptr && *st != '\0') {
    const std::string_view v(st);
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec == std::errc() && end == v.data() + v.size() && n >= 1 && n <= 86400) step = n;
  }
  return std::make_shared<SettledClock>(*at, step);
}
}  // namespace

int Host::thread_session(ThreadSessions& sessions, std::shared_ptr<rt::Session>* out) {
  *out = sessions.find(std::this_thread::get_id());
  return 0;
}

int Host::register_thread_session(ThreadSessions& sessions, const std::shared_ptr<rt::Session>& session) {
  try {
    return sessions.add(std::this_thread::get_id(), session) < 0 ? failed : 0;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

int Host::make_name(std::string_view text, std::string* out) {
  try {
    *out = text;
    return 0;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

int Host::create_session(const char16_t*, const std::string& library_list, int, int,
                         const rt::ClassRegistry* classes, std::shared_ptr<rt::Session>* out) {
  try {
    // The registry belongs to the module and outlives every session made from it.
    std::shared_ptr<const rt::ClassRegistry> reg(classes, [](const rt::ClassRegistry*) {});
    *out = std::make_shared<rt::Session>(std::move(reg), rt::LibraryList({library_list}));
    if (auto clock = settled_clock()) (*out)->set_clock(std::move(clock));
    return 0;
  } catch (...) {
    return failed;
  }
}

int Host::create_object(const std::string& class_name, rt::Session& session, rt::ObjectRef* out) {
  try {
    *out = session.create(class_name);
    return 0;
  } catch (const std::exception& e) {
    platform::win::output_debug_string(std::string("[comrt]\tcriar '") + class_name + "': " + e.what());
    return failed;
  }
}

int Host::type_library(const comrt::ModuleDescriptor& module, ITypeLib** out) {
  return comrt::module_type_library(module, out);
}

int Host::object_session(rt::Object& object, rt::Session** out) {
  if (!object.has_session()) return failed;
  *out = &object.session();
  return 0;
}

int Host::allocate_call(std::size_t) { return 0; }

int Host::typed_value(rt::Kind kind, rt::Session&, rt::Value* out) {
  *out = rt::Value::null(kind);
  return 0;
}

int Host::store_value(rt::Value& typed, rt::Value&& from) {
  try {
    typed = (from.kind() == typed.kind() || typed.kind() == rt::Kind::Any) ? std::move(from) : from.convert_to(typed.kind());
    return 0;
  } catch (const std::exception&) {
    return failed;
  }
}

int Host::call_argument(rt::Value& value, rt::ArgMode mode, rt::Argument* out) {
  if (&out->value != &value) out->value = std::move(value);
  out->mode = mode;
  return 0;
}

int Host::read_value(rt::Value&& value, rt::Kind kind, rt::Value* out) {
  try {
    if (value.kind() == kind || kind == rt::Kind::Any)
      *out = std::move(value);
    else
      *out = value.convert_to(kind);
    return 0;
  } catch (const std::exception&) {
    return failed;
  }
}

void Host::begin_call(rt::Object& object) { object.begin_call(); }
void Host::end_call(rt::Object& object) { object.end_call(); }

int Host::invoke(rt::Object& object, const rt::InterfaceMember& member, const std::string& function,
                 std::span<rt::Argument> args, rt::Value* result) {
  try {
    *result = member.function ? object.invoke_bound(*member.function, args) : object.invoke(function, args);
    return 0;
  } catch (const std::exception& e) {
    // The page sees only the failed status; the text goes to the debug output for whoever traces.
    platform::win::output_debug_string("[" + object.class_name() + "]\t" + function + ": " + e.what());
    return failed;
  }
}

int Host::find_property(rt::Object& object, const std::string& name, const rt::PropertyDef** out) {
  const rt::PropertyDef* p = object.class_def().property(name);
  if (!p) return failed;
  *out = p;
  return 0;
}

int Host::get_property(rt::Object& object, const rt::PropertyDef& property, rt::Value* out) {
  try {
    *out = property.get(object);
    return 0;
  } catch (const std::exception&) {
    return failed;
  }
}

int Host::set_property(rt::Object& object, const std::string& name, const rt::Value& value) {
  try {
    object.set_property(name, value);
    return 0;
  } catch (const std::exception&) {
    return failed;
  }
}

int Host::make_converter(rt::Session& session, std::optional<comrt::ConversionContext>* out) {
  out->emplace(session);
  return 0;
}

int Host::convert(comrt::ConversionContext& context, int code, void* dest, const void* src) {
  return comrt::convert(context, code, dest, src);
}

Host& runtime_host() {
  static Host host;  // stateless
  return host;
}

}  // namespace quorin::frame
