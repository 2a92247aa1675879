// The driver interface under the transaction object: a Driver opens Connections, a Connection
// prepares Statements, a Statement binds host variables, runs and fetches rows as runtime Values.
// Drivers report failures by throwing DbError; the transaction object turns that into SQLCode -1,
// SQLDBCode and SQLErrText. Nothing here knows about SQLCode, traces or the DBMS text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/value.h"

namespace platform::db {

using rt::Value;
using Row = std::vector<Value>;

// A failure reported by the database or the driver: the product's own code and a text without
// driver-manager or driver prefixes.
class DbError : public std::runtime_error {
 public:
  DbError(long code, const std::string& text) : std::runtime_error(text), code_(code) {}
  long code() const { return code_; }

 private:
  long code_;
};

enum class Nullability { Unknown, NoNulls, Nullable };

// One output column of a prepared statement, as the driver describes it.
struct ColumnInfo {
  std::string name;          // column name or alias as the statement gives it
  std::string product_type;  // the product's type name ("INTEGER", "varchar", "numeric"), may be ""
  rt::Kind kind = rt::Kind::Any;  // the kind of Value fetches give; Any: decided per value
  std::int64_t size = 0;     // characters for text, bytes for binary, precision for numbers; 0 unknown
  int scale = 0;             // decimal places of exact numbers
  Nullability nullable = Nullability::Unknown;
  std::string table;         // base table the column comes from, "" when unknown or an expression
  std::string base_column;   // column name in that table, "" when unknown
};

class Connection;

// One column of the current row as read in place by a ColumnReader: the value the driver's
// fetch would give (its kind, null or not, and what it holds), without a runtime value. Texts
// and blobs point into the driver's memory and last until the next fetch of the statement.
struct Cell {
  rt::Kind kind = rt::Kind::Any;  // the kind of the Value the fetch would give
  bool null = false;
  std::int64_t whole = 0;         // Integer, Long, LongLong; Boolean as 0 or 1
  double real = 0;                // Double
  rt::Decimal decimal;            // Decimal
  rt::DateTime stamp;             // DateTime
  std::string_view bytes;         // String, Blob
  bool in_value = false;          // the value is in `value` (the driver could not give it above)
  Value value;
};

// Reading a statement's rows column by column in place, for drivers that can (SQLite): next()
// steps like Statement::fetch, then read() gives each column of that row. Other drivers keep
// fetching rows of Values.
class ColumnReader {
 public:
  virtual ~ColumnReader() = default;
  // Steps to the next row; false at the end of the result. Throws DbError as fetch does.
  virtual bool next() = 0;
  // Column `col` (0-based) of the current row: true when `out` holds it in kind/null/whole/
  // real/decimal/stamp/bytes, false when `out.value` holds it (out.in_value; a kind read through
  // its text: dates, times, texts in numeric columns). Each column is read once per row.
  virtual bool read(int col, Cell& out) = 0;
  // Every column of the current row into `out` (one cell a column), as read() gives each.
  virtual void read_row(std::span<Cell> out) {
    for (std::size_t c = 0; c < out.size(); ++c) read(static_cast<int>(c), out[c]);
  }
};

// A prepared statement. Host variables are the "?" markers of the text, bound in order.
class Statement {
 public:
  virtual ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Number of "?" markers.
  virtual int parameter_count() const = 0;
  // Binds the values and runs the statement. For a query the cursor is then before the first row.
  // A statement may be executed again; the previous result is discarded.
  virtual void execute(std::span<const Value> params) = 0;
  // Next row into `row` (resized to the column count; its Values are overwritten). False at the
  // end of the result.
  virtual bool fetch(Row& row) = 0;
  // Ends the current result (a cursor CLOSE); the statement stays prepared.
  virtual void close_result() = 0;
  // Rows changed by the last INSERT / UPDATE / DELETE.
  virtual std::int64_t rows_affected() const = 0;
  // Output columns; empty for a statement that gives no result.
  virtual const std::vector<ColumnInfo>& columns() const = 0;
  // The driver's own answer to whether the statement only reads the database, where it has one
  // (SQLite's sqlite3_stmt_readonly); nullopt where it cannot tell.
  virtual std::optional<bool> read_only() const { return std::nullopt; }
  // The statement's rows read in place, where the driver offers it (nullptr: fetch only). The
  // reader is the statement's own and steps the same result as fetch.
  virtual ColumnReader* column_reader() { return nullptr; }
  // Whether the connection that prepared the statement is still open.
  bool alive() const { return owner_ != nullptr; }

 protected:
  explicit Statement(Connection& owner);
  // Frees the driver handle; called once, before the connection closes or from the destructor.
  virtual void release() noexcept = 0;
  // Throws DbError when the connection is gone.
  void check_alive() const;

 private:
  friend class Connection;
  Connection* owner_;
};

// One open session with a database. Transactions are explicit: with autocommit off, the first
// changing statement starts a unit of work that commit() or rollback() ends.
class Connection {
 public:
  virtual ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual std::unique_ptr<Statement> prepare(const std::string& sql) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual void set_autocommit(bool on) = 0;
  // Whether a unit of work is open; true when the driver cannot tell.
  virtual bool in_unit() const { return true; }
  // Rolls the open unit back, then runs `redo` in a new unit and commits it (side work that must
  // outlive the rollback). SQLite keeps its write lock from the one to the other, so no other
  // writer comes between; this default only runs them one right after the other.
  virtual void rollback_then(const std::function<void(Connection&)>& redo);
  // Savepoints inside the open unit of work; `name` is a plain identifier, checked by the
  // caller. savepoint() opens the unit first where the product needs it. The defaults run the
  // standard statements (SAVEPOINT, RELEASE SAVEPOINT, ROLLBACK TO SAVEPOINT).
  virtual void savepoint(const std::string& name);
  virtual void release_savepoint(const std::string& name);
  virtual void rollback_to_savepoint(const std::string& name);
  // The product name the driver reports ("SQLite", "PostgreSQL", "Microsoft SQL Server").
  virtual std::string product_name() = 0;
  // A number that identifies the open connection (non-zero), for DBHandle.
  virtual std::int64_t handle() const = 0;

 protected:
  Connection() = default;
  // Releases every statement still open on this connection; derived destructors call it before
  // they close their own handle.
  void release_statements() noexcept;
  // Prepares and runs a statement without host variables or result.
  void run(const std::string& sql);

 private:
  friend class Statement;
  std::vector<Statement*> statements_;
};

// What CONNECT passes to a driver.
struct ConnectParams {
  std::string database;     // SQLite: the file path
  std::string servername;
  std::string logid;
  std::string logpass;
  std::string dbparm;       // the DBParm text
  std::string lock;         // isolation level (RU, RC, RR, TS), "" for the driver's default
  bool autocommit = false;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual std::unique_ptr<Connection> connect(const ConnectParams& params) = 0;
};

std::unique_ptr<Driver> make_sqlite_driver();
std::unique_ptr<Driver> make_odbc_driver();

}  // namespace platform::db
