// u_ds_print: the report DataStore and its database-error handling.
#include "datawindow/u_ds_print.h"

#include <optional>

#include "platform/runtime/classdef.h"
#include "platform/runtime/error.h"

namespace quorin {

namespace dw = platform::dw;

// The engine's dberror: the text is kept and raised once the engine's retrieval has ended, so
// that the engine finishes its own clean-up first.
class u_ds_print::Events : public dw::DataStoreEvents {
 public:
  explicit Events(u_ds_print& owner) : owner_(owner) {}
  std::optional<long> dberror(dw::DataStore&, const dw::DbErrorInfo& error) override {
    if (pending) return 0;
    std::string text = "Erro na busca dos dados.";
    const std::string& name = owner_.ds_.dataobject();
    if (!name.empty()) text += " (" + name + ")";
    text += "\r\n" + error.text + " (" + std::to_string(error.code) + ")\r\n\r\nQuery: \r\n" + error.syntax;
    pending = text;
    return 0;
  }
  std::optional<std::string> pending;

 private:
  u_ds_print& owner_;
};

QUORIN_CLASS(u_ds_print, platform::rt::Object) {
  c.function("rowcount", &u_ds_print::rowcount, {});
  c.function("describe", &u_ds_print::describe, {"s"});
}

u_ds_print::u_ds_print() : events_(std::make_unique<Events>(*this)) { ds_.set_events(events_.get()); }

u_ds_print::~u_ds_print() { ds_.set_events(nullptr); }

std::int32_t u_ds_print::retrieve() {
  events_->pending.reset();
  const long rows = ds_.retrieve();
  if (events_->pending) {
    std::string text = std::move(*events_->pending);
    events_->pending.reset();
    throw platform::rt::RuntimeError(text);
  }
  return static_cast<std::int32_t>(rows);
}

}  // namespace quorin
