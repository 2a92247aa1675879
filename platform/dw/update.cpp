// Update and ReselectRow through a transaction: the INSERT, UPDATE and DELETE statements for the
// object's update table, built from its key and updatable columns and the update-where rule,
// with every value bound to a "?" marker; the events per statement; identity columns read back
// after an INSERT; and the undo of a failed update (every buffer and status as before it).
//
// Units of work: with SetTransObject the caller owns the transaction, as with the engine: after
// Update answers -1 the caller rolls back (the statements that ran before the failing one are in
// its unit of work); the DataStore only restores its buffers. With SetTrans the store began the
// work on its own connection and rolls it back itself (or commits after success).
//
// Not here: retrieval (retrieve.cpp), the row storage (datastore.cpp).
#include <cctype>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

// The text the engine reports when an UPDATE or DELETE finds no row to change.
constexpr const char* kRowChanged =
    "Row changed between retrieve and update: the row was changed or deleted in the database "
    "by someone else";
constexpr long kRowChangedCode = -3;

// A column name taken from the object source: letters, digits, _ $ # and a table prefix. Any
// other character is refused, so a damaged or hostile object cannot put SQL into the statement.
bool plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '_' || c == '$' || c == '#' || c == '.' || u >= 0x80))
      return false;
  }
  return true;
}

// The column's name in the update table: its dbname without the table prefix.
std::string db_column(const Column& c) {
  std::string n = c.dbname.empty() ? c.name : c.dbname;
  const auto dot = n.rfind('.');
  if (dot != std::string::npos) n = n.substr(dot + 1);
  return n;
}

// The query that reads back the identity value the last INSERT of the connection produced.
std::string identity_query(const std::string& product) {
  const std::string p = rt::lower(product);
  if (p.find("sqlite") != std::string::npos) return "SELECT last_insert_rowid()";
  if (p.find("postgres") != std::string::npos) return "SELECT lastval()";
  if (p.find("microsoft") != std::string::npos || p.find("sql server") != std::string::npos)
    return "SELECT SCOPE_IDENTITY()";
  return "SELECT @@IDENTITY";
}

}  // namespace

// The statements of one update (or one reselection) over the object's columns.
class DataStore::UpdatePlan {
 public:
  struct Col {
    int index = 0;  // 0-based
    std::string name;
    bool key = false, update = false, identity = false;
    bool blob = false;  // never compared in a WHERE: many products cannot compare binary values
  };
  // A statement: its text is one of the plan's shared texts (`text`) until an event handler
  // changes it (`sql`). The builders below fill the plan's one scratch statement, so that an
  // update of many rows allocates nothing per row for the statement itself.
  struct Stmt {
    SqlType type = SqlType::Update;
    std::string sql;
    std::vector<rt::Value> params;
    const std::string* text = nullptr;
    const std::string& statement() const { return text ? *text : sql; }
  };

  explicit UpdatePlan(DataStore& ds) : ds_(ds) {}

  // Reads the update table and the columns; false with `error` when the object cannot update.
  bool prepare(std::string& error) {
    const Table& t = ds_.model_.table;
    table_ = rt::trim(t.update.value_or(""), true);
    if (table_.empty()) {
      error = "The DataWindow object has no update table (it is not updatable)";
      return false;
    }
    if (!plain_name(table_)) {
      error = "The update table name \"" + table_ + "\" is not a plain table name";
      return false;
    }
    rule_ = t.updatewhere.value_or(0);
    key_in_place_ = t.updatekeyinplace.value_or(false);
    for (const Column& c : t.columns) {
      if (!c.key && !c.update) continue;
      Col col{c.number - 1, db_column(c), c.key,
              c.update,     c.identity,   c.type.kind == ColumnKind::Blob};
      if (!plain_name(col.name)) {
        error = "The column \"" + c.name + "\" has no plain database name for the update";
        return false;
      }
      if (col.key) has_key_ = true;
      cols_.push_back(std::move(col));
    }
    if (!has_key_) {
      error = "The DataWindow object has no key column: its rows cannot be updated";
      return false;
    }
    return true;
  }

  static rt::Value original(const Row& r, int c) { return r.original(static_cast<std::size_t>(c)); }

  // WHERE by the key (and, by the rule, the updatable or the modified columns) as retrieved:
  // appends the values to `params` and the shape of the clause (which columns, which of them
  // null) to `shape`; `sql`, when given, receives the clause's text.
  void where(const Row& r, std::vector<rt::Value>& params, std::string& shape,
             std::string* sql) const {
    if (sql) *sql += " WHERE ";
    bool first = true;
    for (const Col& c : cols_) {
      const bool take = c.key || (!c.blob && rule_ == 1 && c.update) ||
                        (!c.blob && rule_ == 2 && c.update && r.modified(static_cast<std::size_t>(c.index)));
      if (!take) {
        shape.push_back('-');
        continue;
      }
      const rt::Value& v = original(r, c.index);
      shape.push_back(v.is_null() ? 'n' : 'v');
      if (!v.is_null()) params.push_back(v);
      if (!sql) continue;
      if (!first) *sql += " AND ";
      first = false;
      *sql += c.name;
      *sql += v.is_null() ? " IS NULL" : " = ?";
    }
  }

  Stmt& delete_stmt(const Row& r) {
    Stmt& s = scratch(SqlType::Delete);
    std::string shape = "D";
    where(r, s.params, shape, nullptr);
    s.text = &text_for(shape, [&] {
      std::string sql = "DELETE FROM " + table_;
      std::vector<rt::Value> ignored;
      std::string ignored_shape;
      where(r, ignored, ignored_shape, &sql);
      return sql;
    });
    return s;
  }

  // INSERT of the key and updatable columns that hold a value (a null leaves the database's
  // default); identity columns are the database's.
  Stmt& insert_stmt(const Row& r) {
    Stmt& s = scratch(SqlType::Insert);
    std::string shape = "I";
    for (const Col& c : cols_) {
      const bool take = !c.identity && !r.item(static_cast<std::size_t>(c.index)).is_null();
      shape.push_back(take ? '1' : '0');
      if (take) s.params.push_back(r.value(static_cast<std::size_t>(c.index)));
    }
    s.text = &text_for(shape, [&] {
      std::string sql = "INSERT INTO " + table_;
      std::string names, marks;
      for (const Col& c : cols_) {
        if (c.identity || r.item(static_cast<std::size_t>(c.index)).is_null()) continue;
        if (!names.empty()) {
          names += ", ";
          marks += ", ";
        }
        names += c.name;
        marks += "?";
      }
      if (names.empty())
        sql += " DEFAULT VALUES";
      else
        sql += " (" + names + ") VALUES (" + marks + ")";
      return sql;
    });
    return s;
  }

  bool sets(const Col& c, const Row& r) const {
    return r.modified(static_cast<std::size_t>(c.index)) && !c.identity && (c.update || (c.key && key_in_place_));
  }

  // UPDATE of the modified columns; null when no column of the update table changed.
  Stmt* update_stmt(const Row& r) {
    Stmt& s = scratch(SqlType::Update);
    std::string shape = "U";
    for (const Col& c : cols_) {
      const bool take = sets(c, r);
      shape.push_back(take ? '1' : '0');
      if (take) s.params.push_back(r.value(static_cast<std::size_t>(c.index)));
    }
    if (s.params.empty()) return nullptr;
    where(r, s.params, shape, nullptr);
    s.text = &text_for(shape, [&] {
      std::string sql = "UPDATE " + table_ + " SET ";
      bool any = false;
      for (const Col& c : cols_) {
        if (!sets(c, r)) continue;
        if (any) sql += ", ";
        any = true;
        sql += c.name + " = ?";
      }
      std::vector<rt::Value> ignored;
      std::string ignored_shape;
      where(r, ignored, ignored_shape, &sql);
      return sql;
    });
    return &s;
  }

  bool key_changed(const Row& r) const {
    for (const Col& c : cols_)
      if (c.key && r.modified(static_cast<std::size_t>(c.index))) return true;
    return false;
  }

  // Reselection: the key and updatable columns of the row, read by the key as retrieved.
  Stmt reselect_stmt(const Row& r) const {
    Stmt s{SqlType::Select, "SELECT ", {}};
    bool first = true;
    for (const Col& c : cols_) {
      if (!first) s.sql += ", ";
      first = false;
      s.sql += c.name;
    }
    s.sql += " FROM " + table_;
    s.sql += " WHERE ";
    first = true;
    for (const Col& c : cols_) {
      if (!c.key) continue;
      if (!first) s.sql += " AND ";
      first = false;
      const rt::Value& v = original(r, c.index);
      if (v.is_null()) {
        s.sql += c.name + " IS NULL";
      } else {
        s.sql += c.name + " = ?";
        s.params.push_back(v);
      }
    }
    return s;
  }

  Stmt& scratch(SqlType type) {
    scratch_.type = type;
    scratch_.sql.clear();
    scratch_.params.clear();
    scratch_.text = nullptr;
    return scratch_;
  }

  // The statement text of a shape, built once per update for each shape met.
  template <class Build>
  const std::string& text_for(const std::string& shape, Build build) {
    auto it = texts_.find(shape);
    if (it == texts_.end()) it = texts_.emplace(shape, build()).first;
    return it->second;
  }

  const std::vector<Col>& cols() const { return cols_; }
  bool key_in_place() const { return key_in_place_; }

 private:
  DataStore& ds_;
  std::string table_;
  int rule_ = 0;
  bool key_in_place_ = false;
  bool has_key_ = false;
  std::vector<Col> cols_;
  std::unordered_map<std::string, std::string> texts_;  // nodes: references stay valid
  Stmt scratch_;
};

int DataStore::update(bool accept, bool reset_flags) {
  (void)accept;  // a DataStore has no edit control whose text would need accepting
  last_error_.clear();
  // Is there anything to send?
  bool changes = !delete_.empty();
  for (const auto* buf : {&primary_, &filter_})
    for (const Row& r : *buf)
      if (r.status == ItemStatus::DataModified || r.status == ItemStatus::NewModified)
        changes = true;
  // Rows of the delete buffer that were new never reached the database.
  UpdatePlan plan(*this);
  std::string error;
  if (changes && !plan.prepare(error)) {
    last_error_ = error;
    return -1;
  }
  if (changes && !begin_work(error)) {
    last_error_ = error;
    return -1;
  }
  if (events_ && events_->updatestart(*this).value_or(0) == 1) {
    if (changes) end_work(false);
    last_error_ = "Update cancelled by updatestart";
    return -1;
  }

  // The update itself changes no row until every statement succeeded (identity values wait in
  // `identities`); only event handlers can change rows while statements run. With a handler,
  // everything it may touch is saved for the undo of a failure.
  struct Saved {
    std::vector<Row> primary, filter, deleted;
    long row = 0;
    int column = 0;
  };
  std::optional<Saved> saved;
  if (events_ != nullptr) saved = Saved{primary_, filter_, delete_, current_row_, current_column_};
  // The saved rows point to the layout of their time: a handler that changes the columns
  // leaves it alive until the update ends.
  struct KeepLayouts {
    DataStore& ds;
    explicit KeepLayouts(DataStore& d) : ds(d) { ++ds.keep_layouts_; }
    ~KeepLayouts() {
      if (--ds.keep_layouts_ == 0) ds.old_layouts_.clear();
    }
  } keep_layouts(*this);
  auto fail = [&](std::string text) {
    if (saved) {
      const RowLayout* now = layout_.get();
      primary_ = std::move(saved->primary);
      filter_ = std::move(saved->filter);
      delete_ = std::move(saved->deleted);
      current_row_ = saved->row;
      current_column_ = saved->column;
      bool stale = false;
      for (const auto* buffer : {&primary_, &filter_, &delete_})
        for (const Row& r : *buffer) stale = stale || r.layout != now;
      if (stale) {  // the columns changed meanwhile: the rows take the current ones
        std::vector<int> map(kinds_.size());
        for (std::size_t c = 0; c < map.size(); ++c) map[c] = static_cast<int>(c);
        relayout(map);
      }
    }
    end_work(false);
    last_error_ = std::move(text);
    return -1;
  };

  long inserted = 0, updated = 0, deleted = 0;
  struct Identity {
    Buffer buffer;
    std::size_t row;
    int column;
    rt::Value value;
  };
  std::vector<Identity> identities;

  // Sends one statement: 1 sent, 0 skipped by sqlpreview, -1 failed (error already raised).
  auto send = [&](UpdatePlan::Stmt& s, Buffer b, long row, bool expect_row) -> int {
    if (events_ != nullptr) {
      s.sql = s.statement();
      s.text = nullptr;
      const long answer = preview(SqlRequest::Update, s.type, s.sql, s.params, b, row);
      if (answer == 1 || answer < 0) {
        error = answer == 1 ? std::string("Update stopped by sqlpreview") : last_error_;
        return -1;
      }
      if (answer == 2) return 0;
    } else {
      last_sql_ = s.statement();
    }
    db::Transaction& tr = *transaction_;
    tr.execute(s.statement(), s.params);
    if (tr.sqlcode != 0) {
      error = tr.sqlerrtext;
      raise_dberror(tr.sqldbcode, tr.sqlerrtext, s.statement(), b, row);
      return -1;
    }
    if (expect_row && tr.sqlnrows == 0) {
      error = kRowChanged;
      raise_dberror(kRowChangedCode, kRowChanged, s.statement(), b, row);
      return -1;
    }
    return 1;
  };

  // An exception of an event handler undoes the update as a failure does, and goes on.
  try {
    if (changes) {
      // 1. The rows deleted (those that came from the database).
      for (std::size_t i = 0; i < delete_.size(); ++i) {
        const Row& r = delete_[i];
        if (r.status == ItemStatus::New || r.status == ItemStatus::NewModified) continue;
        auto& s = plan.delete_stmt(r);
        const int rc = send(s, Buffer::Delete, static_cast<long>(i) + 1, true);
        if (rc < 0) return fail(error);
        if (rc > 0) ++deleted;
      }
      // 2. The modified and new rows of the primary buffer, then of the filter buffer.
      for (Buffer b : {Buffer::Primary, Buffer::Filter}) {
        auto& rows_of = b == Buffer::Primary ? primary_ : filter_;
        for (std::size_t i = 0; i < rows_of.size(); ++i) {
          const long row = static_cast<long>(i) + 1;
          const Row& r = rows_of[i];
          if (r.status == ItemStatus::NewModified) {
            auto& s = plan.insert_stmt(r);
            const int rc = send(s, b, row, true);
            if (rc < 0) return fail(error);
            if (rc == 0) continue;
            ++inserted;
            for (const auto& c : plan.cols()) {
              if (!c.identity) continue;
              db::Row got;
              transaction_->select_into(identity_query(transaction_->sqlreturndata), {}, got);
              if (transaction_->sqlcode != 0 || got.empty()) {
                const std::string text = "The identity value of the new row could not be read: " +
                                         transaction_->sqlerrtext;
                raise_dberror(transaction_->sqldbcode, text, s.statement(), b, row);
                return fail(text);
              }
              std::string why;
              // Some drivers give the value of an untyped expression as text.
              rt::Value value = got[0];
              try {
                if (!value.is_null() && value.kind() == rt::Kind::String)
                  value = value.convert_to(kinds_[static_cast<std::size_t>(c.index)]);
              } catch (const std::exception& e) {
                why = e.what();
              }
              auto v = fit(c.index + 1, value, why);
              if (!v || v->is_null()) {
                const std::string text = "The identity value of the new row could not be read (" +
                                         (why.empty() ? std::string("no value") : why) + ")";
                raise_dberror(-1, text, s.statement(), b, row);
                return fail(text);
              }
              identities.push_back({b, i, c.index, std::move(*v)});
            }
          } else if (r.status == ItemStatus::DataModified) {
            if (plan.key_changed(r) && !plan.key_in_place()) {
              // A changed key without update in place: the old row goes, the new one comes.
              auto& d = plan.delete_stmt(r);
              int rc = send(d, b, row, true);
              if (rc < 0) return fail(error);
              auto& s = plan.insert_stmt(r);
              rc = send(s, b, row, true);
              if (rc < 0) return fail(error);
              if (rc > 0) ++updated;
              continue;
            }
            auto* s = plan.update_stmt(r);
            if (!s) continue;
            const int rc = send(*s, b, row, true);
            if (rc < 0) return fail(error);
            if (rc > 0) ++updated;
          }
        }
      }
    }
    if (events_ && events_->updatefinish(*this).value_or(0) == 1)
      return fail(last_error_.empty() ? std::string("Update stopped by updatefinish") : last_error_);
  } catch (...) {
    fail("Update ended by an exception of an event handler");
    throw;
  }
  end_work(true);

  // Identity values read back become the rows' values.
  for (auto& id : identities) {
    auto& rows_of = id.buffer == Buffer::Primary ? primary_ : filter_;
    if (id.row >= rows_of.size()) continue;
    Row& r = rows_of[id.row];
    // In the column's kind (a driver may read an identity as another integer kind).
    std::string why;
    const auto v = fit(id.column + 1, id.value, why);
    if (!v) continue;
    r.set(static_cast<std::size_t>(id.column), *v);
    r.set_original(static_cast<std::size_t>(id.column), *v);
  }
  if (reset_flags) reset_update();
  rows_inserted_ = inserted;
  rows_updated_ = updated;
  rows_deleted_ = deleted;
  if (events_) events_->updateend(*this, inserted, updated, deleted);
  last_error_.clear();
  return 1;
}

int DataStore::reselect_row(long row) {
  last_error_.clear();
  Row* r = find_row(row, Buffer::Primary);
  if (r == nullptr) {
    last_error_ = "ReselectRow: row " + std::to_string(row) + " does not exist";
    return -1;
  }
  UpdatePlan plan(*this);
  std::string error;
  if (!plan.prepare(error) || !begin_work(error)) {
    last_error_ = error;
    return -1;
  }
  auto s = plan.reselect_stmt(*r);
  const long answer =
      preview(SqlRequest::ReselectRow, SqlType::Select, s.sql, s.params, Buffer::Primary, row);
  if (answer == 1 || answer == 2 || answer < 0) {
    end_work(false);
    if (answer >= 0) last_error_ = "ReselectRow stopped by sqlpreview";
    return -1;
  }
  db::Transaction& tr = *transaction_;
  db::Row got;
  tr.select_into(s.sql, s.params, got);
  if (tr.sqlcode != 0) {
    const std::string text =
        tr.sqlcode == 100 ? "ReselectRow: the row is no longer in the database" : tr.sqlerrtext;
    const long code = tr.sqlcode == 100 ? kRowChangedCode : tr.sqldbcode;
    end_work(false);
    raise_dberror(code, text, s.sql, Buffer::Primary, row);
    last_error_ = text;
    return -1;
  }
  end_work(true);
  r = find_row(row, Buffer::Primary);  // an event handler may have changed the rows
  if (r == nullptr || got.size() != plan.cols().size()) {
    last_error_ = "ReselectRow: the row changed while it was read";
    return -1;
  }
  std::vector<rt::Value> values = r->values();
  for (std::size_t k = 0; k < plan.cols().size(); ++k) {
    std::string why;
    auto v = fit(plan.cols()[k].index + 1, got[k], why);
    if (!v) {
      last_error_ = "ReselectRow: " + why;
      return -1;
    }
    values[static_cast<std::size_t>(plan.cols()[k].index)] = std::move(*v);
  }
  layout_->encode(r->data, values.data());
  r->layout = layout_.get();
  r->originals.clear();
  r->status = ItemStatus::NotModified;
  return 1;
}

}  // namespace platform::dw
