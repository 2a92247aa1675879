// The transaction object's own rules, on SQLite files in a fresh temp folder: DBMS families and
// the trace prefix, the trace sink, passwords kept out of traces and error texts, statements on
// an unconnected transaction, cursors across DISCONNECT, AutoCommit, and the SQLite driver's
// foreign keys, file creation and single-statement rule.
#include "platform/db/transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/db/savepoint.h"
#include "platform/db/test_backends.h"

namespace platform::db {
namespace {

using rt::Kind;

class Lines : public TraceSink {
 public:
  void trace(const TraceEvent& e) override { lines.push_back(format_trace_line(e)); }
  std::vector<std::string> lines;
};

class SqliteTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (folder_.path() / "t.db").string();
    open(tr_);
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    tr_.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    tr_.execute("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL REFERENCES parent(id))");
    tr_.commit();
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  }
  void open(Transaction& t, const std::string& dbms = "SQLITE") {
    t.dbms = dbms;
    t.database = path_;
    t.dbparm = "Create='Yes'";
    t.connect();
  }
  testing::TempFolder folder_;
  std::string path_;
  Transaction tr_;
};

TEST(Dbms, FamiliesAndTracePrefix) {
  struct Case {
    const char* dbms;
    Family family;
    bool trace;
    bool oledb;
    const char* what;
  };
  const Case cases[] = {
      {"SQLITE", Family::Sqlite, false, false, "our embedded family"},
      {"TRACE SQLITE", Family::Sqlite, true, false, "trace prefix"},
      {"ODBC", Family::Odbc, false, false, "ODBC"},
      {"TRACE ODBC", Family::Odbc, true, false, "traced ODBC"},
      {"JDBC", Family::Odbc, false, false, "JDBC goes through ODBC too"},
      {"SNC SQL Native Client(OLE DB)", Family::Odbc, false, true, "OLE DB family"},
      {"TRACE SNC SQL Native Client(OLE DB)", Family::Odbc, true, true, "traced OLE DB family"},
      {"MSOLEDBSQL", Family::Odbc, false, true, "newer OLE DB provider"},
      {"O10 Oracle10g", Family::Unsupported, false, false, "a native interface we do not have"},
      {"", Family::Unsupported, false, false, "empty DBMS"},
      {"TRACESQLITE", Family::Unsupported, false, false, "the prefix needs its blank"},
  };
  for (const auto& c : cases) {
    DbmsChoice d = choose_dbms(c.dbms);
    EXPECT_EQ(d.family, c.family) << c.what;
    EXPECT_EQ(d.trace, c.trace) << c.what;
    EXPECT_EQ(d.oledb, c.oledb) << c.what;
  }
}

TEST(TransactionOffline, StatementsWithoutConnectionFailCleanly) {
  Transaction t;
  Row row;
  t.select_into("SELECT 1", {}, row);
  EXPECT_EQ(t.sqlcode, -1);
  EXPECT_FALSE(t.sqlerrtext.empty());
  t.commit();
  EXPECT_EQ(t.sqlcode, -1);
  t.disconnect();
  EXPECT_EQ(t.sqlcode, -1);
  EXPECT_EQ(t.dbhandle(), 0);
  t.dbms = "Informix";
  t.connect();
  EXPECT_EQ(t.sqlcode, -1) << "an unsupported DBMS fails the CONNECT";
  t.dbms = "SQLITE";
  t.database = "/nonexistent-folder/x.db";
  t.connect();
  EXPECT_EQ(t.sqlcode, -1) << "a missing file is not created without Create='Yes'";
  EXPECT_NE(t.sqlerrtext.find("/nonexistent-folder/x.db"), std::string::npos) << t.sqlerrtext;
}

// A driver that refuses every connect with its own text.
struct RefusingDriver final : Driver {
  std::unique_ptr<Connection> connect(const ConnectParams& p) override {
    throw DbError(42, "refused " + p.database);
  }
};

TEST(TransactionOffline, DriverFactoryIsAskedForTheFamily) {
  Transaction t;
  std::vector<Family> asked;
  t.set_driver_factory([&asked](Family f) -> std::unique_ptr<Driver> {
    asked.push_back(f);
    return std::make_unique<RefusingDriver>();
  });
  for (const char* dbms : {"SQLITE", "TRACE ODBC", "SNC SQL Native Client(OLE DB)"}) {
    t.dbms = dbms;
    t.database = "db";
    t.dbparm = "ConnectString='DSN=x'";
    t.connect();
    EXPECT_EQ(t.sqlcode, -1);
    EXPECT_EQ(t.sqldbcode, 42);
    EXPECT_EQ(t.sqlerrtext, "refused db");
  }
  EXPECT_EQ(asked, (std::vector<Family>{Family::Sqlite, Family::Odbc, Family::Odbc}));
}

TEST(TransactionOffline, PasswordsNeverReachTracesOrErrorTexts) {
  auto lines = std::make_shared<Lines>();
  Transaction t(lines);
  t.dbms = "TRACE ODBC";
  t.logid = "sa";
  t.logpass = "S3cr3t-LogPass";
  t.dbparm = "ConnectString='Driver=/nonexistent/driver.so;PWD=Inner-Secret;Server=x'";
  t.connect();
  EXPECT_EQ(t.sqlcode, -1);
  EXPECT_FALSE(t.sqlerrtext.empty());
  EXPECT_EQ(t.sqlerrtext.find("[unixODBC]"), std::string::npos) << t.sqlerrtext;
  ASSERT_FALSE(lines->lines.empty());
  for (const std::string& text : lines->lines) {
    EXPECT_EQ(text.find("S3cr3t"), std::string::npos) << text;
    EXPECT_EQ(text.find("Inner-Secret"), std::string::npos) << text;
  }
  EXPECT_EQ(t.sqlerrtext.find("S3cr3t"), std::string::npos);
  EXPECT_EQ(t.sqlerrtext.find("Inner-Secret"), std::string::npos);
}

TEST_F(SqliteTransaction, TraceReportsEveryStatementAndItsOutcome) {
  auto lines = std::make_shared<Lines>();
  Transaction t(lines);
  open(t, "TRACE SQLITE");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  t.execute("INSERT INTO parent (id, name) VALUES (?, ?)", {Value::long_(1), Value::string("a")});
  t.execute("INSERT INTO parent (id, name) VALUES (?, ?)", {Value::long_(1), Value::string("a")});
  t.rollback();
  t.disconnect();
  ASSERT_EQ(lines->lines.size(), 5u);
  EXPECT_EQ(lines->lines[0].rfind("CONNECT: SQLITE ", 0), 0u) << lines->lines[0];
  EXPECT_EQ(lines->lines[1],
            "EXECUTE: INSERT INTO parent (id, name) VALUES (?, ?) (2 host variables) -> SQLCode 0, SQLNRows 1");
  EXPECT_NE(lines->lines[2].find("SQLCode -1, SQLDBCode 1555: UNIQUE constraint failed"), std::string::npos)
      << lines->lines[2];
  EXPECT_EQ(lines->lines[3], "ROLLBACK -> SQLCode 0, SQLNRows 0");
  EXPECT_EQ(lines->lines[4], "DISCONNECT -> SQLCode 0, SQLNRows 0");

  // Without the prefix nothing is traced, sink or not.
  Transaction quiet(lines);
  open(quiet);
  quiet.execute("DELETE FROM parent");
  EXPECT_EQ(lines->lines.size(), 5u);
}

TEST_F(SqliteTransaction, ForeignKeysAreEnforced) {
  tr_.execute("INSERT INTO child (id, parent_id) VALUES (?, ?)", {Value::long_(1), Value::long_(42)});
  EXPECT_EQ(tr_.sqlcode, -1);
  EXPECT_EQ(tr_.sqldbcode, 787) << "SQLITE_CONSTRAINT_FOREIGNKEY: " << tr_.sqlerrtext;
  tr_.rollback();
  EXPECT_EQ(tr_.sqlcode, 0);
}

TEST_F(SqliteTransaction, OnlyOneStatementRunsAtATime) {
  // A second statement after the first must not run silently (nor be ignored silently).
  tr_.execute("INSERT INTO parent (id) VALUES (1); DROP TABLE child");
  EXPECT_EQ(tr_.sqlcode, -1);
  Row row;
  tr_.select_into("SELECT COUNT(*) FROM child", {}, row);
  EXPECT_EQ(tr_.sqlcode, 0) << "child still exists: " << tr_.sqlerrtext;
  tr_.execute("INSERT INTO parent (id) VALUES (1);  ");
  EXPECT_EQ(tr_.sqlcode, 0) << "a trailing semicolon is fine: " << tr_.sqlerrtext;
}

TEST_F(SqliteTransaction, StatementsThatCannotRunInsideAUnitOfWorkRunOutsideIt) {
  tr_.execute("ATTACH DATABASE ? AS side", {Value::string((folder_.path() / "side.db").string())});
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  tr_.execute("PRAGMA user_version = 3");
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  tr_.execute("CREATE TABLE side.t (x INTEGER)");
  tr_.commit();
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  tr_.execute("DETACH DATABASE side");
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
}

TEST_F(SqliteTransaction, HostVariableCountMustMatch) {
  tr_.execute("INSERT INTO parent (id, name) VALUES (?, ?)", {Value::long_(1)});
  EXPECT_EQ(tr_.sqlcode, -1);
  EXPECT_NE(tr_.sqlerrtext.find("host variables"), std::string::npos) << tr_.sqlerrtext;
}

TEST_F(SqliteTransaction, CursorOpenAtDisconnectIsClosedAndCanBeReopened) {
  tr_.execute("INSERT INTO parent (id) VALUES (1)");
  tr_.commit();
  Cursor c = tr_.declare_cursor("SELECT id FROM parent");
  tr_.open(c);
  ASSERT_EQ(tr_.sqlcode, 0);
  tr_.disconnect();
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Row row;
  EXPECT_FALSE(tr_.fetch(c, row));
  EXPECT_EQ(tr_.sqlcode, -1);
  open(tr_);
  tr_.close(c);  // closing a dead cursor is an error, then the cursor is closed
  tr_.open(c);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_TRUE(tr_.fetch(c, row));
  tr_.open(c);
  EXPECT_EQ(tr_.sqlcode, -1) << "opening an open cursor";
  tr_.close(c);
}

// A cursor fetching into one row writes each text into the value the row already holds: long
// and short texts, nulls between them and a row handed over with values of other kinds all
// read back exactly.
TEST_F(SqliteTransaction, FetchIntoOneRowGivesEachRowsTexts) {
  const char* names[] = {"a text longer than the short-string buffer", "b", nullptr, "",
                         "another text well past sixteen bytes", "z"};
  for (int i = 0; i < 6; ++i)
    tr_.execute("INSERT INTO parent (id, name) VALUES (?, ?)",
                {Value::long_(i + 1),
                 names[i] ? Value::string(names[i]) : Value::null(rt::Kind::String)});
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Cursor c = tr_.declare_cursor("SELECT id, name FROM parent ORDER BY id");
  tr_.open(c);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Row row = {Value::decimal(rt::Decimal(7)), Value::long_(3)};  // other kinds at first
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(tr_.fetch(c, row)) << tr_.sqlerrtext;
    ASSERT_EQ(row.size(), 2U);
    EXPECT_EQ(row[0].to_int64(), i + 1);
    if (names[i]) {
      EXPECT_EQ(row[1].kind(), rt::Kind::String) << i;
      EXPECT_EQ(row[1].as_string(), names[i]) << i;
    } else {
      EXPECT_TRUE(row[1].is_null()) << i;
    }
  }
  EXPECT_FALSE(tr_.fetch(c, row));
  tr_.close(c);
}

TEST_F(SqliteTransaction, AutocommitCommitsEachStatement) {
  tr_.autocommit = true;
  tr_.execute("INSERT INTO parent (id) VALUES (1)");
  EXPECT_EQ(tr_.sqlcode, 0);
  tr_.rollback();
  Transaction other;
  open(other);
  Row row;
  other.select_into("SELECT COUNT(*) FROM parent", {}, row);
  EXPECT_EQ(row.at(0).to_int64(), 1);
  // Switching AutoCommit off again starts explicit units of work.
  tr_.autocommit = false;
  tr_.execute("INSERT INTO parent (id) VALUES (2)");
  tr_.disconnect();
  other.select_into("SELECT COUNT(*) FROM parent", {}, row);
  EXPECT_EQ(row.at(0).to_int64(), 1);
}

TEST_F(SqliteTransaction, CommitOnDisconnectYesKeepsTheWork) {
  Transaction t;
  t.dbms = "SQLITE";
  t.database = path_;
  t.dbparm = "CommitOnDisconnect='Yes'";
  t.connect();
  t.execute("INSERT INTO parent (id) VALUES (5)");
  t.disconnect();
  Row row;
  tr_.select_into("SELECT COUNT(*) FROM parent WHERE id = 5", {}, row);
  EXPECT_EQ(row.at(0).to_int64(), 1);
}

TEST_F(SqliteTransaction, DecimalsBeyondDoublePrecisionInTextColumnsStayExact) {
  // A NUMERIC column keeps what SQLite keeps (15 digits); a value bound as text into a text
  // column and read back by a DECIMAL cast on our side never passes through a double.
  tr_.execute("CREATE TABLE exact (v VARCHAR(40))");
  const auto big = *rt::Decimal::parse("1234567890123456789012.345678");
  tr_.execute("INSERT INTO exact (v) VALUES (?)", {Value::decimal(big)});
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Row row;
  tr_.select_into("SELECT v FROM exact", {}, row);
  ASSERT_EQ(tr_.sqlcode, 0);
  EXPECT_EQ(row.at(0).to_decimal(), big);
}

TEST_F(SqliteTransaction, ExpressionColumnsTakeTheKindOfTheirValue) {
  Row row;
  tr_.select_into("SELECT COUNT(*), 1.5, 'x', NULL FROM parent", {}, row);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(row.at(0).kind(), Kind::LongLong);
  EXPECT_EQ(row.at(1).kind(), Kind::Double);
  EXPECT_EQ(row.at(2), Value::string("x"));
  EXPECT_TRUE(row.at(3).is_null());
}

TEST_F(SqliteTransaction, ReadsSeeCommittedDataOfOthersAtOnce) {
  // A reader outside a unit of work sees the latest committed rows without ending anything.
  Transaction other;
  open(other);
  Row row;
  other.select_into("SELECT COUNT(*) FROM parent", {}, row);
  EXPECT_EQ(row.at(0).to_int64(), 0);
  tr_.execute("INSERT INTO parent (id) VALUES (1)");
  tr_.commit();
  other.select_into("SELECT COUNT(*) FROM parent", {}, row);
  EXPECT_EQ(row.at(0).to_int64(), 1);
  // A conditional update after another session's commit claims the current value (the
  // counter pattern): no stale snapshot.
  other.execute("UPDATE parent SET name = 'mine' WHERE id = 1 AND name IS NULL");
  EXPECT_EQ(other.sqlcode, 0) << other.sqlerrtext;
  EXPECT_EQ(other.sqlnrows, 1);
  other.commit();
}

TEST_F(SqliteTransaction, ASavepointOpensTheUnitOfWorkWithTheWriteLock) {
  // Opened by SAVEPOINT alone, the unit would be deferred: its first write could then meet
  // another connection's lock halfway through the step.
  Savepoint step(tr_, "sp_first");
  ASSERT_TRUE(step.ok()) << tr_.sqlerrtext;
  Transaction other;
  other.dbms = "SQLITE";
  other.database = path_;
  other.dbparm = "Timeout=50";
  other.connect();
  ASSERT_EQ(other.sqlcode, 0) << other.sqlerrtext;
  other.execute("INSERT INTO parent (id) VALUES (1)");
  EXPECT_EQ(other.sqlcode, -1) << "the step's unit of work holds the write lock";
  EXPECT_NE(other.sqlerrtext.find("locked"), std::string::npos) << other.sqlerrtext;
  other.rollback();
  tr_.execute("INSERT INTO parent (id) VALUES (2)");
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  step.release();
  tr_.commit();
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
}

}  // namespace
}  // namespace platform::db
