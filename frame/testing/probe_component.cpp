// The component-shaped probe class: connect and enlist at activation, vote, disconnect at
// deactivation.
#include "frame/testing/probe_component.h"

#include "frame/testing/probe_classes.h"
#include "platform/automation/dispatch_object.h"
#include "platform/comrt/context.h"
#include "platform/runtime/error.h"

namespace quorin::probe {

namespace au = platform::automation;
namespace comrt = platform::comrt;

QUORIN_CLASS(probe_database, rt::Object) {
  c.function("of_insert", &probe_database::of_insert, {"as_name"});
  c.function("of_count", &probe_database::of_count, {});
  c.function("of_setcomplete", &probe_database::of_setcomplete, {});
  c.function("of_setabort", &probe_database::of_setabort, {});
  c.function("of_throw", &probe_database::of_throw, {});
  c.function("of_isconnected", &probe_database::of_isconnected, {});
  c.function("of_sqlerrtext", &probe_database::of_sqlerrtext, {});
}

namespace {

// A value of the request's Session.Contents, else of Request(name) (form, query ...); "" when
// neither has it or there is no object context.
std::string request_value(const char* name) {
  comrt::ObjectContext* ctx = comrt::current_context();
  if (ctx == nullptr) return {};
  const std::pair<const char*, const char*> lookups[] = {{"Session", "Contents"}, {"Request", "Item"}};
  for (const auto& [item, member] : lookups) {
    au::ComPtr<au::IDispatch> object = ctx->item(item);
    if (!object) continue;
    au::Variant value;
    if (au::FAILED(au::invoke_by_name(object.get(), member, au::DISPATCH_METHOD | au::DISPATCH_PROPERTYGET,
                                  {au::Variant::string(name)}, &value)))
      continue;
    const std::optional<std::string> text = value.to_text();
    if (text && !text->empty()) return *text;
  }
  return {};
}

}  // namespace

void probe_database::activate() {
  sqlca_.dbms = "SQLITE";
  sqlca_.database = request_value("PROBE_DB");
  sqlca_.dbparm = "Create='Yes',Timeout=1000";
  sqlca_.connect();
  if (comrt::ObjectContext* ctx = comrt::get_context_service("TransactionServer")) ctx->enlist(sqlca_.enlist());
}

void probe_database::deactivate() {
  if (sqlca_.is_connected()) sqlca_.disconnect();
}

std::int32_t probe_database::of_insert(const std::string& as_name) {
  sqlca_.execute("INSERT INTO probe_rows (name) VALUES (?)", {rt::Value::string(as_name)});
  return static_cast<std::int32_t>(sqlca_.sqlcode);
}

std::int32_t probe_database::of_count() {
  platform::db::Row row;
  sqlca_.select_into("SELECT COUNT(*) FROM probe_rows", {}, row);
  if (sqlca_.sqlcode != 0) throw rt::RuntimeError(sqlca_.sqlerrtext);
  return static_cast<std::int32_t>(row[0].to_int64());
}

// The vote as the component base casts it: through the context service, or by itself without one.
void probe_database::of_setcomplete() {
  if (comrt::ObjectContext* ctx = comrt::get_context_service("TransactionServer")) ctx->set_complete();
  else sqlca_.commit();
}

void probe_database::of_setabort() {
  if (comrt::ObjectContext* ctx = comrt::get_context_service("TransactionServer")) ctx->set_abort();
  else sqlca_.rollback();
}

void probe_database::of_throw() { throw rt::RuntimeError("falha provocada depois da escrita"); }

}  // namespace quorin::probe
