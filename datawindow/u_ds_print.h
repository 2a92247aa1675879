// u_ds_print: the report DataStore, here the target of f_create_datastore for drop-down lists. A
// database error of its retrieval is raised as a runtime error ("Erro na busca dos dados." ...)
// instead of being answered as a code. Not printing itself, nor the stored-object lookup.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

class u_ds_print : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(u_ds_print)

 public:
  u_ds_print();
  ~u_ds_print() override;

  std::int32_t create(const std::string& syntax, std::string& error) {
    error.clear();
    return ds_.create(syntax, error);
  }
  std::int32_t settransobject(platform::db::Transaction& t) { return ds_.set_trans_object(&t); }
  // The rows retrieved; a failed statement raises rt::RuntimeError with the error's text.
  std::int32_t retrieve();
  std::int32_t rowcount() const { return static_cast<std::int32_t>(ds_.row_count()); }
  std::string describe(const std::string& s) { return ds_.describe(s); }
  // RowsCopy into another DataStore (a drop-down's child).
  std::int32_t rowscopy(long start, long end, platform::dw::DataStore& target, long before) {
    return ds_.rows_copy(start, end, platform::dw::Buffer::Primary, target, before,
                         platform::dw::Buffer::Primary);
  }
  const platform::dw::DataStore& engine() const { return ds_; }

  // A text replacement for the next statement the DataStore sends: up to `p_nqtde` occurrences
  // of `p_sorigem` (case-sensitive, each search starting where the last replacement began) become
  // `p_sdestino`; a null `p_sdestino` replaces nothing. Pairs apply in the order added and are all
  // dropped once a statement has been sent.
  void uof_replace(const std::string& p_sorigem, const std::optional<std::string>& p_sdestino,
                   std::int32_t p_nqtde);
  // The statement with the pending replacements applied (the pairs stay pending).
  std::string apply_replacements(std::string statement) const;

 private:
  struct Replacement {
    std::string from;
    std::optional<std::string> to;
    std::int32_t count = 0;
  };
  std::vector<Replacement> replacements_;
  class Events;
  platform::dw::DataStore ds_;
  std::unique_ptr<Events> events_;
};

}  // namespace quorin
