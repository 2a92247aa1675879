// u_nv_registro: the typed text forms over the registry store of platform/win.
#include "winsvc/u_nv_registro.h"

#include <utility>

#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/environment.h"
#include "platform/win/registry.h"
#include "util/string_helpers.h"

namespace quorin {

namespace {

namespace win = platform::win;
namespace rt = platform::rt;

const std::string list_separator = "], [";

}  // namespace

u_nv_registro::u_nv_registro() : i_drive(win::ProcessEnvironment{}) {}

u_nv_registro::u_nv_registro(win::DriveMap drive) : i_drive(std::move(drive)) {}

// ---- text forms --------------------------------------------------------------------------

std::string u_nv_registro::text_of(const rt::DateTime& value) { return value.to_string(); }

std::string u_nv_registro::text_of(const rt::StringArray& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += list_separator;
    text += values[i];
  }
  return text + "]";
}

rt::DateTime u_nv_registro::datetime_of(const std::string& text) {
  rt::DateTime value;
  value.date = rt::Date::parse(rt::left(text, 10)).value_or(rt::Date{});
  value.time = rt::Time::parse(rt::mid(text, 11)).value_or(rt::Time{});
  return value;
}

std::int32_t u_nv_registro::long_of(const std::string& text) {
  try {
    rt::Value v = rt::Value::string(text).convert_to(rt::Kind::Long);
    return v.is_null() ? 0 : v.as_long();
  } catch (const rt::RuntimeError&) {
    return 0;
  }
}

rt::StringArray u_nv_registro::list_of(const std::string& text) {
  // The text without its first and last character, split as every list of the system is: so
  // "[]", a text of one character and the empty text each give one empty item, as the written
  // form of a list holding one empty item does.
  const std::int64_t n = rt::len(text);
  const std::string inner = n > 2 ? rt::mid(text, 2, n - 2) : std::string();
  rt::StringArray items;
  detail::split_text(inner, list_separator, 0, items);
  return items;
}

// Opens the store and runs one operation on it: 1, or -1 with the Windows error kept.
std::int32_t u_nv_registro::on_store(const std::function<win::ErrorCode(win::Registry&)>& operation) {
  auto store = win::Registry::open(i_drive, i_busy_ms);
  win::ErrorCode e = store ? operation(store.value()) : store.error();
  if (e != win::error_success) {
    i_nlasterror = e;
    return -1;
  }
  return 1;
}

// ---- writing -------------------------------------------------------------------------------

std::int32_t u_nv_registro::set(const std::string& as_key, const std::string& as_value_name,
                                const std::string& as_value) {
  return update(as_key, as_value_name, [&](const std::optional<std::string>&) { return as_value; });
}

std::int32_t u_nv_registro::set(const std::string& as_key, const std::string& as_value_name,
                                const rt::Date& adt_value) {
  return set(as_key, as_value_name, adt_value.to_string());
}

std::int32_t u_nv_registro::set(const std::string& as_key, const std::string& as_value_name,
                                const rt::DateTime& adthr_value) {
  return set(as_key, as_value_name, text_of(adthr_value));
}

std::int32_t u_nv_registro::set(const std::string& as_key, const std::string& as_value_name,
                                std::int32_t al_value) {
  return set(as_key, as_value_name, std::to_string(al_value));
}

std::int32_t u_nv_registro::set(const std::string& as_key, const std::string& as_value_name,
                                double ad_value) {
  return set(as_key, as_value_name, rt::Value::double_(ad_value).to_string());
}

std::int32_t u_nv_registro::set(const std::string& as_key, const std::string& as_value_name,
                                bool ab_value) {
  return set(as_key, as_value_name, std::string(ab_value ? "S" : "N"));
}

std::int32_t u_nv_registro::set(const std::string& as_key, const std::string& as_value_name,
                                const rt::StringArray& as_values) {
  return set(as_key, as_value_name, text_of(as_values));
}

std::int32_t u_nv_registro::update(
    const std::string& as_key, const std::string& as_value_name,
    const std::function<std::string(const std::optional<std::string>&)>& change) {
  const std::string key = full_key(as_key);
  return on_store([&](win::Registry& store) {
    return store.transact([&](win::Registry& reg) {
      win::ErrorCode c = reg.create_key(key);
      if (c != win::error_success) return c;
      std::optional<std::string> old;
      if (auto v = reg.get_value(key, as_value_name))
        if (auto text = v->as_string()) old = *text;
      return reg.set_value(key, as_value_name, win::RegValue::sz(change(old)));
    });
  });
}

// ---- reading -------------------------------------------------------------------------------

std::int32_t u_nv_registro::get(const std::string& as_key, const std::string& as_value_name,
                                std::string& as_value) {
  return on_store([&](win::Registry& store) {
    auto v = store.get_value(full_key(as_key), as_value_name);
    if (!v) return v.error();
    auto text = v->as_string();
    if (!text) return text.error();
    as_value = *text;
    return win::error_success;
  });
}

std::int32_t u_nv_registro::get(const std::string& as_key, const std::string& as_value_name,
                                rt::Date& adt_value) {
  std::string text;
  std::int32_t r = get(as_key, as_value_name, text);
  adt_value = rt::Date::parse(text).value_or(rt::Date{});
  return r;
}

std::int32_t u_nv_registro::get(const std::string& as_key, const std::string& as_value_name,
                                std::int32_t& al_value) {
  std::string text;
  std::int32_t r = get(as_key, as_value_name, text);
  al_value = long_of(text);
  return r;
}

std::int32_t u_nv_registro::get(const std::string& as_key, const std::string& as_value_name,
                                rt::DateTime& adthr_value) {
  std::string text;
  std::int32_t r = get(as_key, as_value_name, text);
  adthr_value = datetime_of(text);
  return r;
}

std::int32_t u_nv_registro::get(const std::string& as_key, const std::string& as_value_name,
                                double& ad_value) {
  std::string text;
  std::int32_t r = get(as_key, as_value_name, text);
  try {
    rt::Value v = rt::Value::string(text).convert_to(rt::Kind::Double);
    ad_value = v.is_null() ? 0.0 : v.as_double();
  } catch (const rt::RuntimeError&) {
    ad_value = 0.0;
  }
  return r;
}

std::int32_t u_nv_registro::get(const std::string& as_key, const std::string& as_value_name,
                                bool& ab_value) {
  std::string text;
  std::int32_t r = get(as_key, as_value_name, text);
  ab_value = text == "S";
  return r;
}

std::int32_t u_nv_registro::get(const std::string& as_key, const std::string& as_value_name,
                                rt::StringArray& as_values) {
  std::string text;
  std::int32_t r = get(as_key, as_value_name, text);
  as_values = list_of(text);
  return r;
}

// ---- keys and removal ----------------------------------------------------------------------

std::int32_t u_nv_registro::remove(const std::string& as_key, const std::string& as_value_name) {
  return on_store([&](win::Registry& store) { return store.delete_value(full_key(as_key), as_value_name); });
}

std::int32_t u_nv_registro::remove(const std::string& as_key) {
  return on_store([&](win::Registry& store) { return store.delete_key(full_key(as_key)); });
}

std::int32_t u_nv_registro::keys(const std::string& as_key, rt::StringArray& as_sub_keys) {
  return on_store([&](win::Registry& store) {
    auto names = store.subkeys(full_key(as_key));
    if (!names) return names.error();
    as_sub_keys = *names;
    return win::error_success;
  });
}

std::int32_t u_nv_registro::values(const std::string& as_key, rt::StringArray& as_values_name) {
  return on_store([&](win::Registry& store) {
    auto names = store.value_names(full_key(as_key));
    if (!names) return names.error();
    as_values_name = *names;
    return win::error_success;
  });
}

}  // namespace quorin
