// The transaction object over the drivers: CONNECT / DISCONNECT / COMMIT / ROLLBACK, embedded and
// dynamic SQL, SQLCode bookkeeping, prepared-statement reuse and the database trace.
#include "platform/db/transaction.h"

#include <cctype>

#include "platform/db/dbparm.h"
#include "platform/db/enlistment.h"
#include "platform/db/side_work.h"
#include "platform/db/statement_text.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace platform::db {

namespace {

constexpr std::size_t kCacheSize = 64;

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

const char* const kNotConnected = "Transaction not connected";

}  // namespace

DbmsChoice choose_dbms(std::string_view dbms) {
  DbmsChoice out;
  std::string_view rest = trim_blanks(dbms);
  if (rest.size() >= 6 && upper_ascii(rest.substr(0, 6)) == "TRACE ") {
    out.trace = true;
    rest = trim_blanks(rest.substr(6));
  }
  out.name = std::string(rest);
  const std::string u = upper_ascii(rest);
  if (u == "SQLITE" || u == "SQLITE3") {
    out.family = Family::Sqlite;
  } else if (u.find("ODBC") != std::string::npos || u.find("JDBC") != std::string::npos) {
    out.family = Family::Odbc;
  } else if (u.find("OLE DB") != std::string::npos || u.rfind("SNC", 0) == 0 ||
             u.find("MSOLEDBSQL") != std::string::npos || u.rfind("ADO", 0) == 0 ||
             u.find("MICROSOFT") != std::string::npos) {
    out.family = Family::Odbc;
    out.oledb = true;
  }
  return out;
}

const std::vector<ColumnInfo>& Cursor::columns() const {
  static const std::vector<ColumnInfo> none;
  return stmt_ != nullptr ? stmt_->columns() : none;
}

// ---- Descriptor ----

rt::Kind Descriptor::input_type(int index) const {
  if (index < 1 || index > num_inputs()) return rt::Kind::Any;
  return input_types_[static_cast<std::size_t>(index - 1)];
}

rt::Kind Descriptor::output_type(int index) const {
  if (index < 1 || index > num_outputs()) return rt::Kind::Any;
  return outputs_[static_cast<std::size_t>(index - 1)].kind;
}

const ColumnInfo& Descriptor::output(int index) const {
  if (index < 1 || index > num_outputs())
    throw rt::RuntimeError("descriptor output " + std::to_string(index) + " does not exist");
  return outputs_[static_cast<std::size_t>(index - 1)];
}

bool Descriptor::set_dynamic_parm(int index, Value value) {
  if (index < 1 || index > num_inputs()) return false;
  inputs_[static_cast<std::size_t>(index - 1)] = std::move(value);
  return true;
}

const Value& Descriptor::value(int index) const {
  if (index < 1 || static_cast<std::size_t>(index) > row_.size())
    throw rt::RuntimeError("descriptor output " + std::to_string(index) + " does not exist");
  return row_[static_cast<std::size_t>(index - 1)];
}

std::string Descriptor::get_dynamic_string(int index) const { return value(index).to_string(); }
rt::Decimal Descriptor::get_dynamic_decimal(int index) const { return value(index).to_decimal(); }
double Descriptor::get_dynamic_number(int index) const { return value(index).to_double(); }
rt::Date Descriptor::get_dynamic_date(int index) const {
  return value(index).convert_to(rt::Kind::Date).as_date();
}
rt::Time Descriptor::get_dynamic_time(int index) const {
  return value(index).convert_to(rt::Kind::Time).as_time();
}
rt::DateTime Descriptor::get_dynamic_datetime(int index) const {
  return value(index).convert_to(rt::Kind::DateTime).as_datetime();
}

// ---- Transaction: bookkeeping ----

Transaction::Transaction(std::shared_ptr<TraceSink> trace) : trace_(std::move(trace)) {}

Transaction::~Transaction() {
  if (enlistment_) {
    // The unit of work belongs to the owner: it outlives this object.
    if (connection_) hand_over();
    enlistment_->owner_ = nullptr;
  } else if (connection_ && side_ && !side_->pending.empty()) {
    // Closing rolls back; the side work waiting for the unit's end is done first.
    try {
      end_unit(false);
    } catch (const DbError&) {
    }
  }
  cache_.clear();
  connection_.reset();
}

// ---- Enlistment ----

std::shared_ptr<rt::Enlistment> Transaction::enlist() {
  if (!enlistment_) enlistment_ = std::make_shared<EnlistedWork>(this);
  return enlistment_;
}

std::string Transaction::settings_key() const {
  std::string key;
  for (const std::string* part : {&dbms, &database, &servername, &logid, &logpass, &dbparm, &lock}) {
    key.append(std::to_string(part->size())).append(":").append(*part);
  }
  return key;
}

// Moves the open connection, with the side work waiting on it, into the enlistment.
void Transaction::hand_over() {
  cache_.clear();
  lru_.clear();
  EnlistedWork::Held held;
  held.driver = std::move(driver_);
  held.connection = std::move(connection_);
  held.settings = settings_key();
  held.applied_autocommit = applied_autocommit_;
  if (side_) {
    held.pending = std::move(side_->pending);
    side_->pending = PendingSideWork();
    side_->second.reset();
  }
  enlistment_->take(std::move(held));
}

void Transaction::end_unit(bool commit) {
  if (side_) {
    finish_unit(*connection_, commit, side_->pending);
    for (std::string& e : side_->pending.errors) side_->errors.push_back(std::move(e));
    side_->pending.errors.clear();
  } else if (commit) {
    connection_->commit();
  } else {
    connection_->rollback();
  }
}

std::unique_ptr<Driver> Transaction::make_driver(Family family) const {
  if (driver_factory_) return driver_factory_(family);
  return family == Family::Sqlite ? make_sqlite_driver() : make_odbc_driver();
}

std::int64_t Transaction::dbhandle() const { return connection_ ? connection_->handle() : 0; }

void Transaction::succeed(std::int64_t nrows, long code) {
  sqlcode = code;
  sqldbcode = 0;
  sqlerrtext.clear();
  sqlnrows = nrows;
}

std::string Transaction::clean(std::string text) const {
  platform::rt::replace_all(text, logpass, "***");
  platform::rt::replace_all(text, connect_secret_, "***");
  return text;
}

void Transaction::fail(long dbcode, std::string text) {
  sqlcode = -1;
  sqldbcode = dbcode;
  sqlerrtext = clean(std::move(text));
  sqlnrows = 0;
}

void Transaction::trace(std::string_view op, std::string_view sql, int params) {
  if (!tracing()) return;
  TraceEvent e;
  e.operation = op;
  std::string masked = clean(std::string(sql));
  e.sql = masked;
  e.parameters = params;
  e.sqlcode = sqlcode;
  e.sqldbcode = sqldbcode;
  e.sqlerrtext = sqlerrtext;
  e.sqlnrows = sqlnrows;
  trace_->trace(e);
}

bool Transaction::require_connection() {
  if (connection_) return true;
  fail(0, kNotConnected);
  return false;
}

void Transaction::sync_autocommit() {
  if (autocommit == applied_autocommit_) return;
  ++unit_serial_;
  connection_->set_autocommit(autocommit);
  applied_autocommit_ = autocommit;
}

std::unique_ptr<Statement> Transaction::prepare_one(std::string_view sql) {
  // Some drivers run every statement of a text (PostgreSQL's runs "SELECT 42; DELETE FROM t"
  // whole) and cut a text at a NUL; neither may reach a driver, whatever its own rules.
  // The final ";" and any comment after it are left out: SQLite's ODBC driver takes them for a
  // second statement.
  std::size_t end = 0;
  std::string refused = check_single_statement(sql, dialect_, &end);
  if (!refused.empty()) throw DbError(0, refused);
  return connection_->prepare(std::string(sql.substr(0, end)));
}

Statement& Transaction::cached(std::string_view sql) {
  std::string key(sql);
  if (auto it = cache_.find(key); it != cache_.end() && it->second.stmt->alive()) {
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    return *it->second.stmt;
  }
  drop_cached(sql);
  auto stmt = prepare_one(key);
  if (cache_.size() >= kCacheSize) {
    cache_.erase(lru_.back());
    lru_.pop_back();
  }
  lru_.push_front(key);
  auto& slot = cache_[key];
  slot.stmt = std::move(stmt);
  slot.lru = lru_.begin();
  return *slot.stmt;
}

void Transaction::drop_cached(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it == cache_.end()) return;
  lru_.erase(it->second.lru);
  cache_.erase(it);
}

// ---- CONNECT, DISCONNECT, COMMIT, ROLLBACK ----

void Transaction::connect() {
  const DbmsChoice choice = choose_dbms(dbms);
  trace_on_ = choice.trace;
  if (connection_) {
    succeed(0);
    trace("CONNECT", "(already connected)", 0);
    return;
  }
  const DbParm parm = DbParm::parse(dbparm);
  connect_secret_.clear();
  sqlreturndata.clear();
  std::string description = choice.name;
  ConnectParams params;
  params.database = database;
  params.servername = servername;
  params.logid = logid;
  params.logpass = logpass;
  params.lock = lock;
  params.autocommit = autocommit;
  params.dbparm = dbparm;
  try {
    switch (choice.family) {
      case Family::Sqlite:
        driver_ = make_driver(Family::Sqlite);
        description.append(" ").append(database);
        break;
      case Family::Odbc: {
        driver_ = make_driver(Family::Odbc);
        std::string cs = parm.get_or("ConnectString", "");
        if (cs.empty() && choice.oledb) {
          // The OLE DB family names a server and a database, not a connection string: the
          // server name is taken as the ODBC data source.
          cs = odbc_connect_item("DSN", servername);
          std::string db = parm.get_or("Database", database);
          if (!db.empty()) cs.append(";").append(odbc_connect_item("DATABASE", db));
          DbParm with = parm;
          with.set("ConnectString", cs);
          params.dbparm = with.to_string();
        }
        for (const auto& item : parse_connect_string(cs)) {
          std::string k = upper_ascii(item.name);
          if (k == "PWD" || k == "PASSWORD") connect_secret_ = item.value;
        }
        description.append(" ").append(mask_connect_string(cs));
        break;
      }
      case Family::Unsupported:
        fail(0, "DBMS " + choice.name + " is not supported");
        trace("CONNECT", description, 0);
        return;
    }
    commit_on_disconnect_ = parm.get_bool("CommitOnDisconnect", false);
    std::optional<EnlistedWork::Held> held;
    if (enlistment_) held = enlistment_->give_back(settings_key());
    if (held) {
      // The connection of the unit of work this transaction handed over: taken back, not
      // opened again (a new SQLite connection would wait for the held one's write lock).
      driver_ = std::move(held->driver);
      connection_ = std::move(held->connection);
      applied_autocommit_ = held->applied_autocommit;
      if (!held->pending.empty()) {
        if (!side_) side_ = std::make_unique<SideState>();
        side_->pending = std::move(held->pending);
      }
      description.append(" (connection of the unit of work taken back)");
    } else {
      connection_ = driver_->connect(params);
      applied_autocommit_ = autocommit;
    }
    ++connection_serial_;
    sqlreturndata = connection_->product_name();
    dialect_ = choice.family == Family::Sqlite ? SqlDialect::Sqlite : dialect_of(sqlreturndata);
    succeed(0);
  } catch (const DbError& e) {
    connection_.reset();
    fail(e);
  }
  trace("CONNECT", description, 0);
}

void Transaction::disconnect() {
  if (!connection_) {
    fail(0, kNotConnected);
    trace("DISCONNECT", "", 0);
    return;
  }
  if (enlistment_) {
    hand_over();
    succeed(0);
    trace("DISCONNECT", "(unit of work handed to its owner)", 0);
    return;
  }
  long code = 0;
  std::string text;
  if (commit_on_disconnect_ && !applied_autocommit_) {
    try {
      end_unit(true);
    } catch (const DbError& e) {
      code = e.code();
      text = e.what();
    }
  }
  if (side_ && !side_->pending.empty()) {
    // Closing would roll back without the side work that waits for the unit's end.
    try {
      end_unit(false);
    } catch (const DbError&) {
      // The close below rolls back all the same.
    }
  }
  if (side_) side_->second.reset();
  cache_.clear();
  lru_.clear();
  ++unit_serial_;
  connection_.reset();  // rolls back what is not committed
  driver_.reset();
  if (text.empty()) succeed(0);
  else fail(code, text);
  trace("DISCONNECT", "", 0);
}

void Transaction::commit() {
  ++unit_serial_;
  if (require_connection()) {
    try {
      sync_autocommit();
      end_unit(true);
      succeed(0);
    } catch (const DbError& e) {
      fail(e);
    }
  }
  trace("COMMIT", "", 0);
}

void Transaction::rollback() {
  ++unit_serial_;
  if (require_connection()) {
    try {
      sync_autocommit();
      end_unit(false);
      succeed(0);
    } catch (const DbError& e) {
      fail(e);
    }
  }
  trace("ROLLBACK", "", 0);
}

// ---- Savepoints ----

namespace {

bool plain_identifier(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  if (std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

}  // namespace

template <typename F>
void Transaction::savepoint_operation(const char* op, std::string_view name, F&& run) {
  if (require_connection()) {
    if (!plain_identifier(name)) {
      fail(0, "Nome de savepoint inválido: '" + std::string(name) +
                  "' (letras, dígitos e _, começando por letra ou _)");
    } else if (autocommit) {
      fail(0, "Savepoints exigem AutoCommit desligado");
    } else {
      try {
        sync_autocommit();
        run(std::string(name));
        succeed(0);
      } catch (const DbError& e) {
        fail(e);
      }
    }
  }
  trace(op, name, 0);
}

void Transaction::savepoint(std::string_view name) {
  savepoint_operation("SAVEPOINT", name, [&](const std::string& n) { connection_->savepoint(n); });
}

void Transaction::release_savepoint(std::string_view name) {
  savepoint_operation("RELEASE SAVEPOINT", name,
                      [&](const std::string& n) { connection_->release_savepoint(n); });
}

void Transaction::rollback_to_savepoint(std::string_view name) {
  savepoint_operation("ROLLBACK TO SAVEPOINT", name,
                      [&](const std::string& n) { connection_->rollback_to_savepoint(n); });
}

// ---- Embedded SQL ----

void Transaction::execute(std::string_view sql, const Params& params) {
  if (require_connection()) {
    try {
      sync_autocommit();
      Statement& stmt = cached(sql);
      stmt.execute(params);
      std::int64_t n = stmt.rows_affected();
      stmt.close_result();
      succeed(n);
    } catch (const DbError& e) {
      drop_cached(sql);
      fail(e);
    }
  }
  trace("EXECUTE", sql, static_cast<int>(params.size()));
}

void Transaction::select_into(std::string_view sql, const Params& params, Row& into) {
  if (require_connection()) {
    try {
      sync_autocommit();
      Statement& stmt = cached(sql);
      stmt.execute(params);
      if (!stmt.fetch(scratch_)) {
        succeed(0, 100);
      } else {
        Row extra;
        if (stmt.fetch(extra)) {
          stmt.close_result();
          fail(0, "Select returned more than one row");
        } else {
          into.swap(scratch_);
          succeed(1);
        }
      }
      stmt.close_result();
    } catch (const DbError& e) {
      drop_cached(sql);
      fail(e);
    }
  }
  trace("SELECT INTO", sql, static_cast<int>(params.size()));
}

Cursor Transaction::declare_cursor(std::string_view sql) {
  Cursor c;
  c.sql_ = std::string(sql);
  return c;
}

void Transaction::open(Cursor& cursor, const Params& params) {
  if (require_connection()) {
    if (cursor.open_) {
      fail(0, "Cursor is already open");
    } else {
      try {
        sync_autocommit();
        if (cursor.stmt_ == nullptr || !cursor.stmt_->alive())
          cursor.stmt_ = prepare_one(cursor.sql_);
        cursor.stmt_->execute(params);
        cursor.open_ = true;
        succeed(0);
      } catch (const DbError& e) {
        fail(e);
      }
    }
  }
  trace("OPEN", cursor.sql_, static_cast<int>(params.size()));
}

bool Transaction::check_cursor(const Cursor& cursor) {
  if (!require_connection()) return false;
  if (!cursor.open_ || cursor.stmt_ == nullptr || !cursor.stmt_->alive()) {
    fail(0, "Cursor is not open");
    return false;
  }
  return true;
}

bool Transaction::fetch(Cursor& cursor, Row& into) {
  bool got = false;
  if (check_cursor(cursor)) {
    try {
      got = cursor.stmt_->fetch(into);
      if (got) succeed(1);
      else succeed(0, 100);
    } catch (const DbError& e) {
      fail(e);
    }
  }
  if (tracing()) trace("FETCH", cursor.sql_, 0);
  return got;
}

bool Transaction::fetch_cells(Cursor& cursor, std::span<Cell> into) {
  bool got = false;
  if (check_cursor(cursor)) {
    ColumnReader* reader = cursor.stmt_->column_reader();
    try {
      if (reader == nullptr || into.size() != cursor.stmt_->columns().size())
        throw DbError(0, "The cursor does not read its rows in place");
      got = reader->next();
      if (got) reader->read_row(into);
      if (got) succeed(1);
      else succeed(0, 100);
    } catch (const DbError& e) {
      got = false;
      fail(e);
    }
  }
  if (tracing()) trace("FETCH", cursor.sql_, 0);
  return got;
}

void Transaction::close(Cursor& cursor) {
  if (check_cursor(cursor)) {
    cursor.stmt_->close_result();
    cursor.open_ = false;
    succeed(0);
  }
  cursor.open_ = false;
  trace("CLOSE", cursor.sql_, 0);
}

// ---- Dynamic SQL ----

void Transaction::prepare(DynamicStatement& sqlsa, std::string_view sql) {
  sqlsa.sql_ = std::string(sql);
  sqlsa.stmt_.reset();
  if (require_connection()) {
    try {
      sync_autocommit();
      sqlsa.stmt_ = prepare_one(sqlsa.sql_);
      sqlsa.connection_ = connection_serial_;
      succeed(0);
    } catch (const DbError& e) {
      fail(e);
    }
  }
  trace("PREPARE", sql, 0);
}

void Transaction::execute(DynamicStatement& sqlsa, const Params& params) {
  if (require_connection()) {
    if (sqlsa.stmt_ == nullptr) {
      fail(0, "Dynamic statement is not prepared");
    } else {
      try {
        sync_autocommit();
        if (!sqlsa.stmt_->alive()) sqlsa.stmt_ = prepare_one(sqlsa.sql_);
        sqlsa.stmt_->execute(params);
        std::int64_t n = sqlsa.stmt_->rows_affected();
        sqlsa.stmt_->close_result();
        succeed(n);
      } catch (const DbError& e) {
        fail(e);
      }
    }
  }
  trace("EXECUTE DYNAMIC", sqlsa.sql_, static_cast<int>(params.size()));
}

void Transaction::describe(DynamicStatement& sqlsa, Descriptor& sqlda) {
  sqlda = Descriptor();
  if (require_connection()) {
    if (sqlsa.stmt_ == nullptr || !sqlsa.stmt_->alive()) {
      fail(0, "Dynamic statement is not prepared");
    } else {
      const int n = sqlsa.stmt_->parameter_count();
      sqlda.input_types_.assign(static_cast<std::size_t>(n), rt::Kind::Any);
      sqlda.inputs_.assign(static_cast<std::size_t>(n), Value());
      sqlda.outputs_ = sqlsa.stmt_->columns();
      succeed(0);
    }
  }
  trace("DESCRIBE", sqlsa.sql_, 0);
}

Cursor Transaction::declare_cursor(DynamicStatement& sqlsa) {
  Cursor c;
  c.sql_ = sqlsa.sql_;
  c.stmt_ = std::move(sqlsa.stmt_);
  // The staging area stays usable: a later EXECUTE prepares the text again.
  if (connection_) {
    try {
      sqlsa.stmt_ = prepare_one(sqlsa.sql_);
    } catch (const DbError&) {
      sqlsa.stmt_.reset();
    }
  }
  return c;
}

bool Transaction::fetch(Cursor& cursor, Descriptor& sqlda) {
  bool got = fetch(cursor, sqlda.row_);
  if (got && sqlda.outputs_.empty()) sqlda.outputs_ = cursor.columns();
  return got;
}

// ---- Blobs and metadata ----

void Transaction::selectblob(std::string_view sql, const Params& params, rt::Blob& into) {
  Row row;
  select_into(sql, params, row);
  if (sqlcode != 0) return;
  if (row.size() != 1) {
    fail(0, "SELECTBLOB must select exactly one column");
    return;
  }
  if (row[0].is_null()) {
    into.clear();
    return;
  }
  try {
    into = row[0].convert_to(rt::Kind::Blob).as_blob();
  } catch (const rt::RuntimeError& e) {
    fail(0, e.what());
  }
}

void Transaction::updateblob(std::string_view sql, const rt::Blob& blob, const Params& params) {
  Params all;
  all.reserve(params.size() + 1);
  all.push_back(Value::blob(blob));
  all.insert(all.end(), params.begin(), params.end());
  execute(sql, all);
}

bool Transaction::is_read_only_query(std::string_view sql, std::string& why) {
  why.clear();
  if (!connection_) {
    why = kNotConnected;
    return false;
  }
  why = check_single_statement(sql, dialect_);
  if (!why.empty()) return false;
  if (!is_plain_query(sql, dialect_)) {
    why = "O comando não é uma consulta que só lê dados (SELECT, WITH ou VALUES sem comandos que gravam)";
    return false;
  }
  try {
    sync_autocommit();
    const std::optional<bool> driver_says = cached(sql).read_only();
    if (driver_says.has_value() && !*driver_says) {
      why = "O banco de dados informa que o comando grava dados";
      return false;
    }
  } catch (const DbError& e) {
    drop_cached(sql);
    why = clean(e.what());
    return false;
  }
  return true;
}

std::optional<std::vector<ColumnInfo>> Transaction::describe_select(std::string_view sql) {
  std::optional<std::vector<ColumnInfo>> out;
  if (require_connection()) {
    try {
      sync_autocommit();
      out = cached(sql).columns();
      succeed(0);
    } catch (const DbError& e) {
      drop_cached(sql);
      fail(e);
    }
  }
  trace("DESCRIBE", sql, 0);
  return out;
}

}  // namespace platform::db
