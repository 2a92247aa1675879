// Retrieval through a transaction: SetTransObject / SetTrans, the binding of the object's SELECT
// to its arguments, Retrieve with its events, the statement preview shared with update.cpp, and
// ReselectRow. Rows arrive through append_retrieved_row (NotModified!). Not here: Update
// (update.cpp) and the transaction object itself (platform/db).
#include "platform/dw/retrieve.h"

#include "platform/dw/sort_keys.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

// Orders the blocks by address, the highest first: a radix sort over the addresses (their
// distance below the highest, 16-byte units, 11 bits a pass), which costs a few passes where a
// comparison sort of 100,000 blocks costs more than reading their rows.
void order_by_address(std::vector<RowBlock>& blocks) {
  if (blocks.size() < 2) return;
  std::uintptr_t high = 0;
  for (const RowBlock& b : blocks)
    high = std::max(high, reinterpret_cast<std::uintptr_t>(b.data()));
  const auto key = [high](const RowBlock& b) {
    return (high - reinterpret_cast<std::uintptr_t>(b.data())) >> 4;
  };
  std::uintptr_t widest = 0;
  for (const RowBlock& b : blocks) widest = std::max(widest, key(b));
  constexpr int bits = 11;
  std::vector<RowBlock> into(blocks.size());
  std::vector<std::size_t> start(std::size_t{1} << bits);
  for (int shift = 0; shift < 64 && (widest >> shift) != 0; shift += bits) {
    std::fill(start.begin(), start.end(), 0);
    const auto digit = [&](const RowBlock& b) { return (key(b) >> shift) & ((1U << bits) - 1); };
    for (const RowBlock& b : blocks) ++start[digit(b)];
    std::size_t at = 0;
    for (std::size_t& s : start) at += std::exchange(s, at);
    for (RowBlock& b : blocks) into[start[digit(b)]++] = std::move(b);
    blocks.swap(into);
  }
}

bool ident_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool ident_char(char c) {
  return ident_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$' || c == '#';
}

// The value converted to the declared kind (Any keeps it); a null stays null of that kind.
rt::Value convert_arg(const rt::Value& v, rt::Kind kind) {
  if (kind == rt::Kind::Any) return v;
  if (kind == rt::Kind::Decimal && !v.is_null() &&
      (v.kind() == rt::Kind::Integer || v.kind() == rt::Kind::Long ||
       v.kind() == rt::Kind::LongLong || v.kind() == rt::Kind::ULong ||
       v.kind() == rt::Kind::Double || v.kind() == rt::Kind::Real))
    return v;  // a number argument binds whole numbers and doubles as they are
  return v.convert_to(kind);
}

}  // namespace

rt::Kind argument_kind(std::string_view type, bool* is_list) {
  std::string t = rt::lower(rt::trim(type, true));
  bool list = false;
  if (t.size() > 4 && t.compare(t.size() - 4, 4, "list") == 0) {
    list = true;
    t.resize(t.size() - 4);
  }
  if (is_list) *is_list = list;
  if (t == "number" || t == "decimal" || t == "long" || t == "integer" || t == "real" ||
      t == "double" || t == "ulong")
    return rt::Kind::Decimal;
  if (t == "string" || t == "char") return rt::Kind::String;
  if (t == "date") return rt::Kind::Date;
  if (t == "datetime" || t == "timestamp") return rt::Kind::DateTime;
  if (t == "time") return rt::Kind::Time;
  return rt::Kind::Any;
}

std::optional<BoundSql> bind_retrieve_arguments(std::string_view sql,
                                                const std::vector<Argument>& declared,
                                                const std::vector<RetrieveArg>& args,
                                                std::string& error) {
  if (args.size() > kMaxRetrieveArgs) {
    error = "Retrieve takes at most 16 arguments, " + std::to_string(args.size()) + " given";
    return std::nullopt;
  }
  if (args.size() > declared.size()) {
    error = "Retrieve given " + std::to_string(args.size()) + " arguments; the object declares " +
            std::to_string(declared.size());
    return std::nullopt;
  }
  // The values of each declared argument, converted once.
  std::vector<std::vector<rt::Value>> values(declared.size());
  std::vector<bool> lists(declared.size(), false);
  for (std::size_t i = 0; i < declared.size(); ++i) {
    bool list = false;
    const rt::Kind kind = argument_kind(declared[i].type, &list);
    if (i >= args.size()) {
      values[i].push_back(rt::Value::null(kind == rt::Kind::Any ? rt::Kind::String : kind));
      continue;
    }
    std::vector<rt::Value> in = args[i].values;
    bool given_list = args[i].list;
    if (in.size() == 1 && !in[0].is_null() && in[0].kind() == rt::Kind::StringArray) {
      std::vector<rt::Value> elements;
      for (const auto& s : in[0].as_string_array()) elements.push_back(rt::Value::string(s));
      in = std::move(elements);
      given_list = true;
    }
    lists[i] = list || given_list;
    try {
      for (const auto& v : in) values[i].push_back(convert_arg(v, kind));
    } catch (const std::exception& e) {
      error = "Retrieval argument " + std::to_string(i + 1) + " (" + declared[i].name +
              ") does not convert to " + declared[i].type + ": " + e.what();
      return std::nullopt;
    }
    if (!lists[i] && values[i].size() != 1) {
      error = "Retrieval argument " + std::to_string(i + 1) + " (" + declared[i].name +
              ") is not a list argument";
      return std::nullopt;
    }
    if (values[i].empty())
      values[i].push_back(rt::Value::null(kind == rt::Kind::Any ? rt::Kind::String : kind));
  }

  BoundSql out;
  out.sql.reserve(sql.size() + 16);
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // Quoted text or a quoted name: copied as it is ('' and "" double the quote).
      const char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == close) {
          if (close != ']' && j + 1 < n && sql[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      j = j < n ? j + 1 : n;
      out.sql.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      std::size_t j = sql.find('\n', i);
      j = j == std::string_view::npos ? n : j;
      out.sql.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t j = sql.find("*/", i + 2);
      j = j == std::string_view::npos ? n : j + 2;
      out.sql.append(sql.substr(i, j - i));
      i = j;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      out.sql.append("::");
      i += 2;
    } else if (c == ':' && i + 1 < n && ident_start(sql[i + 1]) &&
               !(i > 0 && ident_char(sql[i - 1]))) {
      std::size_t j = i + 1;
      while (j < n && ident_char(sql[j])) ++j;
      const std::string_view name = sql.substr(i + 1, j - i - 1);
      std::size_t a = 0;
      while (a < declared.size() && !iequals(declared[a].name, name)) ++a;
      if (a == declared.size()) {
        // The database would read it as a parameter of its own (SQLite binds it as null):
        // refused rather than run with a value nobody gave.
        error = "The SELECT refers to :" + std::string(name) +
                ", which is not a retrieval argument of the object";
        return std::nullopt;
      } else {
        for (std::size_t k = 0; k < values[a].size(); ++k) {
          if (k > 0) out.sql.append(", ");
          out.sql.push_back('?');
          out.params.push_back(values[a][k]);
        }
      }
      i = j;
    } else {
      out.sql.push_back(c);
      ++i;
    }
  }
  return out;
}

// ---- transaction --------------------------------------------------------------------------

int DataStore::set_trans_object(db::Transaction* transaction) {
  if (transaction == nullptr) {
    last_error_ = "SetTransObject: no transaction object";
    return -1;
  }
  last_error_.clear();
  own_transaction_.reset();
  transaction_ = transaction;
  return 1;
}

int DataStore::set_trans(const db::Transaction& from) {
  last_error_.clear();
  auto own = std::make_shared<db::Transaction>();
  own->dbms = from.dbms;
  own->database = from.database;
  own->servername = from.servername;
  own->logid = from.logid;
  own->logpass = from.logpass;
  own->dbparm = from.dbparm;
  own->userid = from.userid;
  own->lock = from.lock;
  own->autocommit = false;
  own_transaction_ = std::move(own);
  transaction_ = own_transaction_.get();
  return 1;
}

db::Transaction* DataStore::transaction() const { return transaction_; }

bool DataStore::begin_work(std::string& error) {
  if (transaction_ == nullptr) {
    error = "No transaction object: call SetTransObject or SetTrans first";
    return false;
  }
  if (own_transaction_) {
    own_transaction_->connect();
    if (own_transaction_->sqlcode != 0) {
      error = own_transaction_->sqlerrtext;
      return false;
    }
  } else if (!transaction_->is_connected()) {
    error = "The transaction is not connected";
    return false;
  }
  return true;
}

void DataStore::end_work(bool success) {
  if (!own_transaction_ || !own_transaction_->is_connected()) return;
  if (success)
    own_transaction_->commit();
  else
    own_transaction_->rollback();
  own_transaction_->disconnect();
}

// ---- events -------------------------------------------------------------------------------

namespace {

// The "?" markers of a statement, outside quoted texts and names and outside comments.
std::size_t count_markers(std::string_view sql) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      for (++i; i < sql.size(); ++i)
        if (sql[i] == close) {
          if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) ++i;  // doubled quote
          else break;
        }
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (c == '?') {
      ++n;
    }
  }
  return n;
}

}  // namespace

long DataStore::preview(SqlRequest request, SqlType type, std::string& statement,
                        std::vector<rt::Value>& params, Buffer b, long row) {
  if (events_ == nullptr) {
    last_sql_ = statement;
    return 0;
  }
  SqlPreview p;
  p.request = request;
  p.type = type;
  p.statement = statement;
  p.params = &params;
  p.buffer = b;
  p.row = row;
  SqlPreview* outer = std::exchange(preview_, &p);
  std::optional<long> answer;
  try {
    answer = events_->sqlpreview(*this, p);
  } catch (...) {
    preview_ = outer;
    throw;
  }
  preview_ = outer;
  const bool changed = p.new_params.has_value() || p.statement != statement;
  if (changed && answer.value_or(0) != 1 && answer.value_or(0) != 2) {
    const std::vector<rt::Value>& values = p.new_params ? *p.new_params : params;
    const std::size_t markers = count_markers(p.statement);
    if (markers != values.size()) {
      last_error_ = "sqlpreview: the statement has " + std::to_string(markers) + " markers for " +
                    std::to_string(values.size()) + " values; it was not sent";
      return -1;
    }
  }
  statement = std::move(p.statement);
  if (p.new_params) params = std::move(*p.new_params);
  last_sql_ = statement;
  return answer.value_or(0);
}

void DataStore::raise_dberror(long code, const std::string& text, const std::string& syntax,
                              Buffer b, long row) {
  last_error_ = text;
  if (events_ == nullptr) return;
  DbErrorInfo e{code, text, syntax, b, row};
  events_->dberror(*this, e);
}

int DataStore::set_sql_preview(std::string_view statement) {
  if (preview_ == nullptr) return -1;
  preview_->statement = std::string(statement);
  return 1;
}

int DataStore::set_sql_preview(std::string_view statement, std::vector<rt::Value> values) {
  if (preview_ == nullptr) return -1;
  preview_->statement = std::string(statement);
  preview_->new_params = std::move(values);
  preview_->params = &*preview_->new_params;  // later handlers see the values to be sent
  return 1;
}

std::string DataStore::get_sql_preview() const {
  return preview_ != nullptr ? preview_->statement : last_sql_;
}

// ---- Retrieve -----------------------------------------------------------------------------

std::optional<std::string> procedure_call(std::string_view procedure, std::string& error) {
  const std::string_view s = procedure;
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  };
  blanks();
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;  // the engine's "1"
  blanks();
  std::size_t from = i;
  while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
  const std::string_view verb = s.substr(from, i - from);
  if (!iequals(verb, "execute") && !iequals(verb, "exec")) {
    error = "the procedure source does not start with \"execute\": " + std::string(procedure);
    return std::nullopt;
  }
  blanks();
  from = i;
  // The name: letters, digits, _ . $ # @ and quoted parts ("dbo"."p", [dbo].[p]).
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '[') {
      const char close = c == '[' ? ']' : '"';
      const std::size_t end = s.find(close, i + 1);
      if (end == std::string_view::npos) break;
      i = end + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == '#') {
      ++i;
    } else {
      break;
    }
  }
  const std::string name(s.substr(from, i - from));
  if (name.empty()) {
    error = "the procedure source names no procedure: " + std::string(procedure);
    return std::nullopt;
  }
  if (i < s.size() && s[i] == ';') {  // the procedure group number
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  // The arguments: "@p = value" or "value", separated by commas outside quotes and parentheses.
  std::vector<std::string> values;
  std::string cur;
  int depth = 0;
  char quote = 0;
  auto push = [&] {
    std::string v = rt::trim(cur, true);
    cur.clear();
    if (v.empty()) return true;
    if (v[0] == '@') {
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos) return false;
      v = rt::trim(v.substr(eq + 1), true);
    }
    if (v.size() > 7 && iequals(std::string_view(v).substr(v.size() - 7), " output")) v = rt::trim(v.substr(0, v.size() - 7), true);
    if (v.empty()) return false;
    values.push_back(std::move(v));
    return true;
  };
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      if (!push()) break;
      continue;
    }
    cur += c;
  }
  if (quote || depth != 0 || !push()) {
    error = "the arguments of the procedure source do not read: " + std::string(procedure);
    return std::nullopt;
  }
  std::string call = "{call " + name + "(";
  for (std::size_t k = 0; k < values.size(); ++k) call += (k ? ", " : "") + values[k];
  return call + ")}";
}

long DataStore::retrieve(const std::vector<RetrieveArg>& args) {
  last_error_.clear();
  if (kinds_.empty()) {
    last_error_ = "Retrieve: the DataStore has no DataWindow object";
    return -1;
  }
  std::string select = model_.table.select();
  std::string error;
  if (rt::trim(select, true).empty() && model_.table.procedure) {
    // A stored procedure: called through the driver's call escape, which the ODBC products
    // translate into their own call. SQLite has no stored procedures.
    auto call = procedure_call(*model_.table.procedure, error);
    if (!call) {
      last_error_ = "Retrieve: " + error;
      return -1;
    }
    if (transaction_ != nullptr && db::choose_dbms(transaction_->dbms).family == db::Family::Sqlite) {
      last_error_ = "Retrieve: SQLite has no stored procedures; the object's source is the procedure " +
                    std::string(rt::trim(*model_.table.procedure, true));
      return -1;
    }
    select = std::move(*call);
  }
  if (rt::trim(select, true).empty()) {
    last_error_ = "Retrieve: the DataWindow object has no SELECT";
    return -1;
  }
  auto bound = bind_retrieve_arguments(select, model_.table.arguments, args, error);
  if (!bound) {
    last_error_ = error;
    return -1;
  }
  // The object's own filter and sort apply after the rows are read: one that does not compile
  // fails the retrieval before anything is read or reset.
  const std::string own_filter = rt::trim(model_.table.filter.value_or(""), true);
  if (!own_filter.empty() && !compiled(own_filter, error)) {
    last_error_ = "Retrieve: the filter of the object: " + error;
    return -1;
  }
  for (const SortKey& key : parse_sort_keys(rt::trim(model_.table.sort.value_or(""), true)))
    if (!compiled(key.expression, error)) {
      last_error_ = "Retrieve: the sort of the object: " + error;
      return -1;
    }
  set_retrieve_arguments(args);
  const long start = events_ ? events_->retrievestart(*this).value_or(0) : 0;
  if (start == 1) {
    last_error_ = "Retrieve cancelled by retrievestart";
    return -1;
  }
  if (!begin_work(error)) {
    last_error_ = error;
    return -1;
  }
  const long answer =
      preview(SqlRequest::Retrieve, SqlType::Select, bound->sql, bound->params, Buffer::Primary, 0);
  if (answer == 1 || answer < 0) {
    end_work(false);
    if (answer == 1) last_error_ = "Retrieve stopped by sqlpreview";
    return -1;
  }
  // The rows this retrieval drops lend their blocks to the rows it reads: a store retrieved
  // again writes the new rows into that memory instead of freeing it and allocating it again
  // per row. The rows are fetched into one list of values, reused from row to row.
  std::vector<RowBlock> spare;
  if (start != 2) {
    spare.reserve(primary_.size() + filter_.size() + delete_.size());
    for (auto* buffer : {&primary_, &filter_, &delete_})
      for (Row& r : *buffer) spare.push_back(std::move(r.data));
    // Taken from the back in the order of their addresses: the rows read one after the other
    // lie one after the other in memory (after a sort the buffers hold them in any order), so
    // that writing them and the filter and sort passes over them stay in the cache.
    // Rows retrieved and kept in their order are already in ascending order: reversed, not
    // sorted again.
    const auto earlier = [](const RowBlock& a, const RowBlock& b) {
      return std::less<const std::byte*>()(a.data(), b.data());
    };
    if (std::is_sorted(spare.begin(), spare.end(), earlier)) std::reverse(spare.begin(), spare.end());
    else order_by_address(spare);
    reset();
  }
  const auto next_block = [&spare]() {
    if (spare.empty()) return RowBlock();
    RowBlock block = std::move(spare.back());
    spare.pop_back();
    return block;
  };
  if (answer == 2) {  // the statement is skipped: nothing read
    end_work(true);
    if (events_) events_->retrieveend(*this, 0);
    return row_count();
  }

  db::Transaction& tr = *transaction_;
  const long before = row_count();
  db::Cursor cursor = tr.declare_cursor(bound->sql);
  tr.open(cursor, bound->params);
  long read = 0;
  bool ok = tr.sqlcode == 0;
  std::string failure;
  long failure_code = 0;
  if (!ok) {
    failure = tr.sqlerrtext;
    failure_code = tr.sqldbcode;
  } else if (cursor.columns().size() != kinds_.size()) {
    ok = false;
    failure_code = -1;
    failure = "The SELECT gives " + std::to_string(cursor.columns().size()) +
              " columns; the DataWindow object has " + std::to_string(kinds_.size());
  } else if (cursor.reads_in_place()) {
    // The driver reads each column in place: the items go straight into the row's block,
    // through cells, values and items reused from row to row.
    std::vector<db::Cell> cells(kinds_.size());
    std::vector<rt::Value> values(kinds_.size());
    std::vector<StoredItem> items(kinds_.size());
    while (tr.fetch_cells(cursor, cells)) {
      if (append_cells(cells.data(), values, items, next_block()) < 0) {
        ok = false;
        failure_code = -1;
        failure = "Row " + std::to_string(read + 1) + ": " + last_error_;
        break;
      }
      ++read;
    }
    // A row the database fails to give ends the loop as the end of the rows does.
    if (ok && tr.sqlcode == -1) {
      ok = false;
      failure = tr.sqlerrtext;
      failure_code = tr.sqldbcode;
    }
  } else {
    db::Row row;
    while (tr.fetch(cursor, row)) {
      if (append_fetched(row, next_block()) < 0) {
        ok = false;
        failure_code = -1;
        failure = "Row " + std::to_string(read + 1) + ": " + last_error_;
        break;
      }
      ++read;
    }
    if (ok && tr.sqlcode == -1) {
      ok = false;
      failure = tr.sqlerrtext;
      failure_code = tr.sqldbcode;
    }
  }
  if (cursor.is_open()) tr.close(cursor);
  if (!ok) {
    // A failed retrieval leaves none of its own rows behind.
    if (row_count() > before) rows_discard(before + 1, row_count(), Buffer::Primary);
    end_work(false);
    raise_dberror(failure_code, failure, bound->sql, Buffer::Primary, 0);
    last_error_ = failure;
    return -1;
  }
  end_work(true);
  // The object's own filter and sort apply to the retrieved rows. One that fails on the rows
  // (an evaluation error) fails the call; the rows read stay.
  if ((!own_filter.empty() && filter() != 1) || (model_.table.sort && sort() != 1)) {
    last_error_ = "Retrieve: the rows were read, but " + last_error_;
    return -1;
  }
  if (events_) events_->retrieveend(*this, read);
  return row_count();
}

}  // namespace platform::dw
