// The transaction object: the runtime's stand-in for `sqlca` and every other transaction a
// session creates. It carries the connection properties (DBMS, Database, DBParm ...), connects
// through the driver the DBMS names, runs embedded and dynamic SQL with bound host variables,
// and reports each outcome the runtime's way: SQLCode 0 (success), 100 (no row) or -1 (error),
// with SQLDBCode, SQLErrText and SQLNRows. A failed statement never throws out of this class.
//
// Host variables: statement texts mark them with "?", bound in order from the values given; a
// value is never spliced into the text. (A ":name" marker is the caller's to translate.)
//
// DBMS families: "SQLITE" (Database is the file path), "ODBC" and the OLE DB family names
// ("SNC ...", "OLE DB", "MSOLEDBSQL", "ADO"), and "JDBC" all go through unixODBC with the
// ConnectString item of DBParm. A DBMS that starts with "TRACE " traces every statement to the
// transaction's TraceSink and chooses the family from the rest of the text.
//
// One transaction object is used by one thread at a time (a session's), as its connection is.
//
// Not here: the settings that fill the properties, the user texts for database errors, and the
// DataWindow engine's use of the statement metadata.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/driver.h"
#include "platform/db/statement_text.h"
#include "platform/db/trace.h"
#include "platform/runtime/enlistment.h"
#include "platform/runtime/value.h"

namespace platform::db {

using Params = std::vector<Value>;

enum class Family { Unsupported, Sqlite, Odbc };

// What a DBMS text selects.
struct DbmsChoice {
  bool trace = false;  // the text starts with "TRACE "
  Family family = Family::Unsupported;
  bool oledb = false;  // an OLE DB family name, mapped to ODBC
  std::string name;    // the text without the trace prefix, blanks trimmed
};
DbmsChoice choose_dbms(std::string_view dbms);

class Transaction;
class EnlistedWork;
class SideWork;
struct SideState;

// A cursor (DECLARE ... CURSOR FOR, or DECLARE ... DYNAMIC CURSOR FOR SQLSA). Declared by the
// transaction, opened, fetched and closed through it. A cursor left open when the transaction
// disconnects is closed with it.
class Cursor {
 public:
  Cursor() = default;
  bool is_open() const { return open_; }
  const std::string& sql() const { return sql_; }
  // Output columns, known once the cursor is open (or for a dynamic cursor after PREPARE).
  const std::vector<ColumnInfo>& columns() const;
  // Whether the open cursor's driver reads rows in place (Transaction::fetch_cells).
  bool reads_in_place() const { return open_ && stmt_ != nullptr && stmt_->column_reader() != nullptr; }

 private:
  friend class Transaction;
  std::string sql_;
  std::unique_ptr<Statement> stmt_;
  std::uint64_t connection_ = 0;
  bool open_ = false;
};

// The dynamic staging area (SQLSA): a statement prepared from text at run time.
class DynamicStatement {
 public:
  DynamicStatement() = default;
  bool is_prepared() const { return stmt_ != nullptr; }
  const std::string& sql() const { return sql_; }

 private:
  friend class Transaction;
  std::string sql_;
  std::unique_ptr<Statement> stmt_;
  std::uint64_t connection_ = 0;
};

// The dynamic description area (SQLDA) of the fourth format: DESCRIBE fills the number and kinds
// of inputs and outputs; set_dynamic_parm sets the inputs OPEN ... USING DESCRIPTOR binds; a
// FETCH ... USING DESCRIPTOR leaves the row here for the typed reads. Indexes start at 1.
class Descriptor {
 public:
  int num_inputs() const { return static_cast<int>(inputs_.size()); }
  int num_outputs() const { return static_cast<int>(outputs_.size()); }
  // The kind of an input (Any when the driver cannot tell) and of an output column.
  rt::Kind input_type(int index) const;
  rt::Kind output_type(int index) const;
  const ColumnInfo& output(int index) const;
  const std::vector<ColumnInfo>& outputs() const { return outputs_; }

  // False for an index outside 1..num_inputs.
  bool set_dynamic_parm(int index, Value value);
  const std::vector<Value>& inputs() const { return inputs_; }

  // The value of output `index` of the last fetched row; typed reads convert it the runtime's
  // way (and throw rt::RuntimeError when it cannot be converted, as the runtime raised).
  const Value& value(int index) const;
  std::string get_dynamic_string(int index) const;
  rt::Decimal get_dynamic_decimal(int index) const;
  double get_dynamic_number(int index) const;
  rt::Date get_dynamic_date(int index) const;
  rt::Time get_dynamic_time(int index) const;
  rt::DateTime get_dynamic_datetime(int index) const;

 private:
  friend class Transaction;
  std::vector<rt::Kind> input_types_;
  std::vector<Value> inputs_;
  std::vector<ColumnInfo> outputs_;
  Row row_;
};

class Transaction {
 public:
  explicit Transaction(std::shared_ptr<TraceSink> trace = nullptr);
  ~Transaction();  // disconnects (what is not committed is lost)
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Properties, read at CONNECT (autocommit also before each statement).
  std::string dbms;
  std::string database;
  std::string servername;
  std::string logid;
  std::string logpass;  // never traced, never in an error text
  std::string dbparm;
  std::string userid;
  std::string lock;
  bool autocommit = false;

  // Outcome of the last operation.
  long sqlcode = 0;
  long sqldbcode = 0;
  std::string sqlerrtext;
  std::int64_t sqlnrows = 0;
  std::string sqlreturndata;  // after CONNECT: the product name the database reports

  // Non-zero while connected.
  std::int64_t dbhandle() const;
  bool is_connected() const { return connection_ != nullptr; }
  void set_trace_sink(std::shared_ptr<TraceSink> sink) { trace_ = std::move(sink); }

  // The drivers CONNECT opens a family with; unset, the real ones (make_sqlite_driver,
  // make_odbc_driver). A test gives a driver of its own to see what CONNECT passes and to play a
  // product that is not installed. A side unit's second connection uses the same choice.
  using DriverFactory = std::function<std::unique_ptr<Driver>(Family)>;
  void set_driver_factory(DriverFactory factory) { driver_factory_ = std::move(factory); }

  // CONNECT: SQLCode 0 or -1. Connecting a connected transaction keeps the connection.
  void connect();
  // DISCONNECT: rolls back what is not committed (commits first with CommitOnDisconnect='Yes').
  void disconnect();
  void commit();
  void rollback();

  // Savepoints inside the unit of work, for a step that must be able to undo its own writes
  // and never the caller's: SAVEPOINT opens the unit first when none is open (on SQLite with
  // BEGIN IMMEDIATE, as a first write would); ROLLBACK TO undoes what came after the savepoint
  // and keeps the unit open; RELEASE keeps it in the unit. Names are identifiers (letters,
  // digits, "_"); AutoCommit must be off. SQLCode 0 or -1. See also Savepoint (savepoint.h).
  void savepoint(std::string_view name);
  void release_savepoint(std::string_view name);
  void rollback_to_savepoint(std::string_view name);

  // INSERT, UPDATE, DELETE, DDL or any statement without a result: SQLNRows is the number of
  // rows changed (0 rows is SQLCode 0).
  void execute(std::string_view sql, const Params& params = {});
  // EXECUTE IMMEDIATE (dynamic format 1): a statement without host variables.
  void execute_immediate(std::string_view sql) { execute(sql); }
  // SELECT ... INTO: one row into `into`. SQLCode 100 and `into` untouched when there is no
  // row; SQLCode -1 (and `into` untouched) when there is more than one.
  void select_into(std::string_view sql, const Params& params, Row& into);

  // Cursors.
  Cursor declare_cursor(std::string_view sql);
  void open(Cursor& cursor, const Params& params = {});
  // FETCH cursor INTO: SQLCode 0 with the row in `into`, 100 at the end, -1 on error.
  bool fetch(Cursor& cursor, Row& into);
  // The same FETCH for a cursor that reads_in_place(), each column into `into` (one cell a
  // column, reused from row to row; texts point into the driver's row until the next fetch).
  bool fetch_cells(Cursor& cursor, std::span<Cell> into);
  void close(Cursor& cursor);

  // Dynamic SQL, formats 2 to 4.
  void prepare(DynamicStatement& sqlsa, std::string_view sql);
  void execute(DynamicStatement& sqlsa, const Params& params = {});
  void describe(DynamicStatement& sqlsa, Descriptor& sqlda);
  Cursor declare_cursor(DynamicStatement& sqlsa);  // the statement moves into the cursor
  void open_dynamic(Cursor& cursor, const Params& params = {}) { open(cursor, params); }
  void open_dynamic(Cursor& cursor, const Descriptor& sqlda) { open(cursor, sqlda.inputs()); }
  bool fetch(Cursor& cursor, Descriptor& sqlda);

  // SELECTBLOB: the single blob column of the single row; SQLCode 100 when no row.
  void selectblob(std::string_view sql, const Params& params, rt::Blob& into);
  // UPDATEBLOB: `sql` is an UPDATE whose first "?" is the blob, followed by `params`.
  void updateblob(std::string_view sql, const rt::Blob& blob, const Params& params = {});

  // Whether `sql` is one query that only reads, for code that runs queries a page sends: the
  // strict test of is_plain_query (statement_text.h) under the connected product's rules, then
  // the statement prepared and the driver's own answer asked where it has one. False, with the
  // reason in `why`, for anything else (including a text that does not prepare). SQLCode and
  // the other outcome properties are left as they were.
  bool is_read_only_query(std::string_view sql, std::string& why);

  // The output columns of a SELECT without running it, for syntax generation from SQL.
  // nullopt (with SQLCode -1) when the statement cannot be prepared.
  std::optional<std::vector<ColumnInfo>> describe_select(std::string_view sql);

  // Enlistment in a unit of work that another owner ends (an object context; enlistment.h):
  // while enlisted, DISCONNECT hands the open unit over instead of rolling it back (also with
  // CommitOnDisconnect='Yes': the owner decides) and the owner's commit or rollback ends it.
  // Enlisting an enlisted transaction gives the same enlistment. Not enlisted: as before.
  std::shared_ptr<rt::Enlistment> enlist();
  bool is_enlisted() const { return enlistment_ != nullptr; }

 private:
  friend class EnlistedWork;
  friend class SideWork;

  std::string settings_key() const;
  void hand_over();
  // COMMIT or ROLLBACK of the open unit, with the side work waiting for its end (side_work.h).
  void end_unit(bool commit);
  friend class Savepoint;
  struct Cached {
    std::unique_ptr<Statement> stmt;
    std::list<std::string>::iterator lru;
  };

  bool require_connection();
  // Common part of the three savepoint operations; `op` is the trace's name for it.
  template <typename F>
  void savepoint_operation(const char* op, std::string_view name, F&& run);
  void sync_autocommit();
  // Prepares a text that must hold exactly one statement and no NUL (DbError otherwise).
  std::unique_ptr<Statement> prepare_one(std::string_view sql);
  Statement& cached(std::string_view sql);
  void drop_cached(std::string_view sql);
  void succeed(std::int64_t nrows, long code = 0);
  void fail(long dbcode, std::string text);
  void fail(const DbError& e) { fail(e.code(), e.what()); }
  void trace(std::string_view op, std::string_view sql, int params);
  bool tracing() const { return trace_ != nullptr && (trace_on_ || trace_->wants_every_statement()); }
  std::string clean(std::string text) const;
  bool check_cursor(const Cursor& cursor);

  std::shared_ptr<TraceSink> trace_;
  std::unique_ptr<Driver> make_driver(Family family) const;

  DriverFactory driver_factory_;
  std::unique_ptr<Driver> driver_;
  std::unique_ptr<Connection> connection_;
  std::uint64_t connection_serial_ = 0;
  std::uint64_t unit_serial_ = 0;  // changes whenever a unit of work may have ended
  SqlDialect dialect_ = SqlDialect::Any;  // how the connected product reads statement texts
  bool trace_on_ = false;
  bool applied_autocommit_ = false;
  bool commit_on_disconnect_ = false;
  std::string connect_secret_;  // the password inside ConnectString, masked like LogPass
  std::unordered_map<std::string, Cached> cache_;
  std::list<std::string> lru_;
  Row scratch_;
  std::shared_ptr<EnlistedWork> enlistment_;
  std::unique_ptr<SideState> side_;
};

}  // namespace platform::db
