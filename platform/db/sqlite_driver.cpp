// The SQLite driver, over SQLite's own C API: the embedded default database. The database is a
// file; foreign keys are on; the file runs in WAL mode so readers and one writer work at once.
//
// Units of work: with autocommit off, the first statement that changes the database opens the
// unit with BEGIN IMMEDIATE (the write lock is taken at once, so a conditional update never meets
// a stale snapshot); reads outside a unit see the latest committed data. COMMIT and ROLLBACK end
// the unit, closing the connection rolls it back. Each unit also opens a savepoint of its own, so
// that side work (a drawn counter) can be undone and redone without giving up the write lock.
//
// Values: decimals, dates and times are bound and read as text, so no binary floating point lies
// between Decimal and the database on our side. The kind of a column comes from its declared type.
#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/db/column_type.h"
#include "platform/db/dbparm.h"
#include "platform/db/driver.h"
#include "platform/db/sqlite_functions.h"

namespace platform::db {

namespace {

using rt::Kind;

[[noreturn]] void fail(sqlite3* db, int rc) {
  long code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DbError(code, text);
}

class SqliteConnection;

// The savepoint every unit of work opens with, right after BEGIN IMMEDIATE (see rollback_then).
constexpr char kMarkUnitStart[] = "SAVEPOINT quorin_unit_start";
constexpr char kBackToUnitStart[] = "ROLLBACK TO quorin_unit_start";

class SqliteStatement final : public Statement, public ColumnReader {
 public:
  SqliteStatement(SqliteConnection& conn, sqlite3* db, sqlite3_stmt* stmt);
  ~SqliteStatement() override {
    if (alive()) release();
  }

  int parameter_count() const override { return sqlite3_bind_parameter_count(stmt_); }
  void execute(std::span<const Value> params) override;
  bool fetch(Row& row) override;
  void close_result() override {
    if (stmt_ != nullptr) sqlite3_reset(stmt_);
    pending_ = false;
    done_ = true;
  }
  std::int64_t rows_affected() const override { return changes_; }
  const std::vector<ColumnInfo>& columns() const override { return columns_; }
  std::optional<bool> read_only() const override { return sqlite3_stmt_readonly(stmt_) != 0; }
  ColumnReader* column_reader() override { return this; }
  bool next() override;
  bool read(int col, Cell& out) override;
  void read_row(std::span<Cell> out) override {
    for (std::size_t c = 0; c < out.size(); ++c) read(static_cast<int>(c), out[c]);
  }

 protected:
  void release() noexcept override {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }

 private:
  void bind(int index, const Value& v);
  Value read(int col, const ColumnInfo& info);
  void describe();

  SqliteConnection& conn_;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::vector<ColumnInfo> columns_;
  std::int64_t changes_ = 0;
  bool pending_ = false;  // the first row is stepped and not yet fetched
  bool done_ = true;
};

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(sqlite3* db, bool autocommit) : db_(db), autocommit_(autocommit) {}
  ~SqliteConnection() override {
    release_statements();
    // Closing a connection inside a unit of work rolls it back (SQLite does so on close).
    sqlite3_close_v2(db_);
  }

  std::unique_ptr<Statement> prepare(const std::string& sql) override {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) fail(db_, rc);
    if (stmt == nullptr) throw DbError(SQLITE_MISUSE, "empty statement");
    // A second statement in the text would be silently ignored; refuse it instead. What
    // follows may still be blanks, semicolons and comments, which prepare to nothing.
    while (tail != nullptr && *tail != '\0') {
      sqlite3_stmt* next = nullptr;
      const char* after = nullptr;
      rc = sqlite3_prepare_v2(db_, tail, -1, &next, &after);
      const bool more = rc != SQLITE_OK || next != nullptr;
      sqlite3_finalize(next);
      if (more) {
        sqlite3_finalize(stmt);
        throw DbError(SQLITE_MISUSE, "only one statement may be run at a time");
      }
      if (after == tail) break;
      tail = after;
    }
    try {
      return std::make_unique<SqliteStatement>(*this, db_, stmt);
    } catch (...) {
      sqlite3_finalize(stmt);
      throw;
    }
  }

  void commit() override {
    if (!sqlite3_get_autocommit(db_)) exec("COMMIT");
  }
  void rollback() override {
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
  }
  bool in_unit() const override { return !sqlite3_get_autocommit(db_); }
  // ROLLBACK TO the savepoint that opened the unit undoes the unit's changes but keeps the write
  // lock, so the redo and its COMMIT follow with no other writer in between. A unit that the
  // caller opened with its own BEGIN has no such savepoint: then a plain rollback, and the redo
  // in a unit of its own.
  void rollback_then(const std::function<void(Connection&)>& redo) override {
    if (!sqlite3_get_autocommit(db_)) {
      bool kept = false;
      try {
        exec(kBackToUnitStart);
        kept = true;
      } catch (const DbError&) {
      }
      if (kept) {
        redo(*this);
        try {
          exec("COMMIT");
        } catch (const DbError&) {
          exec("ROLLBACK");
          throw;
        }
        return;
      }
    }
    Connection::rollback_then(redo);
  }
  void set_autocommit(bool on) override {
    if (on && !autocommit_) commit();
    autocommit_ = on;
  }
  // A SAVEPOINT outside a unit of work would open a deferred one, whose first write can then
  // fail on another connection's lock; the unit is opened as every other one is.
  void savepoint(const std::string& name) override {
    if (sqlite3_get_autocommit(db_)) {
      exec("BEGIN IMMEDIATE");
      exec(kMarkUnitStart);
    }
    exec(("SAVEPOINT " + name).c_str());
  }
  void release_savepoint(const std::string& name) override {
    exec(("RELEASE SAVEPOINT " + name).c_str());
  }
  void rollback_to_savepoint(const std::string& name) override {
    exec(("ROLLBACK TO SAVEPOINT " + name).c_str());
  }
  std::string product_name() override { return "SQLite"; }
  std::int64_t handle() const override { return reinterpret_cast<std::intptr_t>(db_); }

  // Before a statement runs: open the unit of work when the statement writes.
  void before_execute(sqlite3_stmt* stmt) {
    if (autocommit_ || !sqlite3_get_autocommit(db_)) return;
    if (sqlite3_stmt_readonly(stmt)) return;
    // BEGIN / COMMIT / ROLLBACK / SAVEPOINT written by the caller manage the unit themselves;
    // ATTACH, DETACH, VACUUM and PRAGMA cannot run inside one.
    const char* sql = sqlite3_sql(stmt);
    while (*sql == ' ' || *sql == '\n' || *sql == '\t' || *sql == '\r') ++sql;
    for (const char* word : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "ATTACH",
                             "DETACH", "VACUUM", "PRAGMA"}) {
      const int n = static_cast<int>(std::strlen(word));
      if (sqlite3_strnicmp(sql, word, n) == 0 && !std::isalnum(static_cast<unsigned char>(sql[n])) &&
          sql[n] != '_')
        return;
    }
    exec("BEGIN IMMEDIATE");
    exec(kMarkUnitStart);
  }

  // Reads the schema; DbError with the product's text and the file name when it cannot.
  void check_readable(const std::string& file) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM sqlite_schema", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      std::string text = sqlite3_errmsg(db_);
      const long code = sqlite3_extended_errcode(db_);
      sqlite3_finalize(stmt);
      throw DbError(code, text + ": " + file);
    }
    sqlite3_finalize(stmt);
  }

  void exec(const char* sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      std::string text = msg != nullptr ? msg : sqlite3_errstr(rc);
      sqlite3_free(msg);
      throw DbError(sqlite3_extended_errcode(db_), text);
    }
  }

 private:
  sqlite3* db_;
  bool autocommit_;
};

SqliteStatement::SqliteStatement(SqliteConnection& conn, sqlite3* db, sqlite3_stmt* stmt)
    : Statement(conn), conn_(conn), db_(db), stmt_(stmt) {
  describe();
}

void SqliteStatement::describe() {
  const int n = sqlite3_column_count(stmt_);
  columns_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ColumnInfo c;
    c.name = sqlite3_column_name(stmt_, i);
    if (const char* decl = sqlite3_column_decltype(stmt_, i)) {
      c.product_type = decl;
      ProductType pt = product_type(decl);
      c.kind = pt.kind;
      c.size = pt.size;
      c.scale = pt.scale;
    }
    const char* table = sqlite3_column_table_name(stmt_, i);
    const char* origin = sqlite3_column_origin_name(stmt_, i);
    const char* dbname = sqlite3_column_database_name(stmt_, i);
    if (table != nullptr) c.table = table;
    if (origin != nullptr) c.base_column = origin;
    if (table != nullptr && origin != nullptr) {
      int notnull = 0, primary = 0, autoinc = 0;
      if (sqlite3_table_column_metadata(db_, dbname, table, origin, nullptr, nullptr, &notnull,
                                        &primary, &autoinc) == SQLITE_OK)
        c.nullable = notnull ? Nullability::NoNulls : Nullability::Nullable;
    }
    columns_.push_back(std::move(c));
  }
}

void SqliteStatement::bind(int index, const Value& v) {
  int rc = SQLITE_OK;
  if (v.is_null()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else {
    switch (v.kind()) {
      case Kind::Integer: rc = sqlite3_bind_int(stmt_, index, v.as_integer()); break;
      case Kind::Long: rc = sqlite3_bind_int(stmt_, index, v.as_long()); break;
      case Kind::ULong: rc = sqlite3_bind_int64(stmt_, index, v.as_ulong()); break;
      case Kind::LongLong: rc = sqlite3_bind_int64(stmt_, index, v.as_longlong()); break;
      case Kind::Boolean: rc = sqlite3_bind_int(stmt_, index, v.as_boolean() ? 1 : 0); break;
      case Kind::Real: rc = sqlite3_bind_double(stmt_, index, v.as_real()); break;
      case Kind::Double: rc = sqlite3_bind_double(stmt_, index, v.as_double()); break;
      case Kind::String: {
        const std::string& s = v.as_string();
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case Kind::Blob: {
        const rt::Blob& b = v.as_blob();
        // An empty blob is a zero-length blob, not null.
        rc = b.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                       : sqlite3_bind_blob64(stmt_, index, b.data(), b.size(), SQLITE_TRANSIENT);
        break;
      }
      case Kind::Decimal: {
        const rt::Decimal& d = v.as_decimal();
        if (d.scale() == 0 && d.mantissa() <= INT64_MAX && d.mantissa() >= INT64_MIN) {
          rc = sqlite3_bind_int64(stmt_, index, static_cast<std::int64_t>(d.mantissa()));
        } else {
          std::string s = d.to_string();
          rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        break;
      }
      case Kind::Date: {
        std::string s = date_text(v.as_date());
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case Kind::Time: {
        std::string s = time_text(v.as_time());
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case Kind::DateTime: {
        std::string s = datetime_text(v.as_datetime());
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      default: {
        std::string s = v.to_string();
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
    }
  }
  if (rc != SQLITE_OK) fail(db_, rc);
}

void SqliteStatement::execute(std::span<const Value> params) {
  check_alive();
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  pending_ = false;
  done_ = true;
  changes_ = 0;
  const int count = sqlite3_bind_parameter_count(stmt_);
  if (static_cast<int>(params.size()) != count)
    throw DbError(SQLITE_RANGE, "the statement has " + std::to_string(count) +
                                    " host variables, " + std::to_string(params.size()) +
                                    " values were given");
  for (int i = 0; i < count; ++i) bind(i + 1, params[static_cast<std::size_t>(i)]);
  conn_.before_execute(stmt_);
  const std::int64_t before = sqlite3_total_changes64(db_);
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    pending_ = true;
    done_ = false;
  } else if (rc == SQLITE_DONE) {
    // sqlite3_changes counts the last INSERT/UPDATE/DELETE even when this statement is
    // something else; the total tells whether this statement changed anything.
    changes_ = sqlite3_total_changes64(db_) != before ? sqlite3_changes64(db_) : 0;
    sqlite3_reset(stmt_);
  } else {
    sqlite3_reset(stmt_);
    fail(db_, rc);
  }
}

Value SqliteStatement::read(int col, const ColumnInfo& info) {
  // One column call, then the value accessors: each sqlite3_column_* call costs an API exit
  // check, and this runs for every column of every row. The value is only used while the row
  // is current, on the thread that owns the connection.
  sqlite3_value* const val = sqlite3_column_value(stmt_, col);
  const int type = sqlite3_value_type(val);
  if (type == SQLITE_NULL) return info.kind == Kind::Any ? Value() : Value::null(info.kind);
  switch (info.kind) {
    case Kind::Long:
      if (type == SQLITE_INTEGER) {
        std::int64_t v = sqlite3_value_int64(val);
        if (v >= INT32_MIN && v <= INT32_MAX) return Value::long_(static_cast<std::int32_t>(v));
        return Value::longlong(v);
      }
      break;
    case Kind::LongLong:
      if (type == SQLITE_INTEGER) return Value::longlong(sqlite3_value_int64(val));
      break;
    case Kind::Integer:
      if (type == SQLITE_INTEGER) {
        std::int64_t v = sqlite3_value_int64(val);
        if (v >= INT16_MIN && v <= INT16_MAX) return Value::integer(static_cast<std::int16_t>(v));
        return Value::longlong(v);
      }
      break;
    case Kind::Double:
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return Value::double_(sqlite3_value_double(val));
      break;
    case Kind::Boolean:
      if (type == SQLITE_INTEGER) return Value::boolean(sqlite3_value_int64(val) != 0);
      break;
    case Kind::Decimal:
      if (type == SQLITE_INTEGER)
        return Value::decimal(with_scale(rt::Decimal(sqlite3_value_int64(val)), info.scale));
      if (type == SQLITE_FLOAT) {
        // SQLite keeps a NUMERIC value that is no integer as a REAL; its text is the value's 15
        // significant digits, which is what this reads (without SQLite's slower printf).
        const double real = sqlite3_value_double(val);
        if (auto d = decimal_of_real_at_scale(real, info.scale)) return Value::decimal(*d);
        if (auto d = decimal_of_real(real)) return Value::decimal(with_scale(*d, info.scale));
      }
      break;
    case Kind::String: {
      const unsigned char* p = sqlite3_value_text(val);
      int n = sqlite3_value_bytes(val);
      return Value::string(std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)));
    }
    case Kind::Blob: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(val));
      int n = sqlite3_value_bytes(val);
      return Value::blob(p != nullptr ? rt::Blob(p, p + n) : rt::Blob());
    }
    case Kind::Any:
      switch (type) {
        case SQLITE_INTEGER: return Value::longlong(sqlite3_value_int64(val));
        case SQLITE_FLOAT: return Value::double_(sqlite3_value_double(val));
        case SQLITE_BLOB: {
          const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(val));
          int n = sqlite3_value_bytes(val);
          return Value::blob(p != nullptr ? rt::Blob(p, p + n) : rt::Blob());
        }
        default: {
          const unsigned char* p = sqlite3_value_text(val);
          int n = sqlite3_value_bytes(val);
          return Value::string(
              std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)));
        }
      }
    default:
      break;
  }
  // Text of the stored value (SQLite renders a REAL as its 15-digit text) read by the kind.
  const unsigned char* p = sqlite3_value_text(val);
  int n = sqlite3_value_bytes(val);
  return value_from_text(info.kind,
                         std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)),
                         info.scale);
}

bool SqliteStatement::read(int col, Cell& out) {
  // The cases of read() that give a number, a text or a blob, in the same kinds and with the
  // same conversions; the others (texts read by the kind) go through read() itself.
  const ColumnInfo& info = columns_[static_cast<std::size_t>(col)];
  sqlite3_value* const val = sqlite3_column_value(stmt_, col);
  const int type = sqlite3_value_type(val);
  out.kind = info.kind;
  out.in_value = false;
  out.null = type == SQLITE_NULL;
  if (out.null) return true;
  const auto text = [&] {
    const unsigned char* p = sqlite3_value_text(val);
    const int n = sqlite3_value_bytes(val);
    out.bytes = std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
  };
  const auto blob = [&] {
    const void* p = sqlite3_value_blob(val);
    const int n = sqlite3_value_bytes(val);
    out.bytes = p != nullptr ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n))
                             : std::string_view();
  };
  switch (info.kind) {
    case Kind::Long:
      if (type == SQLITE_INTEGER) {
        out.whole = sqlite3_value_int64(val);
        if (out.whole < INT32_MIN || out.whole > INT32_MAX) out.kind = Kind::LongLong;
        return true;
      }
      break;
    case Kind::LongLong:
      if (type == SQLITE_INTEGER) {
        out.whole = sqlite3_value_int64(val);
        return true;
      }
      break;
    case Kind::Integer:
      if (type == SQLITE_INTEGER) {
        out.whole = sqlite3_value_int64(val);
        if (out.whole < INT16_MIN || out.whole > INT16_MAX) out.kind = Kind::LongLong;
        return true;
      }
      break;
    case Kind::Double:
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        out.real = sqlite3_value_double(val);
        return true;
      }
      break;
    case Kind::Boolean:
      if (type == SQLITE_INTEGER) {
        out.whole = sqlite3_value_int64(val) != 0 ? 1 : 0;
        return true;
      }
      break;
    case Kind::Decimal:
      if (type == SQLITE_INTEGER) {
        out.decimal = with_scale(rt::Decimal(sqlite3_value_int64(val)), info.scale);
        return true;
      }
      if (type == SQLITE_FLOAT) {
        const double real = sqlite3_value_double(val);
        if (auto d = decimal_of_real_at_scale(real, info.scale)) {
          out.decimal = *d;
          return true;
        }
        if (auto d = decimal_of_real(real)) {
          out.decimal = with_scale(*d, info.scale);
          return true;
        }
      }
      break;
    case Kind::DateTime:
      // The usual form of a stored date-time, its text, parsed straight into the cell; any
      // other (a number, a text that is no date-time) is read by the kind below.
      if (type == SQLITE_TEXT) {
        text();
        if (auto d = parse_datetime_text(out.bytes)) {
          out.stamp = *d;
          return true;
        }
      }
      break;
    case Kind::String: text(); return true;
    case Kind::Blob: blob(); return true;
    case Kind::Any:
      switch (type) {
        case SQLITE_INTEGER: out.kind = Kind::LongLong; out.whole = sqlite3_value_int64(val); return true;
        case SQLITE_FLOAT: out.kind = Kind::Double; out.real = sqlite3_value_double(val); return true;
        case SQLITE_BLOB: out.kind = Kind::Blob; blob(); return true;
        default: out.kind = Kind::String; text(); return true;
      }
    default:
      break;
  }
  out.value = read(col, info);
  out.in_value = true;
  return false;
}

bool SqliteStatement::next() {
  check_alive();
  if (done_) return false;
  if (!pending_) {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
      done_ = true;
      sqlite3_reset(stmt_);
      return false;
    }
    if (rc != SQLITE_ROW) {
      done_ = true;
      sqlite3_reset(stmt_);
      fail(db_, rc);
    }
  }
  pending_ = false;
  return true;
}

bool SqliteStatement::fetch(Row& row) {
  check_alive();
  if (done_) return false;
  if (!pending_) {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
      done_ = true;
      sqlite3_reset(stmt_);
      return false;
    }
    if (rc != SQLITE_ROW) {
      done_ = true;
      sqlite3_reset(stmt_);
      fail(db_, rc);
    }
  }
  pending_ = false;
  const std::size_t n = columns_.size();
  row.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ColumnInfo& info = columns_[i];
    // A text read into the row's value reuses the memory of the text it held from the previous
    // row: a cursor fetching into one row allocates nothing per row for its texts.
    if (info.kind == Kind::String) {
      sqlite3_value* const val = sqlite3_column_value(stmt_, static_cast<int>(i));
      if (sqlite3_value_type(val) != SQLITE_NULL) {
        const unsigned char* p = sqlite3_value_text(val);
        const int bytes = sqlite3_value_bytes(val);
        row[i].assign_string(std::string_view(reinterpret_cast<const char*>(p),
                                              static_cast<std::size_t>(bytes)));
        continue;
      }
    }
    row[i] = read(static_cast<int>(i), info);
  }
  return true;
}

// How long CONNECT waits for a lock another connection holds before it reports the database
// busy: a commit holds it for milliseconds, a process that keeps the file locked for longer
// would otherwise cost the whole busy timeout and then fail every statement.
constexpr int kConnectWaitMs = 1000;

class SqliteDriver final : public Driver {
 public:
  std::unique_ptr<Connection> connect(const ConnectParams& params) override {
    if (params.database.empty()) throw DbError(SQLITE_CANTOPEN, "no database file given");
    const DbParm parm = DbParm::parse(params.dbparm);
    std::string bad;
    const auto timeout = parm.get_whole_number("Timeout", 0, INT32_MAX, bad);
    if (!bad.empty()) throw DbError(SQLITE_MISUSE, bad);
    const int timeout_ms = timeout ? static_cast<int>(*timeout) : 10000;
    const bool create = parm.get_bool("Create", false);
    // One transaction object is used by one session at a time, so the connection needs no
    // mutex of its own (it would cost two lock calls per column read).
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    // A missing file is an error unless the settings ask for a new one, so that a mistyped
    // path does not silently start an empty database. SQLite takes an empty file for a new
    // database too, so that needs Create='Yes' as well.
    if (create) flags |= SQLITE_OPEN_CREATE;
    struct stat st {};
    if (!create && ::stat(params.database.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
      throw DbError(SQLITE_NOTADB, "O arquivo está vazio e não é um banco de dados (DBParm "
                                   "Create='Yes' cria um banco novo): " + params.database);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(params.database.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string text = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
      long code = raw != nullptr ? sqlite3_extended_errcode(raw) : rc;
      sqlite3_close_v2(raw);
      throw DbError(code, text + ": " + params.database);
    }
    auto conn = std::make_unique<SqliteConnection>(raw, params.autocommit);
    sqlite3_extended_result_codes(raw, 1);
    if (!register_sqlite_functions(raw))
      throw DbError(sqlite3_extended_errcode(raw), std::string(sqlite3_errmsg(raw)) + ": " + params.database);
    sqlite3_busy_timeout(raw, std::min(timeout_ms, kConnectWaitMs));
    // Opening reads nothing: a file that is no database, a WAL database whose shared-memory
    // file cannot be made (a read-only folder) and a file another process holds locked all
    // open fine and fail every statement after. Reading the schema finds each of them here.
    conn->check_readable(params.database);
    conn->exec("PRAGMA foreign_keys = ON");
    if (parm.get_bool("WAL", true)) {
      // In-memory and read-only databases keep their journal; that is not an error.
      sqlite3_exec(raw, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    }
    sqlite3_busy_timeout(raw, timeout_ms);
    return conn;
  }
};

}  // namespace

std::unique_ptr<Driver> make_sqlite_driver() { return std::make_unique<SqliteDriver>(); }

}  // namespace platform::db
