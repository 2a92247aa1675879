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
  // The pending replacements go into the statement and are dropped.
  std::optional<long> sqlpreview(dw::DataStore&, dw::SqlPreview& preview) override {
    if (owner_.replacements_.empty()) return std::nullopt;
    preview.statement = owner_.apply_replacements(std::move(preview.statement));
    owner_.replacements_.clear();
    return std::nullopt;
  }
  std::optional<std::string> pending;

 private:
  u_ds_print& owner_;
};

QUORIN_CLASS(u_ds_print, platform::rt::Object) {
  c.function("rowcount", &u_ds_print::rowcount, {});
  c.function("describe", &u_ds_print::describe, {"s"});
  c.function("uof_replace", &u_ds_print::uof_replace, {"p_sorigem", "p_sdestino", "p_nqtde"});
}

u_ds_print::u_ds_print() : events_(std::make_unique<Events>(*this)) { ds_.set_events(events_.get()); }

u_ds_print::~u_ds_print() { ds_.set_events(nullptr); }

void u_ds_print::uof_replace(const std::string& p_sorigem, const std::optional<std::string>& p_sdestino,
                             std::int32_t p_nqtde) {
  replacements_.push_back(Replacement{p_sorigem, p_sdestino, p_nqtde});
}

std::string u_ds_print::apply_replacements(std::string statement) const {
  for (const Replacement& r : replacements_) {
    if (!r.to || r.from.empty()) continue;
    std::size_t at = 0;
    for (std::int32_t n = 0; n < r.count; ++n) {
      at = statement.find(r.from, at);
      if (at == std::string::npos) break;
      statement.replace(at, r.from.size(), *r.to);
    }
  }
  return statement;
}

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
