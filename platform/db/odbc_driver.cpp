// The ODBC driver, over unixODBC: SQL Server (FreeTDS or the vendor driver), PostgreSQL, SQLite's
// own ODBC driver and whatever else has a driver. CONNECT is SQLDriverConnect with the
// ConnectString item of DBParm and SQL_DRIVER_NOPROMPT; autocommit is off unless the transaction
// asks for it; closing rolls back what is not committed (CommitOnDisconnect='No' is the only
// behaviour the system uses; the transaction object commits first for CommitOnDisconnect='Yes').
//
// Values: decimals go to the driver as text (SQL_C_CHAR to SQL_DECIMAL) and come back as text;
// times as text because the ODBC time structure has no fraction; dates and date-times as the ODBC
// structures. Errors carry the first diagnostic record's native code and its text without the
// "[vendor][component]" prefixes of the driver manager and the driver.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "platform/db/column_type.h"
#include "platform/db/dbparm.h"
#include "platform/db/driver.h"

namespace platform::db {

namespace {

using rt::Kind;

// The text of a diagnostic without its leading bracketed prefixes.
std::string strip_prefixes(std::string text) {
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '[') {
      std::size_t close = text.find(']', i);
      if (close == std::string::npos) break;
      i = close + 1;
    } else {
      break;
    }
  }
  text.erase(0, i);
  // PostgreSQL's driver appends a line of its own that says nothing about the error.
  for (std::string_view noise : {std::string_view("\nError while executing the query"),
                                 std::string_view("\nNo query has been executed with that handle")}) {
    if (text.size() >= noise.size() &&
        text.compare(text.size() - noise.size(), noise.size(), noise) == 0)
      text.resize(text.size() - noise.size());
  }
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == ';'))
    text.pop_back();
  return text;
}

DbError diag(SQLSMALLINT type, SQLHANDLE handle, const char* fallback) {
  SQLCHAR state[8] = {0};
  SQLINTEGER native = 0;
  SQLCHAR msg[2048] = {0};
  SQLSMALLINT len = 0;
  SQLRETURN rc = SQLGetDiagRec(type, handle, 1, state, &native, msg, sizeof msg, &len);
  if (!SQL_SUCCEEDED(rc)) return DbError(-1, fallback);
  std::string text = strip_prefixes(reinterpret_cast<const char*>(msg));
  // A driver that gives no native code still gives the SQLSTATE; keep it visible.
  if (native == 0) {
    native = -1;
    text.append(" (SQLSTATE ").append(reinterpret_cast<const char*>(state)).append(")");
  }
  return DbError(native, text);
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return;
  throw diag(type, handle, what);
}

// Parameter storage that lives until the next execute.
struct ParamBuffer {
  SQLLEN indicator = 0;
  std::string text;
  rt::Blob bytes;
  std::int64_t integer = 0;
  double real = 0;
  unsigned char bit = 0;
  SQL_DATE_STRUCT date{};
  SQL_TIMESTAMP_STRUCT stamp{};
};

class OdbcConnection;

class OdbcStatement final : public Statement {
 public:
  // `text_datetimes`: the store keeps dates as text (SQLite); they are bound and read as text
  // because the driver's structure conversions cut the fraction to milliseconds.
  OdbcStatement(OdbcConnection& conn, SQLHDBC dbc, SQLHSTMT stmt, bool text_datetimes);
  ~OdbcStatement() override {
    if (alive()) release();
  }

  int parameter_count() const override { return params_; }
  void execute(std::span<const Value> params) override;
  bool fetch(Row& row) override;
  void close_result() override {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeStmt(stmt_, SQL_CLOSE);
    open_ = false;
  }
  std::int64_t rows_affected() const override { return changes_; }
  const std::vector<ColumnInfo>& columns() const override { return columns_; }

 protected:
  void release() noexcept override {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = SQL_NULL_HSTMT;
  }

 private:
  void describe();
  // The declared type of a base-table column from the driver's catalog ("" when unknown).
  std::string declared_type(const std::string& table, const std::string& column);
  void bind(SQLUSMALLINT index, const Value& v, ParamBuffer& buf);
  Value read(SQLUSMALLINT col, const ColumnInfo& info);
  bool get_chunks(SQLUSMALLINT col, SQLSMALLINT ctype, std::string& out);

  SQLHDBC dbc_;
  SQLHSTMT stmt_;
  bool text_datetimes_;
  int params_ = 0;
  std::vector<ColumnInfo> columns_;
  std::vector<ParamBuffer> buffers_;
  std::int64_t changes_ = 0;
  bool open_ = false;
  std::string scratch_;
};

class OdbcConnection final : public Connection {
 public:
  OdbcConnection(SQLHENV env, SQLHDBC dbc, bool autocommit)
      : env_(env), dbc_(dbc), autocommit_(autocommit) {
    try {
      const std::string product = product_name();
      text_datetimes_ = product == "SQLite";
      sql_server_ = product.find("SQL Server") != std::string::npos;
    } catch (const DbError&) {
      text_datetimes_ = false;
    }
  }
  ~OdbcConnection() override {
    release_statements();
    // What is not committed is lost, as with any other driver; the transaction object commits
    // first when CommitOnDisconnect asks for it.
    if (!autocommit_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  std::unique_ptr<Statement> prepare(const std::string& sql) override {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_HANDLE_DBC, dbc_, "cannot allocate a statement");
    SQLRETURN rc = SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                              static_cast<SQLINTEGER>(sql.size()));
    if (!SQL_SUCCEEDED(rc)) {
      DbError e = diag(SQL_HANDLE_STMT, stmt, "prepare failed");
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      throw e;
    }
    try {
      return std::make_unique<OdbcStatement>(*this, dbc_, stmt, text_datetimes_);
    } catch (...) {
      // The statement object never took the handle (describing the result failed).
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      throw;
    }
  }
  void commit() override {
    check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_, "commit failed");
  }
  void rollback() override {
    check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_, "rollback failed");
  }
  void set_autocommit(bool on) override {
    if (on == autocommit_) return;
    // Switching autocommit on commits the open unit of work (the ODBC rule).
    check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                            SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, dbc_, "cannot set autocommit");
    autocommit_ = on;
  }
  // SQL Server names its savepoints with SAVE TRANSACTION and has no release (they end with
  // the transaction).
  void savepoint(const std::string& name) override {
    exec_direct((sql_server_ ? "SAVE TRANSACTION " : "SAVEPOINT ") + name);
  }
  void release_savepoint(const std::string& name) override {
    if (!sql_server_) exec_direct("RELEASE SAVEPOINT " + name);
  }
  void rollback_to_savepoint(const std::string& name) override {
    exec_direct((sql_server_ ? "ROLLBACK TRANSACTION " : "ROLLBACK TO SAVEPOINT ") + name);
  }
  // Runs a statement at once, without preparing or describing it: after a failed statement
  // PostgreSQL accepts nothing but the ROLLBACK TO itself.
  void exec_direct(const std::string& sql) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_HANDLE_DBC, dbc_, "cannot allocate a statement");
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                 static_cast<SQLINTEGER>(sql.size()));
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
      DbError e = diag(SQL_HANDLE_STMT, stmt, "statement failed");
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      throw e;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  std::string product_name() override {
    SQLCHAR name[256] = {0};
    SQLSMALLINT len = 0;
    check(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &len), SQL_HANDLE_DBC, dbc_,
          "cannot read the product name");
    return reinterpret_cast<const char*>(name);
  }
  std::int64_t handle() const override { return reinterpret_cast<std::intptr_t>(dbc_); }

  // The Lock property: RU, RC, RR, TS as the runtime's ODBC interface read them.
  void set_isolation(const std::string& lock) {
    std::string u = lock;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SQLUINTEGER level = 0;
    if (u == "RU") level = SQL_TXN_READ_UNCOMMITTED;
    else if (u == "RC") level = SQL_TXN_READ_COMMITTED;
    else if (u == "RR") level = SQL_TXN_REPEATABLE_READ;
    else if (u == "TS") level = SQL_TXN_SERIALIZABLE;
    else throw DbError(-1, "unknown Lock value: " + lock);
    check(SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION,
                            reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(level)), SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, dbc_, "cannot set the isolation level");
  }

 private:
  SQLHENV env_;
  SQLHDBC dbc_;
  bool autocommit_;
  bool text_datetimes_ = false;
  bool sql_server_ = false;
};

OdbcStatement::OdbcStatement(OdbcConnection& conn, SQLHDBC dbc, SQLHSTMT stmt, bool text_datetimes)
    : Statement(conn), dbc_(dbc), stmt_(stmt), text_datetimes_(text_datetimes) {
  SQLSMALLINT n = 0;
  if (SQL_SUCCEEDED(SQLNumParams(stmt_, &n))) params_ = n;
  describe();
}

void OdbcStatement::describe() {
  columns_.clear();
  SQLSMALLINT n = 0;
  // Drivers that send the statement to the server at prepare report a bad statement here.
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &n))) throw diag(SQL_HANDLE_STMT, stmt_, "cannot describe the result");
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(n); ++i) {
    ColumnInfo c;
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(stmt_, i, name, sizeof name, &name_len, &type, &size, &digits, &nullable)))
      throw diag(SQL_HANDLE_STMT, stmt_, "cannot describe the result");
    c.name = reinterpret_cast<const char*>(name);
    c.size = static_cast<std::int64_t>(size);
    c.scale = digits;
    c.nullable = nullable == SQL_NO_NULLS ? Nullability::NoNulls
                 : nullable == SQL_NULLABLE ? Nullability::Nullable
                                            : Nullability::Unknown;
    auto text_attr = [&](SQLUSMALLINT field) {
      SQLCHAR buf[256] = {0};
      SQLSMALLINT len = 0;
      if (SQL_SUCCEEDED(SQLColAttribute(stmt_, i, field, buf, sizeof buf, &len, nullptr)))
        return std::string(reinterpret_cast<const char*>(buf));
      return std::string();
    };
    c.product_type = text_attr(SQL_DESC_TYPE_NAME);
    c.table = text_attr(SQL_DESC_BASE_TABLE_NAME);
    if (c.table.empty()) c.table = text_attr(SQL_DESC_TABLE_NAME);
    c.base_column = text_attr(SQL_DESC_BASE_COLUMN_NAME);
    if (!c.table.empty() && c.base_column.empty()) c.base_column = c.name;
    switch (type) {
      case SQL_DECIMAL:
      case SQL_NUMERIC: c.kind = Kind::Decimal; break;
      case SQL_INTEGER: c.kind = Kind::Long; break;
      case SQL_SMALLINT:
      case SQL_TINYINT: c.kind = Kind::Integer; break;
      case SQL_BIGINT: c.kind = Kind::LongLong; break;
      case SQL_REAL: c.kind = Kind::Real; break;
      case SQL_FLOAT:
      case SQL_DOUBLE: c.kind = Kind::Double; break;
      case SQL_BIT: c.kind = Kind::Boolean; break;
      case SQL_TYPE_DATE:
      case SQL_DATE: c.kind = Kind::Date; break;
      case SQL_TYPE_TIME:
      case SQL_TIME: c.kind = Kind::Time; break;
      case SQL_TYPE_TIMESTAMP:
      case SQL_TIMESTAMP: c.kind = Kind::DateTime; break;
      case SQL_BINARY:
      case SQL_VARBINARY:
      case SQL_LONGVARBINARY: c.kind = Kind::Blob; break;
      default: c.kind = Kind::String; break;
    }
    // Drivers over typeless stores (SQLite's) may report a declared DECIMAL(18,4) as a double,
    // or without its places; the declared type name, when it has them, tells the truth.
    ProductType pt = product_type(c.product_type);
    if ((c.kind == Kind::Double || c.kind == Kind::String) && pt.kind == Kind::Decimal)
      c.kind = Kind::Decimal;
    // PostgreSQL's driver shows booleans as text by default; they are still booleans.
    if (c.kind == Kind::String && pt.kind == Kind::Boolean) c.kind = Kind::Boolean;
    // SQLite's driver names the result column's type without its places; its catalog has the
    // declared type in full.
    if (c.kind == Kind::Decimal && c.scale == 0 && pt.scale == 0 && text_datetimes_ &&
        !c.table.empty() && !c.base_column.empty())
      pt = product_type(declared_type(c.table, c.base_column));
    if (c.kind == Kind::Decimal && c.scale == 0 && pt.scale > 0) {
      c.scale = pt.scale;
      if (pt.size > 0) c.size = pt.size;
    }

    columns_.push_back(std::move(c));
  }
}

std::string OdbcStatement::declared_type(const std::string& table, const std::string& column) {
  SQLHSTMT cat = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &cat))) return "";
  std::string type;
  auto* t = reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str()));
  auto* c = reinterpret_cast<SQLCHAR*>(const_cast<char*>(column.c_str()));
  if (SQL_SUCCEEDED(SQLColumns(cat, nullptr, 0, nullptr, 0, t, SQL_NTS, c, SQL_NTS)) &&
      SQL_SUCCEEDED(SQLFetch(cat))) {
    SQLCHAR buf[128] = {0};
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLGetData(cat, 6, SQL_C_CHAR, buf, sizeof buf, &ind)) && ind > 0)
      type = reinterpret_cast<const char*>(buf);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, cat);
  return type;
}

void OdbcStatement::bind(SQLUSMALLINT index, const Value& v, ParamBuffer& b) {
  SQLSMALLINT ctype = SQL_C_CHAR, sqltype = SQL_VARCHAR, digits = 0;
  SQLULEN size = 1;
  SQLPOINTER ptr = nullptr;
  SQLLEN buflen = 0;
  const Kind kind = v.kind();
  auto as_text = [&](std::string s, SQLSMALLINT type, SQLULEN column_size, SQLSMALLINT dec) {
    b.text = std::move(s);
    ctype = SQL_C_CHAR;
    sqltype = type;
    size = column_size;
    digits = dec;
    ptr = b.text.data();
    buflen = static_cast<SQLLEN>(b.text.size());
    b.indicator = buflen;
  };
  if (v.is_null()) {
    b.indicator = SQL_NULL_DATA;
    switch (kind) {
      case Kind::Integer: case Kind::Long: sqltype = SQL_INTEGER; break;
      case Kind::LongLong: case Kind::ULong: sqltype = SQL_BIGINT; break;
      case Kind::Decimal: sqltype = SQL_DECIMAL; size = 18; digits = 4; break;
      case Kind::Real: case Kind::Double: sqltype = SQL_DOUBLE; break;
      case Kind::Date: sqltype = SQL_TYPE_DATE; size = 10; break;
      case Kind::DateTime: sqltype = SQL_TYPE_TIMESTAMP; size = 26; digits = 6; break;
      case Kind::Time: sqltype = SQL_TYPE_TIME; size = 15; digits = 6; break;
      case Kind::Blob: ctype = SQL_C_BINARY; sqltype = SQL_VARBINARY; break;
      case Kind::Boolean: ctype = SQL_C_BIT; sqltype = SQL_BIT; break;
      default: break;
    }
  } else {
    switch (kind) {
      case Kind::Integer: case Kind::Long: case Kind::ULong: case Kind::LongLong: {
        b.integer = v.to_int64();
        ctype = SQL_C_SBIGINT;
        sqltype = (kind == Kind::LongLong || kind == Kind::ULong) ? SQL_BIGINT : SQL_INTEGER;
        size = sqltype == SQL_BIGINT ? 19 : 10;
        ptr = &b.integer;
        b.indicator = 0;
        break;
      }
      case Kind::Boolean:
        b.bit = v.as_boolean() ? 1 : 0;
        ctype = SQL_C_BIT;
        sqltype = SQL_BIT;
        ptr = &b.bit;
        b.indicator = 0;
        break;
      case Kind::Real: case Kind::Double:
        b.real = v.to_double();
        ctype = SQL_C_DOUBLE;
        sqltype = SQL_DOUBLE;
        size = 15;
        ptr = &b.real;
        b.indicator = 0;
        break;
      case Kind::Decimal: {
        const rt::Decimal& d = v.as_decimal();
        std::string s = d.to_string();
        SQLULEN digits_total = 0;
        for (char c : s) digits_total += (c >= '0' && c <= '9') ? 1 : 0;
        as_text(std::move(s), SQL_DECIMAL, std::max<SQLULEN>(digits_total, 1),
                static_cast<SQLSMALLINT>(d.scale()));
        break;
      }
      case Kind::Date: {
        const rt::Date& d = v.as_date();
        b.date = {static_cast<SQLSMALLINT>(d.year), static_cast<SQLUSMALLINT>(d.month),
                  static_cast<SQLUSMALLINT>(d.day)};
        ctype = SQL_C_TYPE_DATE;
        sqltype = SQL_TYPE_DATE;
        size = 10;
        ptr = &b.date;
        b.indicator = 0;
        break;
      }
      case Kind::DateTime: {
        const rt::DateTime& t = v.as_datetime();
        if (text_datetimes_) {
          as_text(datetime_text(t), SQL_VARCHAR, 26, 0);
          break;
        }
        b.stamp = {static_cast<SQLSMALLINT>(t.date.year), static_cast<SQLUSMALLINT>(t.date.month),
                   static_cast<SQLUSMALLINT>(t.date.day), static_cast<SQLUSMALLINT>(t.time.hour),
                   static_cast<SQLUSMALLINT>(t.time.minute), static_cast<SQLUSMALLINT>(t.time.second),
                   static_cast<SQLUINTEGER>(t.time.microsecond) * 1000u};
        ctype = SQL_C_TYPE_TIMESTAMP;
        sqltype = SQL_TYPE_TIMESTAMP;
        size = 26;
        digits = 6;
        ptr = &b.stamp;
        b.indicator = 0;
        break;
      }
      case Kind::Time:
        as_text(time_text(v.as_time()), text_datetimes_ ? SQL_VARCHAR : SQL_TYPE_TIME, 15,
                text_datetimes_ ? 0 : 6);
        break;
      case Kind::Blob: {
        b.bytes = v.as_blob();
        ctype = SQL_C_BINARY;
        sqltype = b.bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        size = std::max<SQLULEN>(b.bytes.size(), 1);
        ptr = b.bytes.data();
        buflen = static_cast<SQLLEN>(b.bytes.size());
        b.indicator = buflen;
        break;
      }
      case Kind::String: {
        const std::string& s = v.as_string();
        as_text(s, s.size() > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR,
                std::max<SQLULEN>(s.size(), 1), 0);
        break;
      }
      default:
        as_text(v.to_string(), SQL_VARCHAR, std::max<SQLULEN>(v.to_string().size(), 1), 0);
        break;
    }
  }
  check(SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, ctype, sqltype, size, digits, ptr, buflen,
                         &b.indicator),
        SQL_HANDLE_STMT, stmt_, "cannot bind a host variable");
}

void OdbcStatement::execute(std::span<const Value> params) {
  check_alive();
  if (open_) close_result();
  changes_ = 0;
  if (static_cast<int>(params.size()) != params_)
    throw DbError(-1, "the statement has " + std::to_string(params_) + " host variables, " +
                          std::to_string(params.size()) + " values were given");
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  buffers_.clear();
  buffers_.resize(params.size());
  for (std::size_t i = 0; i < params.size(); ++i)
    bind(static_cast<SQLUSMALLINT>(i + 1), params[i], buffers_[i]);
  SQLRETURN rc = SQLExecute(stmt_);
  if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, stmt_, "execute failed");
  // Some drivers describe only after execution.
  if (columns_.empty()) describe();
  open_ = !columns_.empty();
  if (!open_) {
    SQLLEN count = 0;
    if (rc != SQL_NO_DATA && SQL_SUCCEEDED(SQLRowCount(stmt_, &count)) && count > 0) changes_ = count;
  }
}

bool OdbcStatement::get_chunks(SQLUSMALLINT col, SQLSMALLINT ctype, std::string& out) {
  out.clear();
  char buf[4096];
  while (true) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt_, col, ctype, buf, sizeof buf, &ind);
    if (rc == SQL_NO_DATA) return true;
    check(rc, SQL_HANDLE_STMT, stmt_, "cannot read a column");
    if (ind == SQL_NULL_DATA) return false;
    const std::size_t terminator = ctype == SQL_C_CHAR ? 1 : 0;
    if (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf - terminator)) {
      out.append(buf, sizeof buf - terminator);
      if (rc == SQL_SUCCESS) return true;  // exactly filled
    } else {
      out.append(buf, static_cast<std::size_t>(ind));
      return true;
    }
  }
}

Value OdbcStatement::read(SQLUSMALLINT col, const ColumnInfo& info) {
  SQLLEN ind = 0;
  switch (info.kind) {
    case Kind::Integer: case Kind::Long: case Kind::LongLong: {
      SQLBIGINT v = 0;
      check(SQLGetData(stmt_, col, SQL_C_SBIGINT, &v, 0, &ind), SQL_HANDLE_STMT, stmt_, "cannot read a column");
      if (ind == SQL_NULL_DATA) return Value::null(info.kind);
      if (info.kind == Kind::Integer && v >= INT16_MIN && v <= INT16_MAX) return Value::integer(static_cast<std::int16_t>(v));
      if (info.kind != Kind::LongLong && v >= INT32_MIN && v <= INT32_MAX) return Value::long_(static_cast<std::int32_t>(v));
      return Value::longlong(v);
    }
    case Kind::Real: case Kind::Double: {
      double v = 0;
      check(SQLGetData(stmt_, col, SQL_C_DOUBLE, &v, 0, &ind), SQL_HANDLE_STMT, stmt_, "cannot read a column");
      if (ind == SQL_NULL_DATA) return Value::null(info.kind);
      return info.kind == Kind::Real ? Value::real(static_cast<float>(v)) : Value::double_(v);
    }
    case Kind::Boolean: {
      unsigned char v = 0;
      check(SQLGetData(stmt_, col, SQL_C_BIT, &v, 0, &ind), SQL_HANDLE_STMT, stmt_, "cannot read a column");
      if (ind == SQL_NULL_DATA) return Value::null(info.kind);
      return Value::boolean(v != 0);
    }
    case Kind::Date: {
      SQL_DATE_STRUCT d{};
      check(SQLGetData(stmt_, col, SQL_C_TYPE_DATE, &d, sizeof d, &ind), SQL_HANDLE_STMT, stmt_, "cannot read a column");
      if (ind == SQL_NULL_DATA) return Value::null(info.kind);
      return Value::date(rt::Date{d.year, d.month, d.day});
    }
    case Kind::DateTime: {
      if (text_datetimes_) {
        if (!get_chunks(col, SQL_C_CHAR, scratch_)) return Value::null(info.kind);
        return value_from_text(info.kind, scratch_, 0);
      }
      SQL_TIMESTAMP_STRUCT t{};
      check(SQLGetData(stmt_, col, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind), SQL_HANDLE_STMT, stmt_, "cannot read a column");
      if (ind == SQL_NULL_DATA) return Value::null(info.kind);
      return Value::datetime(rt::DateTime{rt::Date{t.year, t.month, t.day},
                                          rt::Time{t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000)}});
    }
    case Kind::Blob:
      if (!get_chunks(col, SQL_C_BINARY, scratch_)) return Value::null(info.kind);
      return Value::blob(rt::Blob(scratch_.begin(), scratch_.end()));
    case Kind::Decimal: case Kind::Time:
      if (!get_chunks(col, SQL_C_CHAR, scratch_)) return Value::null(info.kind);
      return value_from_text(info.kind, scratch_, info.scale);
    default:
      if (!get_chunks(col, SQL_C_CHAR, scratch_)) return Value::null(Kind::String);
      return Value::string(scratch_);
  }
}

bool OdbcStatement::fetch(Row& row) {
  check_alive();
  if (!open_) return false;
  SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) {
    close_result();
    return false;
  }
  if (!SQL_SUCCEEDED(rc)) {
    DbError e = diag(SQL_HANDLE_STMT, stmt_, "fetch failed");
    close_result();
    throw e;
  }
  row.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i)
    row[i] = read(static_cast<SQLUSMALLINT>(i + 1), columns_[i]);
  return true;
}

class OdbcDriver final : public Driver {
 public:
  std::unique_ptr<Connection> connect(const ConnectParams& params) override {
    const DbParm parm = DbParm::parse(params.dbparm);
    std::string cs = parm.get_or("ConnectString", "");
    if (cs.empty()) throw DbError(-1, "DBParm has no ConnectString");
    // The login of the transaction object goes in unless the connection string names one.
    bool has_uid = false, has_pwd = false;
    for (const auto& item : parse_connect_string(cs)) {
      std::string k = item.name;
      for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      has_uid = has_uid || k == "UID" || k == "USER" || k == "USERNAME";
      has_pwd = has_pwd || k == "PWD" || k == "PASSWORD";
    }
    if (!has_uid && !params.logid.empty()) cs.append(";").append(odbc_connect_item("UID", params.logid));
    if (!has_pwd && !params.logpass.empty()) cs.append(";").append(odbc_connect_item("PWD", params.logpass));

    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
      throw DbError(-1, "cannot allocate the ODBC environment");
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      throw DbError(-1, "cannot allocate an ODBC connection");
    }
    SQLCHAR out[1024];
    SQLSMALLINT out_len = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                    static_cast<SQLSMALLINT>(cs.size()), out, sizeof out, &out_len,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      DbError e = diag(SQL_HANDLE_DBC, dbc, "connect failed");
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      throw e;
    }
    auto conn = std::make_unique<OdbcConnection>(env, dbc, true);
    conn->set_autocommit(params.autocommit);
    if (!params.lock.empty()) conn->set_isolation(params.lock);
    return conn;
  }
};

}  // namespace

std::unique_ptr<Driver> make_odbc_driver() { return std::make_unique<OdbcDriver>(); }

}  // namespace platform::db
