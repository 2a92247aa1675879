// The DataStore core: buffers, statuses, item access, formats, Find / Filter / Sort, computed
// fields and property expressions.
#include "platform/dw/datastore.h"
#include "platform/dw/sort_collation.h"
#include "platform/dw/sort_keys.h"

#include "platform/dw/describe.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

#include "platform/db/driver.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

constexpr std::size_t max_cached_expressions = 128;
// Computed fields may refer to each other; deeper chains are taken as a cycle.
constexpr int max_computed_depth = 32;

// Which values a column of that kind takes: 0 numbers, then the kind itself.
int family(rt::Kind k) { return rt::is_numeric_kind(k) ? 0 : static_cast<int>(k); }

// The runtime kind a value's storage holds (a value of kind Any keeps the kind of what it holds).
rt::Kind held_kind(const rt::Value& v) {
  if (v.kind() != rt::Kind::Any) return v.kind();
  switch (v.storage().index()) {
    case 1: return rt::Kind::Integer;
    case 2: return rt::Kind::Long;
    case 3: return rt::Kind::ULong;
    case 4: return rt::Kind::LongLong;
    case 5: return rt::Kind::Real;
    case 6: return rt::Kind::Double;
    case 7: return rt::Kind::Boolean;
    case 8: return rt::Kind::String;
    case 9: return rt::Kind::Blob;
    case 10: return rt::Kind::Decimal;
    case 11: return rt::Kind::Date;
    case 12: return rt::Kind::Time;
    case 13: return rt::Kind::DateTime;
    default: return rt::Kind::Any;
  }
}

std::string kind_text(rt::Kind k) { return std::string(rt::kind_name(k)); }

[[noreturn]] void invalid_row_column() {
  throw rt::RuntimeError("Invalid DataWindow row/column specified");
}

}  // namespace

rt::Kind column_value_kind(const ColType& type) {
  switch (type.kind) {
    case ColumnKind::Char: case ColumnKind::Other: return rt::Kind::String;
    case ColumnKind::Date: return rt::Kind::Date;
    case ColumnKind::DateTime: case ColumnKind::Timestamp: return rt::Kind::DateTime;
    case ColumnKind::Time: return rt::Kind::Time;
    case ColumnKind::Decimal: case ColumnKind::Number: return rt::Kind::Decimal;
    case ColumnKind::Long: return rt::Kind::Long;
    case ColumnKind::ULong: return rt::Kind::ULong;
    case ColumnKind::Int: return rt::Kind::Integer;
    case ColumnKind::LongLong: return rt::Kind::LongLong;
    case ColumnKind::Real: return rt::Kind::Real;
    case ColumnKind::Double: return rt::Kind::Double;
    case ColumnKind::Blob: return rt::Kind::Blob;
  }
  return rt::Kind::String;
}

// ---- the expression context of one buffer -------------------------------------------------

class DataStore::BufferContext : public ExpressionContext {
 public:
  BufferContext(const DataStore& ds, Buffer b) : ds_(ds), rows_(ds.rows(b)), buffer_(b) {}

  int find_column(std::string_view name) const override { return ds_.model_.column_number(name); }
  int column_count() const override { return static_cast<int>(ds_.model_.column_count()); }
  std::optional<rt::Kind> column_kind(int column) const override {
    if (column < 1 || column > static_cast<int>(ds_.kinds_.size())) return std::nullopt;
    return ds_.kinds_[column - 1];
  }
  int find_computed(std::string_view name) const override {
    const auto list = ds_.computes();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (iequals(list[i]->name, name)) return static_cast<int>(i);
    return -1;
  }
  // The item as a value, made in a slot of its column (evaluation reads the rows in place
  // through row_items(); this serves the other readers).
  const rt::Value& column_value(long row, int column) const override {
    if (row < 1 || row > static_cast<long>(rows_.size()))
      throw ExpressionError("Row " + std::to_string(row) + " does not exist");
    if (scratch_.size() < ds_.kinds_.size()) scratch_.resize(ds_.kinds_.size());
    rt::Value& slot = scratch_[static_cast<std::size_t>(column - 1)];
    slot = rows_[static_cast<std::size_t>(row - 1)].value(static_cast<std::size_t>(column - 1));
    return slot;
  }
  RowView row_items(long row) const override {
    if (row < 1 || row > static_cast<long>(rows_.size())) return {};
    return rows_[static_cast<std::size_t>(row - 1)].view();
  }
  rt::Value computed_value(long row, int index) const override {
    return ds_.computed_at(index, row, *this);
  }
  long row_count() const override { return static_cast<long>(rows_.size()); }
  long current_row() const override { return ds_.current_row_; }
  ItemStatus row_status(long row) const override {
    if (row < 1 || row > static_cast<long>(rows_.size())) return ItemStatus::NotModified;
    return rows_[row - 1].status;
  }
  std::string describe(std::string_view property) const override {
    if (ds_.describe_) return ds_.describe_(property);
    // Describe of the object itself; it reads the model, and Evaluate goes through the guard
    // of computed fields, so an expression describing itself stops.
    return platform::dw::describe(ds_.model_, property, nullptr);
  }
  rt::DateTime now() const override {
    return ds_.clock_ ? ds_.clock_->now() : rt::SystemClock().now();
  }
  // Groups: runs of rows with equal values in the group's `by` columns or computed fields.
  std::optional<std::pair<long, long>> group_range(int level, long row) const override {
    auto it = groups_.find(level);
    if (it == groups_.end()) it = groups_.emplace(level, ds_.group_starts(level, buffer_, *this)).first;
    const std::vector<long>& starts = it->second;
    if (starts.empty() || row < 1 || row > row_count()) return std::nullopt;
    const auto next = std::upper_bound(starts.begin(), starts.end(), row);
    const long first = *(next - 1);
    const long last = next == starts.end() ? row_count() : *next - 1;
    return std::pair<long, long>{first, last};
  }

  // Retrieval arguments, the edit text and ini files (expression_env.cpp).
  int find_argument(std::string_view name) const override { return ds_.argument_index(name); }
  std::optional<rt::Kind> argument_kind(int index) const override {
    return ds_.argument_value_kind(index);
  }
  rt::Value argument_value(int index) const override { return ds_.argument_value(index); }
  std::string edit_text() const override { return ds_.get_text(); }
  std::string lookup_display(long row, int column) const override {
    const rt::Value& v = column_value(row, column);
    if (auto shown = ds_.code_display(column, v)) return *shown;
    return v.is_null() ? std::string() : v.to_string();
  }
  long profile_int(std::string_view file, std::string_view section, std::string_view key,
                   long default_value) const override {
    return ds_.profile_int(file, section, key, default_value);
  }

  // One cache of aggregate results for the whole operation, computed fields included: the rows
  // do not change while the context lives.
  AggregateCache* cache() const { return &cache_; }

 private:
  const DataStore& ds_;
  const std::vector<Row>& rows_;
  Buffer buffer_;
  mutable AggregateCache cache_;
  mutable std::map<int, std::vector<long>> groups_;
  mutable std::vector<rt::Value> scratch_;
};

// What Describe and Modify need from the rows.
class DataStore::Host : public PropertyHost {
 public:
  explicit Host(DataStore& ds) : ds_(ds) {}
  std::optional<std::string> runtime_property(std::string_view path) override {
    if (path == "data") return ds_.data_text(Buffer::Primary);
    if (path == "data.xml") return ds_.data_xml();
    if (path == "data.html") return ds_.data_html();
    if (path == "rowcount") return std::to_string(ds_.row_count());
    if (path == "firstrowonpage") return std::to_string(ds_.row_count() > 0 ? 1 : 0);
    if (path == "lastrowonpage") return std::to_string(ds_.row_count());
    return std::nullopt;
  }
  std::optional<std::string> evaluate(std::string_view expression, long row) override {
    if (ds_.computing_depth_ >= max_computed_depth) return std::nullopt;
    ++ds_.computing_depth_;
    const auto v = ds_.evaluate(expression, row);
    --ds_.computing_depth_;
    if (!v) return std::nullopt;
    if (v->is_null()) return std::string();
    if (v->kind() == rt::Kind::Decimal) return v->as_decimal().normalized().to_string();
    return v->to_string();
  }
  std::string check_expression(std::string_view expression) override {
    std::string error;
    ds_.compiled(expression, error);
    return error;
  }
  // Modify's reaction to each item is in DataStore::modify.

 private:
  DataStore& ds_;
};

struct DataStore::Compiled {
  std::string text;
  std::optional<Expression> expression;
  std::string error;
};

// ---- object and buffers -------------------------------------------------------------------

DataStore::DataStore() { model_changed(); }
DataStore::DataStore(Model model) : model_(std::move(model)) { model_changed(); }
DataStore::~DataStore() = default;

void DataStore::set_model(Model model) {
  model_ = std::move(model);
  retrieve_arguments_.clear();  // they were the old object's
  children_.reset();  // the children belong to the columns of the old object
  primary_.clear();
  filter_.clear();
  delete_.clear();
  current_row_ = 0;
  current_column_ = 0;
  model_changed();
}

void DataStore::model_changed() {
  ++model_updates_;
  kinds_.clear();
  for (const Column& c : model_.table.columns) kinds_.push_back(column_value_kind(c.type));
  cache_.clear();
  // Rows keep their values when the column list changes; a new column starts null.
  if (!layout_ || layout_->kinds() != kinds_) {
    std::vector<int> map(kinds_.size());
    for (std::size_t c = 0; c < map.size(); ++c) map[c] = static_cast<int>(c);
    relayout(map);
  }
  if (current_column_ > static_cast<int>(kinds_.size())) current_column_ = 0;
  if (current_column_ == 0 && !kinds_.empty()) current_column_ = 1;
}

std::string DataStore::describe(std::string_view properties) {
  trim_cache();
  // A store without an object (no DataObject set, or one not found) answers nothing, which is
  // how callers tell that setting the object failed.
  if (model_.table.columns.empty() && model_.controls.empty() && model_.bands.empty()) return "";
  Host host(*this);
  return platform::dw::describe(model_, properties, &host);
}

std::string DataStore::modify(std::string_view statement) {
  trim_cache();
  // Per item the host only notes what changed, so that a long statement costs the same on any
  // number of rows: a destroyed column leaves the rows at once, the rest (the rows' shape, the
  // column kinds, the current column) is brought up to date once, after the statement, and only
  // when the columns changed. Compiled expressions depend on the columns and the computed fields,
  // so a created or destroyed control or column drops the cache before the next check.
  class StatementHost : public Host {
   public:
    explicit StatementHost(DataStore& ds) : Host(ds), ds_(ds) {}
    std::string check_expression(std::string_view expression) override {
      if (stale_cache) ds_.cache_.clear();
      stale_cache = false;
      return Host::check_expression(expression);
    }
    void model_changed(ModelChange change, std::string_view, int column) override {
      if (change == ModelChange::ColumnDestroyed) {
        ds_.drop_column(column);
        columns_changed = true;
      }
      if (change != ModelChange::Property && change != ModelChange::Table) stale_cache = true;
    }
    bool columns_changed = false;
    bool stale_cache = false;

   private:
    DataStore& ds_;
  } host(*this);
  last_error_ = platform::dw::modify(model_, statement, &host);
  if (host.columns_changed) model_changed();
  else if (host.stale_cache) cache_.clear();
  return last_error_;
}

std::string DataStore::data_text(Buffer b) const {
  std::string out;
  if (row_count(b) < 0) return out;
  bool first_row = true;
  for (const Row& r : rows(b)) {
    if (!first_row) out += "\r\n";
    first_row = false;
    for (std::size_t c = 0; c < r.size(); ++c) {
      if (c > 0) out += '\t';
      if (!r.item(c).is_null()) out += r.value(c).to_string();
    }
  }
  return out;
}

void DataStore::drop_column(int column) {
  if (column < 1 || column > static_cast<int>(kinds_.size())) return;
  std::vector<int> map;
  for (int c = 0; c < static_cast<int>(kinds_.size()); ++c)
    if (c != column - 1) map.push_back(c);
  kinds_.erase(kinds_.begin() + (column - 1));
  relayout(map);
}

void DataStore::relayout(const std::vector<int>& column_map) {
  auto layout = std::make_shared<const RowLayout>(kinds_);
  const auto moved = [&](const RowLayout& from, const RowBlock& block, RowBlock& out) {
    std::vector<rt::Value> values(kinds_.size());
    for (std::size_t c = 0; c < column_map.size(); ++c) {
      const int old = column_map[c];
      values[c] = old >= 0 && static_cast<std::size_t>(old) < from.columns()
                      ? from.item(block.data(), static_cast<std::size_t>(old)).value()
                      : rt::Value::null(kinds_[c]);
      if (!values[c].is_null() && values[c].kind() != kinds_[c]) {
        // A column whose type changed keeps the values that convert, null otherwise.
        try {
          values[c] = values[c].convert_to(kinds_[c]);
        } catch (const rt::RuntimeError&) {
          values[c] = rt::Value::null(kinds_[c]);
        }
      }
    }
    RowBlock fresh;
    layout->encode(fresh, values.data());
    for (std::size_t c = 0; c < column_map.size(); ++c) {
      const int old = column_map[c];
      if (old >= 0 && static_cast<std::size_t>(old) < from.columns())
        layout->set_modified(fresh.data(), c, from.modified(block.data(), static_cast<std::size_t>(old)));
    }
    out = std::move(fresh);
  };
  for (auto* buffer : {&primary_, &filter_, &delete_}) {
    for (Row& r : *buffer) {
      if (!r.layout) continue;
      moved(*r.layout, r.data, r.data);
      if (!r.originals.empty()) moved(*r.layout, r.originals, r.originals);
      r.layout = layout.get();
    }
  }
  if (layout_ && keep_layouts_ > 0) old_layouts_.push_back(layout_);
  layout_ = std::move(layout);
}

DataStore::Row DataStore::make_row(const rt::Value* values, ItemStatus status) const {
  Row r;
  r.layout = layout_.get();
  layout_->encode(r.data, values);
  r.status = status;
  return r;
}

void DataStore::set_describe(std::function<std::string(std::string_view)> describe) {
  describe_ = std::move(describe);
}

std::vector<DataStore::Row>& DataStore::rows(Buffer b) {
  return b == Buffer::Primary ? primary_ : b == Buffer::Filter ? filter_ : delete_;
}
const std::vector<DataStore::Row>& DataStore::rows(Buffer b) const {
  return b == Buffer::Primary ? primary_ : b == Buffer::Filter ? filter_ : delete_;
}

long DataStore::row_count(Buffer b) const {
  if (b != Buffer::Primary && b != Buffer::Filter && b != Buffer::Delete) return -1;
  return static_cast<long>(rows(b).size());
}

int DataStore::resolve(ColumnRef column) const {
  if (column.by_number()) {
    const int n = column.number();
    return n >= 1 && n <= static_cast<int>(kinds_.size()) ? n : 0;
  }
  return model_.column_number(column.name());
}

const DataStore::Row* DataStore::find_row(long row, Buffer b) const {
  if (b != Buffer::Primary && b != Buffer::Filter && b != Buffer::Delete) return nullptr;
  const auto& list = rows(b);
  if (row < 1 || row > static_cast<long>(list.size())) return nullptr;
  return &list[row - 1];
}
DataStore::Row* DataStore::find_row(long row, Buffer b) {
  return const_cast<Row*>(std::as_const(*this).find_row(row, b));
}

const DataStore::Row& DataStore::row_or_throw(long row, Buffer b) const {
  const Row* r = find_row(row, b);
  if (!r) invalid_row_column();
  return *r;
}

int DataStore::column_or_throw(ColumnRef column) const {
  const int c = resolve(column);
  if (c == 0) invalid_row_column();
  return c;
}

void DataStore::clamp_current_row() {
  const long n = row_count();
  if (n == 0) current_row_ = 0;
  else if (current_row_ < 1) current_row_ = 1;
  else if (current_row_ > n) current_row_ = n;
}

DataStore::Row DataStore::new_row() const {
  std::vector<rt::Value> values;
  values.reserve(kinds_.size());
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    const rt::Kind kind = kinds_[i];
    const auto& initial = model_.table.columns[i].initial;
    rt::Value v = rt::Value::null(kind);
    if (initial && !iequals(*initial, "null")) {
      if (iequals(*initial, "today")) {
        const rt::DateTime now = clock_ ? clock_->now() : rt::SystemClock().now();
        if (kind == rt::Kind::Date) v = rt::Value::date(now.date);
        else if (kind == rt::Kind::DateTime) v = rt::Value::datetime({now.date, {}});
        else if (kind == rt::Kind::Time) v = rt::Value::time(now.time);
        else if (kind == rt::Kind::String) v = rt::Value::string(*initial);
      } else if (auto parsed = parse_text(*initial, kind, "", {})) {
        v = *parsed;
      }
      if (kind == rt::Kind::String) v = rt::Value::string(*initial);
    }
    values.push_back(std::move(v));
  }
  return make_row(values.data(), ItemStatus::New);
}

long DataStore::insert_row(long row) {
  last_error_.clear();
  const long n = row_count();
  if (row < 0) {
    last_error_ = "InsertRow: invalid row " + std::to_string(row);
    return -1;
  }
  const long at = (row == 0 || row > n) ? n + 1 : row;
  primary_.insert(primary_.begin() + (at - 1), new_row());
  if (current_row_ >= at) ++current_row_;
  clamp_current_row();
  return at;
}

int DataStore::delete_row(long row) {
  last_error_.clear();
  if (row == 0) row = current_row_;
  if (row < 1 || row > row_count()) {
    last_error_ = "DeleteRow: row " + std::to_string(row) + " does not exist";
    return -1;
  }
  Row r = std::move(primary_[row - 1]);
  primary_.erase(primary_.begin() + (row - 1));
  // A DataWindow without an update table keeps no delete buffer: the row is discarded.
  if (model_.table.update && !model_.table.update->empty()) delete_.push_back(std::move(r));
  if (current_row_ > row) --current_row_;
  clamp_current_row();
  return 1;
}

long DataStore::modified_count() const {
  long n = 0;
  for (const auto* buffer : {&primary_, &filter_})
    for (const Row& r : *buffer)
      if (r.status == ItemStatus::DataModified || r.status == ItemStatus::NewModified) ++n;
  return n;
}

int DataStore::set_row(long row) {
  if (row < 1 || row > row_count()) {
    last_error_ = "SetRow: row " + std::to_string(row) + " does not exist";
    return -1;
  }
  last_error_.clear();
  current_row_ = row;
  return 1;
}

int DataStore::set_column(ColumnRef column) {
  const int c = resolve(column);
  if (c == 0) {
    last_error_ = "SetColumn: the column does not exist";
    return -1;
  }
  last_error_.clear();
  current_column_ = c;
  return 1;
}

int DataStore::reset() {
  last_error_.clear();
  primary_.clear();
  filter_.clear();
  delete_.clear();
  current_row_ = 0;
  return 1;
}

int DataStore::reset_update() {
  last_error_.clear();
  delete_.clear();
  for (auto* buffer : {&primary_, &filter_}) {
    for (Row& r : *buffer) {
      r.status = ItemStatus::NotModified;
      r.fill_modified(false);
      r.originals.clear();
    }
  }
  return 1;
}

bool DataStore::compatible_with(const DataStore& other) const {
  if (kinds_.size() != other.kinds_.size()) return false;
  for (std::size_t i = 0; i < kinds_.size(); ++i)
    if (family(kinds_[i]) != family(other.kinds_[i])) return false;
  return true;
}

int DataStore::transfer(long start, long end, Buffer from, DataStore& target, long before,
                        Buffer to, bool move) {
  last_error_.clear();
  const char* op = move ? "RowsMove" : "RowsCopy";
  if (row_count(from) < 0 || target.row_count(to) < 0) {
    last_error_ = std::string(op) + ": invalid buffer";
    return -1;
  }
  auto& src = rows(from);
  const long n = static_cast<long>(src.size());
  if (start < 1 || start > n || end < start) {
    last_error_ = std::string(op) + ": invalid row range " + std::to_string(start) + " to " +
                  std::to_string(end);
    return -1;
  }
  end = std::min(end, n);
  if (!compatible_with(target)) {
    last_error_ = std::string(op) + ": the target DataWindow has other columns";
    return -1;
  }
  const bool same_store = &target == this;
  // Copies first, converted to the target's column types, so a failure changes nothing.
  std::vector<Row> moved(src.begin() + (start - 1), src.begin() + end);
  for (Row& r : moved) {
    if (r.layout != target.layout_.get()) {
      // Into the target's layout, each value converted to the target's column type.
      std::vector<rt::Value> values = r.values();
      for (std::size_t c = 0; c < values.size(); ++c) {
        if (kinds_[c] == target.kinds_[c]) continue;
        std::string why;
        auto v = target.fit(static_cast<int>(c) + 1, values[c], why);
        if (!v) {
          last_error_ = std::string(op) + ": " + why;
          return -1;
        }
        values[c] = std::move(*v);
      }
      Row fresh = target.make_row(values.data(), r.status);
      fresh.detail_height = r.detail_height;
      for (std::size_t c = 0; c < values.size(); ++c) fresh.set_modified(c, r.modified(c));
      // Originals stay only where every column kept its type.
      if (!r.originals.empty() && kinds_ == target.kinds_) {
        const std::vector<rt::Value> originals = r.layout->decode(r.originals);
        target.layout_->encode(fresh.originals, originals.data());
      }
      r = std::move(fresh);
    }
    // Rows arriving in another DataStore, and every copy, are new rows with values.
    if (!move || !same_store) {
      r.status = ItemStatus::NewModified;
      r.fill_modified(true);
      r.originals.clear();
    }
  }
  auto& dst = target.rows(to);
  long at = std::clamp<long>(before, 1, static_cast<long>(dst.size()) + 1) - 1;
  if (move) {
    if (same_store && from == to) {
      if (at >= end) at -= (end - start + 1);
      else if (at > start - 1) at = start - 1;
    }
    src.erase(src.begin() + (start - 1), src.begin() + end);
    if (from == Buffer::Primary) {
      if (current_row_ > end) current_row_ -= (end - start + 1);
      else if (current_row_ >= start) current_row_ = start;
    }
  }
  const long count = static_cast<long>(moved.size());
  dst.insert(dst.begin() + at, std::make_move_iterator(moved.begin()),
             std::make_move_iterator(moved.end()));
  if (to == Buffer::Primary && target.current_row_ > at) target.current_row_ += count;
  clamp_current_row();
  target.clamp_current_row();
  return 1;
}

int DataStore::rows_move(long start, long end, Buffer from, DataStore& target, long before,
                         Buffer to) {
  return transfer(start, end, from, target, before, to, true);
}

int DataStore::rows_copy(long start, long end, Buffer from, DataStore& target, long before,
                         Buffer to) {
  return transfer(start, end, from, target, before, to, false);
}

int DataStore::rows_discard(long start, long end, Buffer b) {
  last_error_.clear();
  if (row_count(b) < 0) {
    last_error_ = "RowsDiscard: invalid buffer";
    return -1;
  }
  auto& list = rows(b);
  const long n = static_cast<long>(list.size());
  if (start < 1 || start > n || end < start) {
    last_error_ = "RowsDiscard: invalid row range";
    return -1;
  }
  end = std::min(end, n);
  list.erase(list.begin() + (start - 1), list.begin() + end);
  if (b == Buffer::Primary) {
    if (current_row_ > end) current_row_ -= (end - start + 1);
    else if (current_row_ >= start) current_row_ = start;
    clamp_current_row();
  }
  return 1;
}

long DataStore::append_retrieved_row(std::vector<rt::Value> values) {
  return append_fetched(values, RowBlock());
}

long DataStore::append_fetched(std::vector<rt::Value>& values, RowBlock spare) {
  last_error_.clear();
  if (values.size() != kinds_.size()) {
    last_error_ = "Retrieved row has " + std::to_string(values.size()) + " values for " +
                  std::to_string(kinds_.size()) + " columns";
    return -1;
  }
  for (std::size_t c = 0; c < values.size(); ++c) {
    // A value the driver already read as the column's kind is kept as it is (no copy).
    if (values[c].kind() == kinds_[c] && held_kind(values[c]) == kinds_[c] &&
        RowLayout::storable(values[c]))
      continue;
    std::string why;
    auto v = fit_retrieved(static_cast<int>(c) + 1, values[c], why);
    if (!v) {
      last_error_ = why;
      return -1;
    }
    values[c] = std::move(*v);
  }
  // Made in place once every value fits: a refused row leaves nothing behind. The buffer grows
  // by a quarter at a time: a retrieval holds little more than its rows.
  if (primary_.size() == primary_.capacity())
    primary_.reserve(primary_.size() + primary_.size() / 4 + 64);
  Row& r = primary_.emplace_back();
  r.layout = layout_.get();
  r.data = std::move(spare);
  layout_->encode(r.data, values.data());
  r.status = ItemStatus::NotModified;
  clamp_current_row();
  return row_count();
}

// ---- rows read in place -------------------------------------------------------------------

namespace {

// The runtime value a cell stands for (what the driver's fetch would have given).
rt::Value value_of_cell(const db::Cell& cell) {
  if (cell.null) return cell.kind == rt::Kind::Any ? rt::Value() : rt::Value::null(cell.kind);
  switch (cell.kind) {
    case rt::Kind::Integer: return rt::Value::integer(static_cast<std::int16_t>(cell.whole));
    case rt::Kind::Long: return rt::Value::long_(static_cast<std::int32_t>(cell.whole));
    case rt::Kind::LongLong: return rt::Value::longlong(cell.whole);
    case rt::Kind::Boolean: return rt::Value::boolean(cell.whole != 0);
    case rt::Kind::Double: return rt::Value::double_(cell.real);
    case rt::Kind::Decimal: return rt::Value::decimal(cell.decimal);
    case rt::Kind::DateTime: return rt::Value::datetime(cell.stamp);
    case rt::Kind::Blob: {
      const auto* p = reinterpret_cast<const std::uint8_t*>(cell.bytes.data());
      return rt::Value::blob(rt::Blob(p, p + cell.bytes.size()));
    }
    default: return rt::Value::string(std::string(cell.bytes));
  }
}

}  // namespace

long DataStore::append_cells(const db::Cell* cells, std::vector<rt::Value>& values,
                             std::vector<StoredItem>& items, RowBlock spare) {
  last_error_.clear();
  const std::size_t n = kinds_.size();
  for (std::size_t c = 0; c < n; ++c) {
    const db::Cell& cell = cells[c];
    StoredItem& item = items[c];
    const rt::Kind k = kinds_[c];
    // A value of the column's own kind is written as it came (append_fetched keeps it too).
    if (!cell.in_value && cell.kind == k && (cell.null || RowLayout::held_in_place(k)) &&
        (k != rt::Kind::DateTime || cell.null || RowLayout::storable(cell.stamp))) {
      // Only the field the column's kind reads (encode_items).
      item.value = nullptr;
      item.null = cell.null;
      if (cell.null) continue;
      switch (k) {
        case rt::Kind::Double: item.real = cell.real; break;
        case rt::Kind::Decimal: item.decimal = cell.decimal; break;
        case rt::Kind::DateTime: item.stamp = cell.stamp; break;
        case rt::Kind::String: case rt::Kind::Blob: item.bytes = cell.bytes; break;
        default: item.whole = cell.whole; break;
      }
      continue;
    }
    rt::Value& v = values[c];
    v = cell.in_value ? cell.value : value_of_cell(cell);
    item.value = &v;
    if (v.kind() == k && held_kind(v) == k && RowLayout::storable(v)) continue;
    std::string why;
    auto fitted = fit_retrieved(static_cast<int>(c) + 1, v, why);
    if (!fitted) {
      last_error_ = why;
      return -1;
    }
    v = std::move(*fitted);
  }
  if (primary_.size() == primary_.capacity())
    primary_.reserve(primary_.size() + primary_.size() / 4 + 64);
  Row& r = primary_.emplace_back();
  r.layout = layout_.get();
  r.data = std::move(spare);
  layout_->encode_items(r.data, items.data());
  r.status = ItemStatus::NotModified;
  clamp_current_row();
  return row_count();
}

RowView DataStore::row_view(long row, Buffer b) const {
  const Row* r = find_row(row, b);
  return r ? r->view() : RowView();
}

// ---- status -------------------------------------------------------------------------------

std::optional<ItemStatus> DataStore::get_item_status(long row, ColumnRef column, Buffer b) const {
  const Row* r = find_row(row, b);
  if (!r) return std::nullopt;
  if (column.by_number() && column.number() == 0) return r->status;
  const int c = resolve(column);
  if (c == 0) return std::nullopt;
  return r->modified(static_cast<std::size_t>(c - 1)) ? ItemStatus::DataModified
                                                      : ItemStatus::NotModified;
}

int DataStore::set_item_status(long row, ColumnRef column, Buffer b, ItemStatus status) {
  last_error_.clear();
  Row* r = find_row(row, b);
  if (!r) {
    last_error_ = "SetItemStatus: row " + std::to_string(row) + " does not exist";
    return -1;
  }
  if (column.by_number() && column.number() == 0) {
    const ItemStatus from = r->status;
    if (from == status) return 1;
    ItemStatus result = status;
    bool refused = false;
    switch (from) {
      case ItemStatus::New:
        refused = status == ItemStatus::NotModified;
        break;
      case ItemStatus::NewModified:
        refused = status == ItemStatus::New;
        if (status == ItemStatus::NotModified) result = ItemStatus::New;
        break;
      case ItemStatus::DataModified:
        if (status == ItemStatus::New) result = ItemStatus::NewModified;
        break;
      case ItemStatus::NotModified:
        break;
    }
    if (refused) {
      last_error_ = std::string("SetItemStatus: a row cannot change from ") +
                    std::string(status_name(from)) + " to " + std::string(status_name(status));
      return -1;
    }
    r->status = result;
    if (result == ItemStatus::NotModified || result == ItemStatus::New)
      r->fill_modified(false);
    // A row that never came from the database, declared stored: its values stand for the stored
    // ones, so an update finds the row by its current key.
    if (from == ItemStatus::NewModified && result == ItemStatus::DataModified) r->originals.clear();
    return 1;
  }
  const int c = resolve(column);
  if (c == 0) {
    last_error_ = "SetItemStatus: column does not exist";
    return -1;
  }
  if (status == ItemStatus::New || status == ItemStatus::NewModified) {
    last_error_ = "SetItemStatus: New! and NewModified! apply to rows only";
    return -1;
  }
  if (status == ItemStatus::DataModified) {
    r->set_modified(static_cast<std::size_t>(c - 1), true);
    if (r->status == ItemStatus::NotModified) r->status = ItemStatus::DataModified;
    else if (r->status == ItemStatus::New) r->status = ItemStatus::NewModified;
  } else {
    r->set_modified(static_cast<std::size_t>(c - 1), false);
  }
  return 1;
}

long DataStore::get_next_modified(long row, Buffer b) const {
  if (row_count(b) < 0) return -1;
  const auto& list = rows(b);
  for (long i = std::max(row, 0L); i < static_cast<long>(list.size()); ++i)
    if (list[i].status == ItemStatus::DataModified || list[i].status == ItemStatus::NewModified)
      return i + 1;
  return 0;
}

// ---- items --------------------------------------------------------------------------------

rt::Value DataStore::get_item(long row, ColumnRef column, Buffer b, bool original) const {
  const Row& r = row_or_throw(row, b);
  const int c = column_or_throw(column);
  if (original) return r.original(static_cast<std::size_t>(c - 1));
  return r.value(static_cast<std::size_t>(c - 1));
}

std::optional<rt::Decimal> DataStore::get_item_number(long row, ColumnRef column, Buffer b,
                                                      bool original) const {
  const rt::Value v = get_item(row, column, b, original);
  const int c = column_or_throw(column);
  if (!rt::is_numeric_kind(kinds_[c - 1]))
    throw rt::RuntimeError("GetItemNumber: column '" + model_.table.columns[c - 1].name +
                           "' is not numeric");
  if (v.is_null()) return std::nullopt;
  return v.to_decimal();
}

std::optional<std::string> DataStore::get_item_string(long row, ColumnRef column, Buffer b,
                                                      bool original) const {
  const rt::Value v = get_item(row, column, b, original);
  const int c = column_or_throw(column);
  if (kinds_[c - 1] != rt::Kind::String)
    throw rt::RuntimeError("GetItemString: column '" + model_.table.columns[c - 1].name +
                           "' is not a string column");
  if (v.is_null()) return std::nullopt;
  return v.as_string();
}

std::optional<rt::Date> DataStore::get_item_date(long row, ColumnRef column, Buffer b,
                                                 bool original) const {
  const rt::Value v = get_item(row, column, b, original);
  const int c = column_or_throw(column);
  const rt::Kind k = kinds_[c - 1];
  if (k != rt::Kind::Date && k != rt::Kind::DateTime)
    throw rt::RuntimeError("GetItemDate: column '" + model_.table.columns[c - 1].name +
                           "' is not a date column");
  if (v.is_null()) return std::nullopt;
  return k == rt::Kind::Date ? v.as_date() : v.as_datetime().date;
}

std::optional<rt::Time> DataStore::get_item_time(long row, ColumnRef column, Buffer b,
                                                 bool original) const {
  const rt::Value v = get_item(row, column, b, original);
  const int c = column_or_throw(column);
  const rt::Kind k = kinds_[c - 1];
  if (k != rt::Kind::Time && k != rt::Kind::DateTime)
    throw rt::RuntimeError("GetItemTime: column '" + model_.table.columns[c - 1].name +
                           "' is not a time column");
  if (v.is_null()) return std::nullopt;
  return k == rt::Kind::Time ? v.as_time() : v.as_datetime().time;
}

std::optional<rt::DateTime> DataStore::get_item_datetime(long row, ColumnRef column, Buffer b,
                                                         bool original) const {
  const rt::Value v = get_item(row, column, b, original);
  const int c = column_or_throw(column);
  const rt::Kind k = kinds_[c - 1];
  if (k != rt::Kind::Date && k != rt::Kind::DateTime)
    throw rt::RuntimeError("GetItemDateTime: column '" + model_.table.columns[c - 1].name +
                           "' is not a date-time column");
  if (v.is_null()) return std::nullopt;
  return k == rt::Kind::DateTime ? v.as_datetime() : rt::DateTime{v.as_date(), {}};
}

std::optional<rt::Value> DataStore::fit(int column, const rt::Value& v, std::string& why) const {
  const rt::Kind kind = kinds_[column - 1];
  if (v.is_null()) return rt::Value::null(kind);
  const rt::Kind held = held_kind(v);
  const auto refuse = [&]() -> std::optional<rt::Value> {
    why = "A value of type " + kind_text(held) + " does not fit column '" +
          model_.table.columns[column - 1].name + "' (" + model_.table.columns[column - 1].type.text +
          ")";
    return std::nullopt;
  };
  if (!RowLayout::storable(v)) {
    why = "A date or time out of range does not fit column '" +
          model_.table.columns[column - 1].name + "'";
    return std::nullopt;
  }
  if (held == kind) {
    if (v.kind() == kind) return v;
  }
  if (rt::is_numeric_kind(kind)) {
    if (!rt::is_numeric_kind(held)) return refuse();
    try {
      return v.convert_to(kind);
    } catch (const rt::RuntimeError& e) {
      why = "The number does not fit column '" + model_.table.columns[column - 1].name +
            "': " + e.text();
      return std::nullopt;
    }
  }
  if (kind == rt::Kind::DateTime && held == rt::Kind::Date) {
    const rt::Value d = v.convert_to(rt::Kind::Date);
    return rt::Value::datetime({d.as_date(), {}});
  }
  if (held != kind) return refuse();
  return v.convert_to(kind);
}

std::optional<rt::Value> DataStore::fit_retrieved(int column, const rt::Value& v,
                                                  std::string& why) const {
  if (auto fitted = fit(column, v, why)) return fitted;
  const rt::Kind kind = kinds_[column - 1];
  const rt::Kind held = held_kind(v);
  const bool scalar = rt::is_numeric_kind(held) || held == rt::Kind::Boolean ||
                      held == rt::Kind::Date || held == rt::Kind::Time || held == rt::Kind::DateTime;
  try {
    if (kind == rt::Kind::String && scalar) return rt::Value::string(v.to_string());
    // A text that is no number is refused, never read as 0.
    if (held == rt::Kind::String && rt::is_numeric_kind(kind) &&
        rt::Decimal::parse(rt::trim(v.as_string(), true)))
      return v.convert_to(kind);
    if (held == rt::Kind::String &&
        (kind == rt::Kind::Date || kind == rt::Kind::Time || kind == rt::Kind::DateTime))
      return v.convert_to(kind);
  } catch (const rt::RuntimeError&) {
  }
  return std::nullopt;  // `why` says what fit found
}

int DataStore::set_item(long row, ColumnRef column, const rt::Value& value, Buffer b) {
  last_error_.clear();
  Row* r = find_row(row, b);
  const int c = resolve(column);
  if (!r || c == 0) {
    last_error_ = "SetItem: invalid row/column (row " + std::to_string(row) + ")";
    return -1;
  }
  std::string why;
  auto v = fit(c, value, why);
  if (!v) {
    last_error_ = "SetItem: " + why;
    return -1;
  }
  r->keep_originals();
  r->set(static_cast<std::size_t>(c - 1), *v);
  r->set_modified(static_cast<std::size_t>(c - 1), true);
  if (r->status == ItemStatus::NotModified) r->status = ItemStatus::DataModified;
  else if (r->status == ItemStatus::New) r->status = ItemStatus::NewModified;
  return 1;
}

const Control* DataStore::column_control(int column) const {
  return model_.column_control(column);
}

std::optional<std::string> DataStore::code_display(int column, const rt::Value& v) const {
  if (v.is_null()) return std::nullopt;
  const Column& col = model_.table.columns[column - 1];
  if (children_) {
    if (auto shown = child_display(column, v)) return shown;
  }
  if (col.values) {
    const std::string text = v.to_string();
    const bool numeric = rt::is_numeric_kind(kinds_[column - 1]);
    for (const CodeEntry& e : col.code_table()) {
      if (numeric) {
        const auto d = rt::Decimal::parse(e.value);
        if (d && *d == v.to_decimal()) return e.display;
      } else if (e.value == text) {
        return e.display;
      }
    }
  }
  return std::nullopt;
}

std::string DataStore::display_text(int column, const rt::Value& v, bool edit) const {
  if (auto shown = code_display(column, v)) return *shown;
  const Control* ctl = column_control(column);
  std::string format;
  if (ctl) format = edit ? ctl->get("editmask.mask") : ctl->get("format");
  if (format.empty()) return v.is_null() ? std::string() : v.to_string();
  return format_value(v, format, regional_);
}

std::string DataStore::get_item_formatted_string(long row, ColumnRef column, Buffer b,
                                                 bool original) const {
  const rt::Value v = get_item(row, column, b, original);
  return display_text(column_or_throw(column), v, false);
}

std::string DataStore::get_item_unformatted_string(long row, ColumnRef column, Buffer b,
                                                   bool original) const {
  const rt::Value v = get_item(row, column, b, original);
  return v.is_null() ? std::string() : v.to_string();
}

std::string DataStore::get_text() const {
  const Row* r = find_row(current_row_, Buffer::Primary);
  if (!r || current_column_ < 1) return "";
  return display_text(current_column_, r->value(static_cast<std::size_t>(current_column_ - 1)), true);
}

int DataStore::set_text(std::string_view text) {
  last_error_.clear();
  if (!find_row(current_row_, Buffer::Primary) || current_column_ < 1) {
    last_error_ = "SetText: no current row and column";
    return -1;
  }
  const Column& col = model_.table.columns[current_column_ - 1];
  const rt::Kind kind = kinds_[current_column_ - 1];
  std::string data(text);
  std::string mask;
  bool coded = false;
  if (children_) {
    if (auto value = child_data(current_column_, text)) return set_item(current_row_, current_column_, *value);
  }
  if (col.values) {
    for (const CodeEntry& e : col.code_table()) {
      if (e.display == text || e.value == text) {
        data = e.value;
        coded = true;
        break;
      }
    }
  }
  if (!coded) {
    if (const Control* ctl = column_control(current_column_)) mask = ctl->get("editmask.mask");
  }
  const auto v = parse_text(data, kind, mask, regional_);
  if (!v) {
    last_error_ = "SetText: '" + std::string(text) + "' is not a valid " + col.type.text;
    return -1;
  }
  return set_item(current_row_, current_column_, *v);
}

// ---- expressions --------------------------------------------------------------------------

void DataStore::trim_cache() {
  if (cache_.size() > max_cached_expressions)
    cache_.erase(cache_.begin(), cache_.begin() + (cache_.size() - max_cached_expressions / 2));
}

const Expression* DataStore::compiled(std::string_view text, std::string& error) const {
  for (const auto& c : cache_) {
    if (c->text == text) {
      error = c->error;
      return c->expression ? &*c->expression : nullptr;
    }
  }
  auto entry = std::make_unique<Compiled>();
  entry->text = std::string(text);
  entry->expression = Expression::compile(text, BufferContext(*this, Buffer::Primary), entry->error);
  error = entry->error;
  const Expression* result = entry->expression ? &*entry->expression : nullptr;
  cache_.push_back(std::move(entry));
  return result;
}

std::vector<const Control*> DataStore::computes() const { return model_.controls_of("compute"); }

std::vector<long> DataStore::group_starts(int level, Buffer b) const {
  return group_starts(level, b, BufferContext(*this, b));
}

rt::Value DataStore::computed_at(int index, long row, const BufferContext& ctx) const {
  const auto list = computes();
  if (index < 0 || index >= static_cast<int>(list.size())) return {};
  if (computing_depth_ >= max_computed_depth)
    throw ExpressionError("Computed field '" + list[index]->name + "' refers to itself");
  std::string error;
  const Expression* e = compiled(list[index]->get("expression"), error);
  if (!e) throw ExpressionError("Computed field '" + list[index]->name + "': " + error);
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(computing_depth_);
  return e->evaluate(row, ctx, ctx.cache());
}

long DataStore::find(std::string_view expression, long start, long end) {
  last_error_.clear();
  trim_cache();
  const Expression* e = compiled(expression, last_error_);
  if (!e) return -1;
  const BufferContext ctx(*this, Buffer::Primary);
  const long n = row_count();
  try {
    if (start <= end) {
      const long from = std::max(start, 1L), to = std::min(end, n);
      if (from <= to) return e->first_true(from, to, ctx, ctx.cache());
    } else {
      const long from = std::min(start, n), to = std::max(end, 1L);
      if (from >= to) return e->first_true(from, to, ctx, ctx.cache());
    }
  } catch (const rt::RuntimeError& err) {
    last_error_ = err.text();
    return -1;
  }
  return 0;
}

int DataStore::set_filter(std::string_view expression) {
  last_error_.clear();
  trim_cache();
  const std::string text = rt::trim(expression, true);
  if (text.empty()) {
    model_.table.filter.reset();
    return 1;
  }
  if (!compiled(text, last_error_)) return -1;
  model_.table.filter = std::string(expression);
  return 1;
}

int DataStore::filter() {
  last_error_.clear();
  trim_cache();
  const std::string text = rt::trim(model_.table.filter.value_or(""), true);
  std::vector<bool> keep_primary(primary_.size(), true), back_from_filter(filter_.size(), true);
  if (!text.empty()) {
    const Expression* e = compiled(text, last_error_);
    if (!e) return -1;
    try {
      const BufferContext p(*this, Buffer::Primary), f(*this, Buffer::Filter);
      const int col = e->column_reference();
      for (std::size_t i = 0; i < primary_.size(); ++i) {
        // A filter that is one boolean column needs no evaluation machinery.
        if (col > 0 && kinds_[static_cast<std::size_t>(col - 1)] == rt::Kind::Boolean &&
            !primary_[i].item(static_cast<std::size_t>(col - 1)).is_null())
          keep_primary[i] = primary_[i].item(static_cast<std::size_t>(col - 1)).as_boolean();
        else
          keep_primary[i] = e->test(static_cast<long>(i) + 1, p, p.cache());
      }
      for (std::size_t i = 0; i < filter_.size(); ++i)
        back_from_filter[i] = e->test(static_cast<long>(i) + 1, f, f.cache());
    } catch (const rt::RuntimeError& err) {
      last_error_ = err.text();
      return -1;
    }
  }
  // The rows move within the two buffers, which keep their capacity from call to call: the
  // primary buffer's rows that pass close up, those that fail go after the filter buffer's; the
  // filter buffer's rows that pass follow the primary rows; then the filter buffer is turned so
  // that the rows it just received come first, as they did in the primary buffer.
  const std::size_t old_filtered = filter_.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < primary_.size(); ++i) {
    if (!keep_primary[i]) {
      filter_.push_back(std::move(primary_[i]));
    } else {
      if (kept != i) primary_[kept] = std::move(primary_[i]);
      ++kept;
    }
  }
  primary_.erase(primary_.begin() + static_cast<std::ptrdiff_t>(kept), primary_.end());
  std::size_t stay = 0;
  for (std::size_t i = 0; i < old_filtered; ++i) {
    if (back_from_filter[i]) {
      primary_.push_back(std::move(filter_[i]));
    } else {
      if (stay != i) filter_[stay] = std::move(filter_[i]);
      ++stay;
    }
  }
  filter_.erase(filter_.begin() + static_cast<std::ptrdiff_t>(stay),
                filter_.begin() + static_cast<std::ptrdiff_t>(old_filtered));
  std::rotate(filter_.begin(), filter_.begin() + static_cast<std::ptrdiff_t>(stay), filter_.end());
  current_row_ = primary_.empty() ? 0 : 1;
  return 1;
}

int DataStore::set_sort(std::string_view sort) {
  last_error_.clear();
  trim_cache();
  const std::string text = rt::trim(sort, true);
  if (text.empty()) {
    model_.table.sort.reset();
    return 1;
  }
  for (const SortKey& key : parse_sort_keys(text))
    if (!compiled(key.expression, last_error_)) return -1;
  model_.table.sort = std::string(sort);
  return 1;
}

int DataStore::sort() {
  last_error_.clear();
  trim_cache();
  const std::string text = rt::trim(model_.table.sort.value_or(""), true);
  if (text.empty() || primary_.empty()) return 1;
  // Each key's value at every row, gathered once (a plain column is read, not evaluated); the
  // rows are then ordered on collation keys made from them (sort_collation.h).
  std::vector<SortColumn> keys;
  std::vector<const Expression*> expressions;
  for (const SortKey& key : parse_sort_keys(text)) {
    const Expression* e = compiled(key.expression, last_error_);
    if (!e) return -1;
    expressions.push_back(e);
    keys.push_back({{}, key.descending});
  }
  const long n = row_count();
  try {
    const BufferContext ctx(*this, Buffer::Primary);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      std::vector<rt::Value>& values = keys[k].values;
      values.reserve(n);
      if (const int column = expressions[k]->column_reference(); column > 0) {
        for (long r = 1; r <= n; ++r)
          values.push_back(primary_[static_cast<std::size_t>(r - 1)].value(static_cast<std::size_t>(column - 1)));
      } else {
        for (long r = 1; r <= n; ++r) values.push_back(expressions[k]->evaluate(r, ctx, ctx.cache()));
      }
    }
  } catch (const rt::RuntimeError& err) {
    last_error_ = err.text();
    return -1;
  }
  // The rows move into their places within the buffer, one cycle of the permutation at a time:
  // no second list of rows is made, and the buffer keeps its capacity for the next Retrieve.
  std::vector<std::size_t> order = collated_order(keys);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    Row held = std::move(primary_[i]);
    std::size_t j = i;
    while (order[j] != i) {
      const std::size_t from = order[j];
      primary_[j] = std::move(primary_[from]);
      order[j] = j;
      j = from;
    }
    primary_[j] = std::move(held);
    order[j] = j;
  }
  return 1;
}

std::optional<rt::Value> DataStore::evaluate(std::string_view expression, long row, Buffer b) {
  last_error_.clear();
  trim_cache();
  if (row_count(b) < 0) {
    last_error_ = "invalid buffer";
    return std::nullopt;
  }
  const Expression* e = compiled(expression, last_error_);
  if (!e) return std::nullopt;
  try {
    const BufferContext ctx(*this, b);
    return e->evaluate(row, ctx, ctx.cache());
  } catch (const rt::RuntimeError& err) {
    last_error_ = err.text();
    return std::nullopt;
  }
}

rt::Value DataStore::computed_value(std::string_view name, long row, Buffer b) {
  last_error_.clear();
  trim_cache();
  if (row_count(b) < 0) return {};
  const auto list = computes();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!iequals(list[i]->name, name)) continue;
    try {
      return computed_at(static_cast<int>(i), row, BufferContext(*this, b));
    } catch (const rt::RuntimeError& err) {
      last_error_ = err.text();
      return {};
    }
  }
  last_error_ = "No computed field '" + std::string(name) + "'";
  return {};
}

std::string DataStore::evaluate_property(std::string_view property, long row, Buffer b) {
  std::string_view p = property;
  if (p.size() >= 2 && (p.front() == '\'' || p.front() == '"') && p.back() == p.front())
    p = p.substr(1, p.size() - 2);
  const auto tab = p.find('\t');
  if (tab == std::string_view::npos) return std::string(p);
  const std::string fallback(p.substr(0, tab));
  const auto v = evaluate(p.substr(tab + 1), row, b);
  if (!v) return fallback;
  if (v->is_null()) return "";
  if (v->kind() == rt::Kind::Decimal) return v->as_decimal().normalized().to_string();
  return v->to_string();
}

}  // namespace platform::dw
