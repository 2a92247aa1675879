// Drop-down DataWindow children: the DataStore behind a column whose edit style is a drop-down
// DataWindow (`dddw.name`, `dddw.datacolumn`, `dddw.displaycolumn` of its column control). The
// parent owns each child, loads it from the library list on first use, hands it its
// transaction, and shows the child's display value for a data value (formatted text, GetText)
// and reads a display value back to the data value (SetText).
//
// Not here: retrieval (the child is an ordinary DataStore: Retrieve, Filter, InsertRow,
// ImportString and RowsCopy all work on it) and HTML generation of the drop-down.
#include <fstream>
#include <sstream>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/session.h"

namespace platform::dw {

struct DataStore::Children {
  struct Entry {
    std::string column;  // the parent column's name
    std::string object;  // the dddw.name it was loaded with
    std::unique_ptr<DataStore> store;
  };
  std::vector<Entry> entries;

  Entry* find(std::string_view column) {
    for (Entry& e : entries)
      if (iequals(e.column, column)) return &e;
    return nullptr;
  }

  // The loaded child of a parent's drop-down column with its data and display column numbers;
  // kid null when the column has no child loaded under its current dddw.name or the child lacks
  // one of the two columns.
  struct Columns {
    const DataStore* kid = nullptr;
    int data = 0;
    int shown = 0;
  };
  static Columns columns_of(const DataStore& parent, int column) {
    const Control* ctl = parent.column_control(column);
    if (!ctl || !parent.children_) return {};
    Entry* entry = parent.children_->find(parent.model_.table.columns[column - 1].name);
    if (!entry || !entry->store || !iequals(entry->object, ctl->get("dddw.name"))) return {};
    const DataStore& kid = *entry->store;
    const int data = kid.resolve(ctl->get("dddw.datacolumn"));
    const int shown = kid.resolve(ctl->get("dddw.displaycolumn"));
    if (data == 0 || shown == 0) return {};
    return {&kid, data, shown};
  }
};

namespace {

bool same_value(const rt::Value& a, const rt::Value& b) {
  if (a.is_null() || b.is_null()) return false;
  // The usual case, a child column of the parent column's type, without conversions.
  if (a.kind() == rt::Kind::String && b.kind() == rt::Kind::String) return a.as_string() == b.as_string();
  if (rt::is_numeric_kind(a.kind()) && rt::is_numeric_kind(b.kind())) return a.to_decimal() == b.to_decimal();
  return a.to_string() == b.to_string();
}

}  // namespace

int DataStore::get_child(ColumnRef column, DataStore*& child) {
  last_error_.clear();
  const int c = resolve(column);
  const std::string label = column.by_number() ? "#" + std::to_string(column.number()) : column.name();
  if (c == 0) {
    last_error_ = "GetChild: column " + label + " does not exist";
    return -1;
  }
  const Control* ctl = column_control(c);
  const std::string object = ctl ? ctl->get("dddw.name") : "";
  if (object.empty()) {
    last_error_ = "GetChild: column " + label + " has no drop-down DataWindow";
    return -1;
  }
  const std::string& name = model_.table.columns[c - 1].name;
  if (!children_) children_ = std::make_shared<Children>();
  Children::Entry* entry = children_->find(name);
  if (!entry || !iequals(entry->object, object)) {
    auto store = std::make_unique<DataStore>();
    store->set_library_list(libraries_);
    store->set_clock(clock_);
    store->set_regional(regional_);
    if (store->set_dataobject(object) != 1) {
      last_error_ = "GetChild: " + store->last_error();
      return -1;
    }
    if (!entry) {
      children_->entries.push_back({name, object, nullptr});
      entry = &children_->entries.back();
    }
    entry->object = object;
    entry->store = std::move(store);
  }
  DataStore& kid = *entry->store;
  // The child retrieves through the parent's connection: the same transaction object, or a
  // connection of its own made from the same properties.
  if (!kid.transaction()) {
    if (own_transaction_) kid.set_trans(*own_transaction_);
    else if (transaction_) kid.set_trans_object(transaction_);
  }
  child = &kid;
  return 1;
}

std::optional<std::string> DataStore::child_display(int column, const rt::Value& value) const {
  const auto [kid, data, shown] = Children::columns_of(*this, column);
  if (!kid) return std::nullopt;
  for (std::size_t r = 0; r < kid->primary_.size(); ++r) {
    if (same_value(kid->primary_[r].value(static_cast<std::size_t>(data - 1)), value))
      return kid->get_item_formatted_string(static_cast<long>(r + 1), shown);
  }
  return std::nullopt;
}

std::optional<rt::Value> DataStore::child_data(int column, std::string_view text) const {
  const auto [kid, data, shown] = Children::columns_of(*this, column);
  if (!kid) return std::nullopt;
  for (std::size_t r = 0; r < kid->primary_.size(); ++r) {
    if (kid->get_item_formatted_string(static_cast<long>(r + 1), shown) == text)
      return kid->primary_[r].value(static_cast<std::size_t>(data - 1));
  }
  return std::nullopt;
}

}  // namespace platform::dw
