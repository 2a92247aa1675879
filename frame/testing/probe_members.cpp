// The members probe class: its description and its functions.
#include "frame/testing/probe_members.h"

#include <algorithm>

namespace quorin::probe {

QUORIN_CLASS(probe_members, rt::Object) {
  c.property("il_percent", &probe_members::percent, &probe_members::set_percent);
  c.declared_property<bool>("ib_trace");
  c.property("is_name", &probe_members::name, &probe_members::set_name);
  c.readonly_property("il_changes", &probe_members::changes);
  c.declared_readonly_property<std::string>("is_code");
  c.declared_function<std::int32_t(std::string&, std::int32_t)>("of_missing", {"as_io", "al_n"});
  c.function("of_ref_integer", &probe_members::of_ref_integer, {"ai"});
  c.function("of_ref_long", &probe_members::of_ref_long, {"al"});
  c.function("of_ref_ulong", &probe_members::of_ref_ulong, {"aul"});
  c.function("of_ref_longlong", &probe_members::of_ref_longlong, {"all"});
  c.function("of_ref_real", &probe_members::of_ref_real, {"ar"});
  c.function("of_ref_double", &probe_members::of_ref_double, {"ad"});
  c.function("of_ref_boolean", &probe_members::of_ref_boolean, {"ab"});
  c.function("of_ref_date", &probe_members::of_ref_date, {"ad"});
  c.function("of_ref_datetime", &probe_members::of_ref_datetime, {"adt"});
  c.function("of_ref_time", &probe_members::of_ref_time, {"at"});
  c.function("of_ref_decimal", &probe_members::of_ref_decimal, {"adec"});
  c.function("of_ref_blob", &probe_members::of_ref_blob, {"ablb"});
  c.function("of_ref_any", &probe_members::of_ref_any, {"aa"});
  c.function("of_ref_child", &probe_members::of_ref_child, {"ao"});
  c.function("of_ref_null_text", &probe_members::of_ref_null_text, {"as"});
  c.function("of_ref_count", &probe_members::of_ref_count, {"as_items"});
  c.function("of_ref_fail", &probe_members::of_ref_fail, {"al"});
}

bool probe_members::set_percent(std::int32_t al_value) {
  if (al_value < 0 || al_value > 100) return false;
  percent_ = al_value;
  ++changes_;
  return true;
}

void probe_members::set_name(const std::string& as_value) {
  if (as_value.empty()) throw rt::RuntimeError("nome vazio");
  name_ = as_value;
  ++changes_;
}

std::int32_t probe_members::of_ref_ulong(std::uint32_t& aul) {
  aul += 1;
  return 1;
}
std::int32_t probe_members::of_ref_longlong(std::int64_t& all) {
  all *= 1000;
  return 1;
}
std::int32_t probe_members::of_ref_real(float& ar) {
  ar *= 2;
  return 1;
}
std::int32_t probe_members::of_ref_double(double& ad) {
  ad /= 4;
  return 1;
}
std::int32_t probe_members::of_ref_boolean(bool& ab) {
  ab = !ab;
  return 1;
}
std::int32_t probe_members::of_ref_date(rt::Date& ad) {
  ad = ad.add_days(1);
  return 1;
}
std::int32_t probe_members::of_ref_datetime(rt::DateTime& adt) {
  adt = adt.add_seconds(3600);
  return 1;
}
std::int32_t probe_members::of_ref_time(rt::Time& at) {
  at.minute += 1;
  return 1;
}
std::int32_t probe_members::of_ref_decimal(rt::Decimal& adec) {
  adec += *rt::Decimal::parse("0.01");
  return 1;
}
std::int32_t probe_members::of_ref_blob(rt::Blob& ablb) {
  std::reverse(ablb.begin(), ablb.end());
  return 1;
}
std::int32_t probe_members::of_ref_any(rt::Value& aa) {
  aa = rt::Value::string("[" + aa.to_string() + "]");
  return 1;
}
std::int32_t probe_members::of_ref_child(std::shared_ptr<probe_child>& ao) {
  auto fresh = session().create<probe_child>();
  fresh->is_name = (ao ? ao->is_name : std::string("nenhum")) + "+";
  ao = fresh;
  return 1;
}
std::int32_t probe_members::of_ref_null_text(std::optional<std::string>& as) {
  as.reset();
  return 1;
}
std::int32_t probe_members::of_ref_fail(std::int32_t& al) {
  al = -1;
  throw rt::RuntimeError("falha provocada");
}

}  // namespace quorin::probe
