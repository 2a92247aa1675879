// GetFullState, SetFullState, GetChanges and SetChanges of the DataStore: the buffers turned into
// a state image (state_codec.h) and a read image checked against the object and applied. Every
// check runs before the first change, so a refused blob leaves the DataStore as it was.
//
// SetChanges matches the rows of a change blob to the target's rows as the engine documents it
// for synchronising DataStores:
// - new rows (New!, NewModified!) are appended to the buffer they were in (primary or filter);
// - every other row is looked up by its key: the retrieved values of the key columns (all
//   columns when the object declares no key) against the retrieved values of the target's rows
//   of the primary and filter buffers. It is a conflict when no row or more than one row has that
//   key, when two rows of the blob name the same target row, or when the target row's current
//   values are no longer the values the blob's row started from (the target changed since);
// - a matched row takes the blob row's current and original values, item and row statuses; a row
//   that the blob has in the delete buffer moves to the end of the target's delete buffer;
// - FailOnAnyConflict! applies nothing when any row conflicts (-2); AllowPartialChanges! applies
//   the rows without conflict and answers 2 when it dropped some.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/dw/datastore.h"
#include "platform/dw/state_codec.h"
#include "platform/runtime/error.h"

namespace platform::dw {

namespace {

// 64-bit FNV-1a: a digest of the column definitions, to tell objects apart (not a secret).
std::uint64_t fnv1a(std::string_view s, std::uint64_t h = 0xcbf29ce484222325ull) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// What makes two objects' rows interchangeable: the names, types, database names and keys of
// the columns, in order.
std::uint64_t identity_of(const Model& m) {
  std::string canon;
  for (const Column& c : m.table.columns) {
    canon += ascii_lower(c.name);
    canon += '\x1f';
    canon += c.type.text;
    canon += '\x1f';
    canon += ascii_lower(c.dbname);
    canon += '\x1f';
    canon += c.key ? '1' : '0';
    canon += '\x1e';
  }
  return fnv1a(canon);
}

// The columns change blobs match rows by: the key columns, or every column when the object
// declares no key.
std::vector<std::uint32_t> key_columns_of(const Model& m) {
  std::vector<std::uint32_t> keys;
  for (std::size_t i = 0; i < m.table.columns.size(); ++i)
    if (m.table.columns[i].key) keys.push_back(static_cast<std::uint32_t>(i + 1));
  if (keys.empty())
    for (std::size_t i = 0; i < m.table.columns.size(); ++i) keys.push_back(static_cast<std::uint32_t>(i + 1));
  return keys;
}

Buffer buffer_of(int code) { return static_cast<Buffer>(code); }

}  // namespace

// Conversions between the private rows and the image rows, with the checks of a read image.
class DataStore::StateRows {
 public:
  static StateRow to_image(const Row& r, Buffer b) {
    StateRow out;
    out.buffer = static_cast<int>(b);
    out.status = static_cast<int>(r.status);
    out.items.resize(r.size());
    for (std::size_t c = 0; c < r.size(); ++c) {
      StateItem& item = out.items[c];
      item.value = r.value(c);
      item.modified = r.modified(c);
      if (r.has_originals()) item.original = r.original(c);
    }
    return out;
  }

  // The row of a read image for an object whose columns hold `kinds`; nullopt with `error` when
  // a value is of another kind than its column's or the statuses contradict each other.
  static std::optional<Row> from_image(const StateRow& in, const RowLayout& layout,
                                       std::string& error) {
    const std::vector<rt::Kind>& kinds = layout.kinds();
    if (in.items.size() != kinds.size()) {
      error = "a row has " + std::to_string(in.items.size()) + " items for " +
              std::to_string(kinds.size()) + " columns";
      return std::nullopt;
    }
    Row r;
    r.layout = &layout;
    r.status = static_cast<ItemStatus>(in.status);
    std::vector<rt::Value> values(kinds.size()), originals;
    std::vector<bool> modified(kinds.size(), false);
    const bool has_originals =
        std::any_of(in.items.begin(), in.items.end(), [](const StateItem& i) { return i.original.has_value(); });
    if (has_originals) originals.resize(kinds.size());
    bool any_modified = false;
    for (std::size_t c = 0; c < kinds.size(); ++c) {
      const StateItem& item = in.items[c];
      auto fit = [&](const rt::Value& v, rt::Value& into) {
        if (v.is_null()) {
          into = rt::Value::null(kinds[c]);
          return true;
        }
        if (v.kind() != kinds[c]) {
          error = "column " + std::to_string(c + 1) + " holds a " + std::string(rt::kind_name(v.kind())) +
                  " where the object has a " + std::string(rt::kind_name(kinds[c]));
          return false;
        }
        if (!RowLayout::storable(v)) {
          error = "column " + std::to_string(c + 1) + " holds a date or time out of range";
          return false;
        }
        into = v;
        return true;
      };
      if (!fit(item.value, values[c])) return std::nullopt;
      if (has_originals && !fit(item.original ? *item.original : item.value, originals[c])) return std::nullopt;
      modified[c] = item.modified;
      any_modified = any_modified || item.modified;
    }
    layout.encode(r.data, values.data());
    for (std::size_t c = 0; c < kinds.size(); ++c) r.set_modified(c, modified[c]);
    if (has_originals) layout.encode(r.originals, originals.data());
    if (any_modified && (r.status == ItemStatus::NotModified || r.status == ItemStatus::New)) {
      error = std::string("a row of status ") + std::string(status_name(r.status)) + " has modified items";
      return std::nullopt;
    }
    return r;
  }

  // The values the row started from: the originals, or the values while there are none.
  static rt::Value base(const Row& r, std::size_t c) { return r.original(c); }
};

std::uint64_t DataStore::column_identity() const { return identity_of(model_); }

long DataStore::get_full_state(rt::Blob& blob) {
  last_error_.clear();
  if (model_.column_count() == 0) {
    last_error_ = "GetFullState: the DataStore has no DataWindow object";
    return -1;
  }
  try {
    StateImage img;
    img.kind = StateKind::Full;
    img.identity = column_identity();
    img.column_count = static_cast<std::uint32_t>(model_.column_count());
    img.source = model_.print();
    img.current_row = static_cast<std::int32_t>(current_row_);
    img.current_column = current_column_;
    for (Buffer b : {Buffer::Primary, Buffer::Filter, Buffer::Delete})
      for (const Row& r : rows(b)) img.rows.push_back(StateRows::to_image(r, b));
    blob = encode_state(img);
    return static_cast<long>(img.rows.size());
  } catch (const std::exception& e) {
    last_error_ = std::string("GetFullState: ") + e.what();
    return -1;
  }
}

int DataStore::set_full_state(const rt::Blob& blob) {
  last_error_.clear();
  auto refuse = [&](std::string why) {
    last_error_ = "SetFullState: " + std::move(why);
    return -1;
  };
  try {
    StateImage img;
    std::string error;
    if (!decode_state(blob, img, error)) return refuse(error);
    if (img.kind != StateKind::Full) return refuse("the blob holds changes, not a full state");
    if (model_.column_count() > 0 && img.identity != column_identity())
      return refuse("the state blob was made for another DataWindow object");

    ModelResult parsed = parse_model(img.source);
    if (!parsed) return refuse("the object in the blob does not read: " + parsed.error);
    Model model = std::move(*parsed.model);
    if (identity_of(model) != img.identity || model.column_count() != img.column_count)
      return refuse("the object in the blob does not match its columns");
    // The blob comes from outside (a page hands it back): it must not change the SQL this
    // DataStore reads and writes with. Its table section must be this object's, but for the
    // filter and sort, which are part of the state.
    const bool had_object = model_.column_count() > 0;
    if (had_object) {
      Table mine = model_.table, theirs = model.table;
      mine.filter.reset(), mine.sort.reset(), theirs.filter.reset(), theirs.sort.reset();
      if (!(mine == theirs))
        return refuse("the object in the blob reads or updates the database otherwise than this one");
    }
    std::vector<rt::Kind> kinds;
    for (const Column& c : model.table.columns) kinds.push_back(column_value_kind(c.type));

    // Rows of a layout of the same kinds share its encoding: once the object is replaced they
    // take the store's layout.
    const RowLayout layout(kinds);
    std::vector<Row> primary, filter, deleted;
    for (const StateRow& in : img.rows) {
      std::optional<Row> r = StateRows::from_image(in, layout, error);
      if (!r) return refuse(error);
      switch (buffer_of(in.buffer)) {
        case Buffer::Primary: primary.push_back(std::move(*r)); break;
        case Buffer::Filter: filter.push_back(std::move(*r)); break;
        case Buffer::Delete: deleted.push_back(std::move(*r)); break;
      }
    }
    if (img.current_row > static_cast<std::int32_t>(primary.size()))
      return refuse("the current row is past the primary buffer");

    // Everything read and checked: replace the object and the buffers.
    set_model(std::move(model));
    primary_ = std::move(primary);
    filter_ = std::move(filter);
    delete_ = std::move(deleted);
    for (auto* buffer : {&primary_, &filter_, &delete_})
      for (Row& r : *buffer) r.layout = layout_.get();
    current_row_ = img.current_row;
    current_column_ = img.current_column;
    return had_object ? 1 : 3;
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}

long DataStore::get_changes(rt::Blob& blob) {
  last_error_.clear();
  if (model_.column_count() == 0) {
    last_error_ = "GetChanges: the DataStore has no DataWindow object";
    return -1;
  }
  try {
    StateImage img;
    img.kind = StateKind::Changes;
    img.identity = column_identity();
    img.column_count = static_cast<std::uint32_t>(model_.column_count());
    img.key_columns = key_columns_of(model_);
    for (Buffer b : {Buffer::Primary, Buffer::Filter})
      for (const Row& r : rows(b))
        if (r.status != ItemStatus::NotModified) img.rows.push_back(StateRows::to_image(r, b));
    // A new row that was deleted never reached the database: nothing to tell.
    for (const Row& r : delete_)
      if (r.status != ItemStatus::New && r.status != ItemStatus::NewModified)
        img.rows.push_back(StateRows::to_image(r, Buffer::Delete));
    if (img.rows.empty()) {
      blob.clear();
      return 0;
    }
    blob = encode_state(img);
    return static_cast<long>(img.rows.size());
  } catch (const std::exception& e) {
    last_error_ = std::string("GetChanges: ") + e.what();
    return -1;
  }
}

int DataStore::set_changes(const rt::Blob& blob, ConflictResolution resolution) {
  last_error_.clear();
  auto refuse = [&](int code, std::string why) {
    last_error_ = "SetChanges: " + std::move(why);
    return code;
  };
  try {
    if (blob.empty()) return refuse(-1, "the change blob is empty (there were no changes)");
    StateImage img;
    std::string error;
    if (!decode_state(blob, img, error)) return refuse(-1, error);
    if (img.kind != StateKind::Changes) return refuse(-1, "the blob holds a full state, not changes");
    if (img.identity != column_identity() || img.column_count != model_.column_count())
      return refuse(-3, "the column specifications do not match");
    if (img.key_columns != key_columns_of(model_))
      return refuse(-1, "the blob matches rows by other columns than this object's keys");

    std::vector<Row> incoming;
    incoming.reserve(img.rows.size());
    for (const StateRow& in : img.rows) {
      std::optional<Row> r = StateRows::from_image(in, *layout_, error);
      if (!r) return refuse(-1, error);
      if (buffer_of(in.buffer) == Buffer::Delete &&
          (r->status == ItemStatus::New || r->status == ItemStatus::NewModified))
        return refuse(-1, "a deleted new row in a change blob");
      incoming.push_back(std::move(*r));
    }

    struct Target {
      Buffer buffer;
      std::size_t index;
      bool operator<(const Target& o) const {
        return std::pair(static_cast<int>(buffer), index) < std::pair(static_cast<int>(o.buffer), o.index);
      }
    };
    // The target's rows by the text of their retrieved key values (decimals normalized, so that
    // 1.5 and 1.50 meet); candidates of equal text are then compared as values.
    auto key_text = [&](const Row& r) {
      std::string k;
      for (std::uint32_t c : img.key_columns) {
        const rt::Value& v = StateRows::base(r, c - 1);
        if (v.is_null()) {
          k += '\x01';
        } else {
          k += '\x02';
          k += v.kind() == rt::Kind::Decimal ? v.as_decimal().normalized().to_string() : v.to_string();
        }
        k += '\x1f';
      }
      return k;
    };
    std::unordered_map<std::string, std::vector<Target>> index;
    for (Buffer b : {Buffer::Primary, Buffer::Filter}) {
      const std::vector<Row>& rs = rows(b);
      for (std::size_t j = 0; j < rs.size(); ++j) index[key_text(rs[j])].push_back(Target{b, j});
    }
    // Plan: for each blob row, where it goes; a conflict leaves the row out.
    std::vector<std::optional<Target>> plan(incoming.size());
    std::vector<bool> keep(incoming.size(), false);
    std::set<Target> taken;
    long conflicts = 0;
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      const Row& in = incoming[i];
      if (in.status == ItemStatus::New || in.status == ItemStatus::NewModified) {
        keep[i] = true;
        continue;
      }
      std::optional<Target> found;
      int matches = 0;
      if (auto it = index.find(key_text(in)); it != index.end()) {
        for (const Target& t : it->second) {
          const Row& candidate = rows(t.buffer)[t.index];
          bool same = true;
          for (std::uint32_t k : img.key_columns)
            if (!(StateRows::base(candidate, k - 1) == StateRows::base(in, k - 1))) {
              same = false;
              break;
            }
          if (same) {
            ++matches;
            found = t;
          }
        }
      }
      bool conflict = matches != 1 || taken.count(*found) > 0;
      if (!conflict) {
        const Row& t = rows(found->buffer)[found->index];
        for (std::size_t c = 0; c < kinds_.size() && !conflict; ++c)
          conflict = !(t.value(c) == StateRows::base(in, c));
      }
      if (conflict) {
        ++conflicts;
        continue;
      }
      taken.insert(*found);
      plan[i] = found;
      keep[i] = true;
    }
    if (conflicts > 0 && resolution == ConflictResolution::FailOnAnyConflict)
      return refuse(-2, std::to_string(conflicts) +
                            " row(s) of the change blob conflict with the DataStore's rows");

    // Apply: replace matched rows in place, then move the deleted ones, then append new rows.
    std::vector<std::pair<Target, std::size_t>> to_delete;  // target, blob row
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      if (!keep[i] || !plan[i]) continue;
      if (buffer_of(img.rows[i].buffer) == Buffer::Delete) {
        to_delete.emplace_back(*plan[i], i);
      } else {
        rows(plan[i]->buffer)[plan[i]->index] = std::move(incoming[i]);
      }
    }
    std::sort(to_delete.begin(), to_delete.end(),
              [](const auto& a, const auto& b) { return b.first < a.first; });  // last first
    for (const auto& [t, i] : to_delete) {
      std::vector<Row>& rs = rows(t.buffer);
      rs.erase(rs.begin() + static_cast<std::ptrdiff_t>(t.index));
    }
    // The deleted rows reach the delete buffer in the blob's order.
    for (std::size_t i = 0; i < incoming.size(); ++i)
      if (keep[i] && plan[i] && buffer_of(img.rows[i].buffer) == Buffer::Delete)
        delete_.push_back(std::move(incoming[i]));
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      if (!keep[i] || plan[i]) continue;
      rows(buffer_of(img.rows[i].buffer)).push_back(std::move(incoming[i]));
    }
    clamp_current_row();
    return conflicts > 0 ? 2 : 1;
  } catch (const std::exception& e) {
    return refuse(-1, e.what());
  }
}

}  // namespace platform::dw
