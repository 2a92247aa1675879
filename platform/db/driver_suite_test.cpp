// The driver suite: the same cases against SQLite through its own API, SQLite through unixODBC
// and its ODBC driver, and PostgreSQL through its ODBC driver. Each case checks what business
// code relies on: SQLCode 0/100/-1, SQLNRows, exact values, units of work, cursors.
#include <gtest/gtest.h>

#include <memory>

#include "platform/db/savepoint.h"
#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"

// PostgreSQL's ODBC driver leaks a statement description inside SQLNumResultCols; the leak is
// the driver's, not ours, and would fail every sanitizer run.
extern "C" const char* __lsan_default_suppressions() { return "leak:psqlodbcw.so\n"; }

namespace platform::db {
namespace {

using testing::Backend;
using testing::exec;
using rt::Kind;

rt::Decimal dec(const char* text) { return *rt::Decimal::parse(text); }
rt::DateTime stamp(const char* text) { return *rt::DateTime::parse(text); }

class DriverSuite : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db_path_ = (folder_.path() / "suite.db").string();
    ASSERT_NO_FATAL_FAILURE(testing::start_server(GetParam(), pg_connect_));
    connect(tr_);
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    const auto d = testing::dialect_of(GetParam());
    exec(tr_, "DROP TABLE IF EXISTS qt_item");
    exec(tr_,
         "CREATE TABLE qt_item (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(60) NOT NULL, "
         "amount DECIMAL(18,4), born DATE, stamp " + d.timestamp + ", data " + d.blob +
             ", flag BOOLEAN"
             ", CONSTRAINT qt_item_name UNIQUE (name))");
    tr_.commit();
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  }

  void connect(Transaction& t) { testing::connect(t, GetParam(), db_path_, pg_connect_); }

  void insert(Transaction& t, int id, const std::string& name) {
    exec(t, "INSERT INTO qt_item (id, name) VALUES (?, ?)", {Value::long_(id), Value::string(name)});
  }

  std::int64_t count(Transaction& t) {
    Row row;
    t.select_into("SELECT COUNT(*) FROM qt_item", {}, row);
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    return row.empty() ? -1 : row[0].to_int64();
  }

  testing::TempFolder folder_;
  std::string db_path_;
  std::string pg_connect_;
  Transaction tr_;
};

TEST_P(DriverSuite, ConnectReportsTheProduct) {
  EXPECT_NE(tr_.dbhandle(), 0);
  EXPECT_EQ(tr_.sqlreturndata, GetParam() == Backend::PostgresOdbc ? "PostgreSQL" : "SQLite");
}

TEST_P(DriverSuite, SelectIntoGivesOneRowNoRowOrAnError) {
  insert(tr_, 1, "one");
  insert(tr_, 2, "two");
  struct Case {
    const char* where;
    long sqlcode;
    const char* what;
  };
  const Case cases[] = {
      {"id = 1", 0, "one row is read into the host variables"},
      {"id = 99", 100, "no row is SQLCode 100, not an error"},
      {"id > 0", -1, "two rows are an error"},
  };
  for (const auto& c : cases) {
    Row into = {Value::string("untouched")};
    tr_.select_into(std::string("SELECT name FROM qt_item WHERE ") + c.where, {}, into);
    EXPECT_EQ(tr_.sqlcode, c.sqlcode) << c.what << ": " << tr_.sqlerrtext;
    if (c.sqlcode == 0) {
      EXPECT_EQ(into.at(0), Value::string("one")) << c.what;
      EXPECT_EQ(tr_.sqlnrows, 1) << c.what;
    } else {
      EXPECT_EQ(into.at(0), Value::string("untouched")) << c.what;
    }
    if (c.sqlcode == -1) {
      EXPECT_FALSE(tr_.sqlerrtext.empty()) << c.what;
    }
  }
}

TEST_P(DriverSuite, SqlnrowsCountsChangedRows) {
  for (int i = 1; i <= 3; ++i) insert(tr_, i, "n" + std::to_string(i));
  struct Case {
    const char* sql;
    std::int64_t nrows;
    const char* what;
  };
  const Case cases[] = {
      {"UPDATE qt_item SET amount = 1 WHERE id <= 2", 2, "update of two rows"},
      {"UPDATE qt_item SET amount = 1 WHERE id = 99", 0, "update of no row is still SQLCode 0"},
      {"DELETE FROM qt_item WHERE id = 3", 1, "delete of one row"},
      {"DELETE FROM qt_item WHERE id = 3", 0, "delete of a row already gone"},
  };
  for (const auto& c : cases) {
    tr_.execute(c.sql);
    EXPECT_EQ(tr_.sqlcode, 0) << c.what << ": " << tr_.sqlerrtext;
    EXPECT_EQ(tr_.sqlnrows, c.nrows) << c.what;
  }
}

TEST_P(DriverSuite, HostVariablesRoundTripExactly) {
  rt::Blob bytes;
  for (int i = 1; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  struct Case {
    const char* column;
    Value value;
    const char* what;
  };
  const Case cases[] = {
      {"name", Value::string("O'Brien \"quoted\"; -- '' \\ ação"), "quotes, backslash, UTF-8"},
      {"amount", Value::decimal(dec("-1234567.8901")), "negative decimal with 4 places"},
      {"amount", Value::decimal(dec("99999999999.9999")), "15 significant digits"},
      {"amount", Value::decimal(dec("0.0001")), "smallest step"},
      {"amount", Value::decimal(dec("12.5000")), "trailing zeros keep the column's places"},
      {"amount", Value::null(Kind::Decimal), "null decimal"},
      {"born", Value::date(rt::Date{2024, 2, 29}), "leap day"},
      {"born", Value::null(Kind::Date), "null date"},
      {"stamp", Value::datetime(stamp("2024-03-05 14:07:09.123456")), "microseconds"},
      {"stamp", Value::datetime(stamp("1999-12-31 23:59:59.000001")), "one microsecond"},
      {"stamp", Value::null(Kind::DateTime), "null date-time"},
      {"data", Value::blob(bytes), "every non-NUL byte"},
      {"data", Value::null(Kind::Blob), "null blob"},
      {"flag", Value::boolean(true), "boolean true"},
      {"flag", Value::boolean(false), "boolean false"},
  };
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    const std::string col = c.column;
    const std::string name_col = col == "name" ? "" : ", name";
    Params params = {Value::long_(id), c.value};
    if (col != "name") params.push_back(Value::string("row" + std::to_string(id)));
    tr_.execute("INSERT INTO qt_item (id, " + col + name_col + ") VALUES (?, ?" +
                    (col == "name" ? "" : ", ?") + ")",
                params);
    ASSERT_EQ(tr_.sqlcode, 0) << c.what << ": " << tr_.sqlerrtext;
    Row row;
    tr_.select_into("SELECT " + col + " FROM qt_item WHERE id = ?", {Value::long_(id)}, row);
    ASSERT_EQ(tr_.sqlcode, 0) << c.what << ": " << tr_.sqlerrtext;
    EXPECT_EQ(row.at(0), c.value) << c.what << ": got " << row.at(0).to_string();
    if (c.value.kind() == Kind::Decimal && !c.value.is_null()) {
      EXPECT_EQ(row.at(0).as_decimal().to_string(), c.value.as_decimal().to_string()) << c.what;
    }
  }
  // A host variable compares as a value, never as SQL text.
  Row row;
  tr_.select_into("SELECT id FROM qt_item WHERE name = ?", {Value::string("O'Brien \"quoted\"; -- '' \\ ação")}, row);
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
}

TEST_P(DriverSuite, ConstraintViolationIsReportedAndRollbackRecovers) {
  insert(tr_, 1, "first");
  tr_.commit();
  insert(tr_, 2, "second");
  tr_.execute("INSERT INTO qt_item (id, name) VALUES (?, ?)", {Value::long_(3), Value::string("first")});
  EXPECT_EQ(tr_.sqlcode, -1);
  EXPECT_NE(tr_.sqldbcode, 0);
  EXPECT_FALSE(tr_.sqlerrtext.empty());
  EXPECT_NE(tr_.sqlerrtext.front(), '[') << "driver prefixes are removed: " << tr_.sqlerrtext;
  EXPECT_EQ(tr_.sqlerrtext.find("[unixODBC]"), std::string::npos) << tr_.sqlerrtext;
  EXPECT_EQ(tr_.sqlerrtext.find("Error while executing"), std::string::npos) << tr_.sqlerrtext;
  EXPECT_NE(tr_.sqlerrtext.back(), '\n') << tr_.sqlerrtext;

  tr_.rollback();
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  // The rollback ended the whole unit of work, "second" included; the transaction works again.
  EXPECT_EQ(count(tr_), 1);
  insert(tr_, 3, "third");
  tr_.commit();
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(count(tr_), 2);

  tr_.execute("INSERT INTO qt_item (id, name) VALUES (?, ?)", {Value::long_(9), Value::null(Kind::String)});
  EXPECT_EQ(tr_.sqlcode, -1) << "NOT NULL column";
  tr_.rollback();
}

TEST_P(DriverSuite, CommitAndRollbackEndTheUnitOfWork) {
  insert(tr_, 1, "kept");
  tr_.commit();
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  insert(tr_, 2, "dropped");
  tr_.execute("UPDATE qt_item SET name = ? WHERE id = ?", {Value::string("changed"), Value::long_(1)});
  tr_.rollback();
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Row row;
  tr_.select_into("SELECT name FROM qt_item WHERE id = ?", {Value::long_(1)}, row);
  EXPECT_EQ(row.at(0), Value::string("kept"));
  EXPECT_EQ(count(tr_), 1);
}

TEST_P(DriverSuite, DisconnectWithoutCommitLosesTheRows) {
  insert(tr_, 1, "committed");
  tr_.commit();
  insert(tr_, 2, "uncommitted");
  tr_.disconnect();
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(tr_.dbhandle(), 0);
  tr_.execute("DELETE FROM qt_item");
  EXPECT_EQ(tr_.sqlcode, -1) << "no statement runs on a disconnected transaction";
  connect(tr_);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(count(tr_), 1);
}

TEST_P(DriverSuite, CursorFetchesEveryRowThenSqlcode100) {
  for (int i = 1; i <= 3; ++i) insert(tr_, i, "n" + std::to_string(i));
  Cursor c = tr_.declare_cursor("SELECT id, name FROM qt_item WHERE id >= ? ORDER BY id");
  tr_.open(c, {Value::long_(2)});
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Row row;
  std::vector<std::int64_t> ids;
  while (tr_.fetch(c, row)) {
    EXPECT_EQ(tr_.sqlcode, 0);
    ids.push_back(row.at(0).to_int64());
  }
  EXPECT_EQ(tr_.sqlcode, 100);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3}));
  tr_.close(c);
  EXPECT_EQ(tr_.sqlcode, 0);
  tr_.fetch(c, row);
  EXPECT_EQ(tr_.sqlcode, -1) << "fetch on a closed cursor";
  // Reopened with other host variables, the same cursor reads again.
  tr_.open(c, {Value::long_(3)});
  EXPECT_TRUE(tr_.fetch(c, row));
  EXPECT_EQ(row.at(0).to_int64(), 3);
  tr_.close(c);
}

TEST_P(DriverSuite, UpdatesAndCommitsInsideACursorLoop) {
  // The usual batch pattern: read a cursor, change each row, commit as it goes.
  for (int i = 1; i <= 5; ++i) insert(tr_, i, "n" + std::to_string(i));
  tr_.commit();
  Cursor c = tr_.declare_cursor("SELECT id FROM qt_item ORDER BY id");
  tr_.open(c);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Row row;
  int seen = 0;
  while (tr_.fetch(c, row)) {
    ++seen;
    tr_.execute("UPDATE qt_item SET amount = ? WHERE id = ?", {Value::decimal(dec("1.5")), row.at(0)});
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    tr_.commit();
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  }
  EXPECT_EQ(tr_.sqlcode, 100) << tr_.sqlerrtext;
  tr_.close(c);
  EXPECT_EQ(seen, 5);
  Transaction other;
  connect(other);
  Row sum;
  other.select_into("SELECT COUNT(*) FROM qt_item WHERE amount = ?", {Value::decimal(dec("1.5"))}, sum);
  EXPECT_EQ(sum.at(0).to_int64(), 5);
}

TEST_P(DriverSuite, DynamicCursorOverDescribedStatementReadsTypedColumns) {
  exec(tr_, "INSERT INTO qt_item (id, name, amount, born, stamp) VALUES (?, ?, ?, ?, ?)",
       {Value::long_(7), Value::string("seven"), Value::decimal(dec("7.0700")),
        Value::date(rt::Date{2024, 1, 31}), Value::datetime(stamp("2024-01-31 08:09:10.111213"))});
  DynamicStatement sqlsa;
  tr_.prepare(sqlsa, "SELECT id, name, amount, born, stamp FROM qt_item WHERE id >= ? ORDER BY id");
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Descriptor sqlda;
  tr_.describe(sqlsa, sqlda);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(sqlda.num_inputs(), 1);
  ASSERT_EQ(sqlda.num_outputs(), 5);
  EXPECT_EQ(sqlda.output_type(1), Kind::Long);
  EXPECT_EQ(sqlda.output_type(2), Kind::String);
  EXPECT_EQ(sqlda.output_type(3), Kind::Decimal);
  EXPECT_EQ(sqlda.output_type(4), Kind::Date);
  EXPECT_EQ(sqlda.output_type(5), Kind::DateTime);

  Cursor c = tr_.declare_cursor(sqlsa);
  EXPECT_TRUE(sqlda.set_dynamic_parm(1, Value::long_(1)));
  EXPECT_FALSE(sqlda.set_dynamic_parm(2, Value::long_(1))) << "only one input";
  tr_.open_dynamic(c, sqlda);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  ASSERT_TRUE(tr_.fetch(c, sqlda)) << tr_.sqlerrtext;
  EXPECT_EQ(sqlda.get_dynamic_string(2), "seven");
  EXPECT_EQ(sqlda.get_dynamic_decimal(3).to_string(), "7.0700");
  EXPECT_EQ(sqlda.get_dynamic_date(4), (rt::Date{2024, 1, 31}));
  EXPECT_EQ(sqlda.get_dynamic_datetime(5), stamp("2024-01-31 08:09:10.111213"));
  EXPECT_FALSE(tr_.fetch(c, sqlda));
  EXPECT_EQ(tr_.sqlcode, 100);
  tr_.close(c);

  // Format 2: PREPARE and EXECUTE with arguments, the staging area used again after the cursor.
  tr_.prepare(sqlsa, "UPDATE qt_item SET name = ? WHERE id = ?");
  tr_.execute(sqlsa, {Value::string("renamed"), Value::long_(7)});
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(tr_.sqlnrows, 1);
}

TEST_P(DriverSuite, TwoConnectionsSeeOnlyCommittedRows) {
  Transaction other;
  connect(other);
  ASSERT_EQ(other.sqlcode, 0) << other.sqlerrtext;
  insert(tr_, 1, "mine");
  EXPECT_EQ(count(other), 0) << "an uncommitted row is invisible to another connection";
  tr_.commit();
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  other.commit();  // the reader starts a new unit of work
  EXPECT_EQ(count(other), 1);
  insert(other, 2, "theirs");
  EXPECT_EQ(count(tr_), 1);
  other.commit();
  tr_.commit();
  EXPECT_EQ(count(tr_), 2);
}

TEST_P(DriverSuite, SelectblobAndUpdateblob) {
  insert(tr_, 1, "doc");
  rt::Blob data;
  for (int i = 0; i < 70000; ++i) data.push_back(static_cast<std::uint8_t>(1 + i % 250));
  tr_.updateblob("UPDATE qt_item SET data = ? WHERE id = ?", data, {Value::long_(1)});
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(tr_.sqlnrows, 1);
  rt::Blob back;
  tr_.selectblob("SELECT data FROM qt_item WHERE id = ?", {Value::long_(1)}, back);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(back, data);
  tr_.selectblob("SELECT data FROM qt_item WHERE id = ?", {Value::long_(2)}, back);
  EXPECT_EQ(tr_.sqlcode, 100);
}

TEST_P(DriverSuite, StatementMetadataForSyntaxGeneration) {
  auto cols = tr_.describe_select("SELECT id, name AS label, amount FROM qt_item");
  ASSERT_TRUE(cols.has_value()) << tr_.sqlerrtext;
  ASSERT_EQ(cols->size(), 3u);
  EXPECT_EQ((*cols)[0].kind, Kind::Long);
  EXPECT_EQ((*cols)[1].name, "label");
  EXPECT_EQ((*cols)[1].kind, Kind::String);
  EXPECT_EQ((*cols)[1].size, 60);
  EXPECT_EQ((*cols)[2].kind, Kind::Decimal);
  EXPECT_EQ((*cols)[2].scale, 4);
  EXPECT_FALSE((*cols)[0].product_type.empty());
  if (GetParam() == Backend::SqliteNative) {
    EXPECT_EQ((*cols)[1].table, "qt_item");
    EXPECT_EQ((*cols)[1].base_column, "name");
    EXPECT_EQ((*cols)[1].nullable, Nullability::NoNulls);
    EXPECT_EQ((*cols)[2].nullable, Nullability::Nullable);
  }
  EXPECT_FALSE(tr_.describe_select("SELECT nope FROM missing_table").has_value());
  EXPECT_EQ(tr_.sqlcode, -1);
}

TEST_P(DriverSuite, StackedStatementsAndNulAreRefusedOnEveryPath) {
  insert(tr_, 1, "one");
  insert(tr_, 2, "two");
  tr_.commit();
  const std::string nul_delete("DELETE FROM qt_item\0 WHERE id = 99", 34);
  const std::string nul_select("SELECT COUNT(*) FROM qt_item\0 WHERE id = 1", 42);
  enum class Path { Execute, SelectInto, Cursor, Dynamic, Describe };
  struct Case {
    std::string sql;
    Path path;
    const char* what;
  };
  const Case cases[] = {
      {"SELECT 42; DELETE FROM qt_item", Path::SelectInto, "a query followed by a delete"},
      {"INSERT INTO qt_item (id, name) VALUES (9, 'x'); DELETE FROM qt_item", Path::Execute,
       "an insert followed by a delete"},
      {"SELECT id FROM qt_item; DELETE FROM qt_item", Path::Cursor, "through a cursor"},
      {"UPDATE qt_item SET name = 'z' WHERE id = 1; DELETE FROM qt_item", Path::Dynamic,
       "through dynamic SQL"},
      {"SELECT id FROM qt_item /* ; */ ; DELETE FROM qt_item", Path::Describe,
       "after a comment, through DESCRIBE"},
      {"SELECT 'a;b' FROM qt_item; DELETE FROM qt_item -- ;", Path::SelectInto,
       "after a literal holding a semicolon"},
      {nul_delete, Path::Execute, "NUL that would cut the condition off"},
      {nul_select, Path::SelectInto, "NUL in a query"},
  };
  for (const auto& c : cases) {
    Row row;
    switch (c.path) {
      case Path::Execute: tr_.execute(c.sql); break;
      case Path::SelectInto: tr_.select_into(c.sql, {}, row); break;
      case Path::Cursor: {
        Cursor cur = tr_.declare_cursor(c.sql);
        tr_.open(cur);
        break;
      }
      case Path::Dynamic: {
        DynamicStatement sqlsa;
        tr_.prepare(sqlsa, c.sql);
        EXPECT_EQ(tr_.sqlcode, -1) << c.what;
        tr_.execute(sqlsa);
        break;
      }
      case Path::Describe: EXPECT_FALSE(tr_.describe_select(c.sql).has_value()) << c.what; break;
    }
    EXPECT_EQ(tr_.sqlcode, -1) << c.what;
    EXPECT_FALSE(tr_.sqlerrtext.empty()) << c.what;
    tr_.commit();
    EXPECT_EQ(count(tr_), 2) << c.what << ": the table is unchanged";
  }
  Row row;
  tr_.select_into("SELECT COUNT(*) FROM qt_item;  -- counted\n", {}, row);
  EXPECT_EQ(tr_.sqlcode, 0) << "a final semicolon and comment: " << tr_.sqlerrtext;
  tr_.select_into("SELECT name FROM qt_item WHERE name <> 'x;y' AND id = 1", {}, row);
  EXPECT_EQ(tr_.sqlcode, 0) << "semicolon inside a literal: " << tr_.sqlerrtext;
  if (GetParam() != Backend::SqliteOdbc) {
    // SQLite's ODBC driver refuses a semicolon inside a comment by a rule of its own.
    tr_.select_into("SELECT name FROM qt_item WHERE id = 1 /* ; */", {}, row);
    EXPECT_EQ(tr_.sqlcode, 0) << "semicolon inside a comment: " << tr_.sqlerrtext;
  }
  tr_.select_into("SELECT name AS \"a;b\" FROM qt_item WHERE id = 1", {}, row);
  EXPECT_EQ(tr_.sqlcode, 0) << "semicolon inside a quoted identifier: " << tr_.sqlerrtext;
  tr_.execute("UPDATE qt_item SET name = 'uno' WHERE id = 1;");
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(tr_.sqlnrows, 1);
  if (GetParam() == Backend::PostgresOdbc) {
    tr_.select_into("SELECT $$;$$ || $t$ ; $t$", {}, row);
    EXPECT_EQ(tr_.sqlcode, 0) << "dollar quoting: " << tr_.sqlerrtext;
    tr_.select_into("SELECT $$;$$; DELETE FROM qt_item", {}, row);
    EXPECT_EQ(tr_.sqlcode, -1) << "after a dollar quote";
    tr_.commit();
    EXPECT_EQ(count(tr_), 2);
  }
}

TEST_P(DriverSuite, ReadOnlyQueriesAreToldApart) {
  insert(tr_, 1, "one");
  tr_.commit();
  struct Case {
    const char* sql;
    bool read_only;
    const char* what;
  };
  const Case cases[] = {
      {"SELECT id, name FROM qt_item WHERE id = ?", true, "a query with a host variable"},
      {"WITH x AS (SELECT id FROM qt_item) SELECT COUNT(*) FROM x", true, "a query with a WITH"},
      {"SELECT id FROM qt_item ORDER BY id;", true, "a final semicolon"},
      {"WITH x AS (SELECT 1 AS id) DELETE FROM qt_item WHERE id IN (SELECT id FROM x)", false,
       "WITH ... DELETE"},
      {"SELECT id INTO qt_copy FROM qt_item", false, "SELECT ... INTO makes a table"},
      {"SELECT 1; DELETE FROM qt_item", false, "a stacked statement"},
      {"DELETE FROM qt_item", false, "a DELETE"},
      {"UPDATE qt_item SET name = 'x'", false, "an UPDATE"},
      {"PRAGMA user_version = 3", false, "a PRAGMA"},
      {"SELECT id FROM qt_item FOR UPDATE", false, "row locks"},
      {"SELECT nope FROM missing_table", false, "a query that does not prepare"},
  };
  for (const auto& c : cases) {
    tr_.sqlcode = 42;
    std::string why;
    EXPECT_EQ(tr_.is_read_only_query(c.sql, why), c.read_only) << c.what << ": " << why;
    EXPECT_EQ(why.empty(), c.read_only) << c.what << ": " << why;
    EXPECT_EQ(tr_.sqlcode, 42) << c.what << ": the outcome properties are left alone";
  }
  tr_.commit();
  EXPECT_EQ(count(tr_), 1) << "nothing ran";
  Row row;
  tr_.select_into("SELECT name FROM qt_item WHERE id = ?", {Value::long_(1)}, row);
  EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(row.at(0), Value::string("one"));
}

TEST_P(DriverSuite, ASavepointUndoesTheStepAndKeepsTheCallersWork) {
  insert(tr_, 1, "caller");  // the caller's work, not committed yet
  {
    Savepoint step(tr_, "sp_step");
    ASSERT_TRUE(step.ok()) << tr_.sqlerrtext;
    insert(tr_, 2, "step");
    // The step is refused by the database: on PostgreSQL the unit of work can then do nothing
    // until it is rolled back, to the savepoint here.
    tr_.execute("INSERT INTO qt_item (id, name) VALUES (?, ?)", {Value::long_(3), Value::string("caller")});
    EXPECT_EQ(tr_.sqlcode, -1);
  }
  EXPECT_EQ(tr_.sqlcode, -1) << "the step's failure is still what the caller sees";
  EXPECT_FALSE(tr_.sqlerrtext.empty());
  EXPECT_EQ(count(tr_), 1) << "the step's row is undone, the caller's kept";
  {
    // Nested steps: the inner one is undone, the outer one kept.
    Savepoint outer(tr_, "sp_outer");
    ASSERT_TRUE(outer.ok()) << tr_.sqlerrtext;
    insert(tr_, 4, "outer");
    {
      Savepoint inner(tr_, "sp_inner");
      ASSERT_TRUE(inner.ok()) << tr_.sqlerrtext;
      insert(tr_, 5, "inner");
      EXPECT_EQ(count(tr_), 3);
    }
    EXPECT_EQ(count(tr_), 2);
    outer.release();
    EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  }
  tr_.commit();
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Transaction other;
  connect(other);
  Row row;
  other.select_into("SELECT COUNT(*) FROM qt_item WHERE id IN (1, 4)", {}, row);
  EXPECT_EQ(row.at(0).to_int64(), 2) << "the caller's and the kept step's rows are committed";
  EXPECT_EQ(count(other), 2);

  {
    // An explicit rollback of the step, then a savepoint that outlives its unit of work.
    Savepoint step(tr_, "sp_again");
    insert(tr_, 6, "undone");
    step.rollback();
    EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    EXPECT_FALSE(step.ok());
    Savepoint late(tr_, "sp_late");
    insert(tr_, 7, "committed");
    tr_.commit();
    insert(tr_, 8, "next unit");
    late.release();
    EXPECT_EQ(tr_.sqlcode, -1) << "the savepoint ended with the commit";
  }
  EXPECT_EQ(count(tr_), 4) << "leaving the scope touched nothing of the next unit";
  tr_.rollback();
  EXPECT_EQ(count(tr_), 3);

  struct Case {
    const char* name;
    bool autocommit;
    const char* what;
  };
  const Case refused[] = {
      {"sp; DELETE FROM qt_item", false, "a name that is not an identifier"},
      {"", false, "an empty name"},
      {"sp_ok", true, "AutoCommit on"},
  };
  for (const auto& c : refused) {
    tr_.autocommit = c.autocommit;
    tr_.savepoint(c.name);
    EXPECT_EQ(tr_.sqlcode, -1) << c.what;
    EXPECT_FALSE(tr_.sqlerrtext.empty()) << c.what;
    tr_.autocommit = false;
  }
  EXPECT_EQ(count(tr_), 3);
}

TEST_P(DriverSuite, SumsOfMoneyAreExact) {
  // 10,000 amounts of 0.10: a binary floating-point sum gives 1000.00000000016.
  const int n = 10000;
  double binary = 0;
  for (int i = 1; i <= n; ++i) {
    binary += 0.10;
    tr_.execute("INSERT INTO qt_item (id, name, amount) VALUES (?, ?, ?)",
                {Value::long_(i), Value::string("n" + std::to_string(i)), Value::decimal(dec("0.10"))});
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  }
  tr_.commit();
  ASSERT_NE(Value::double_(binary).to_decimal(), dec("1000")) << "the case must defeat doubles";
  Row row;
  tr_.select_into("SELECT SUM(amount), COUNT(*) FROM qt_item", {}, row);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(row.at(1).to_int64(), n);
  if (GetParam() == Backend::SqliteOdbc) {
    // SQLite's ODBC driver opens a connection of its own, without our exact sum: its SUM is
    // SQLite's binary one (this backend is for tests, never the system's database).
    EXPECT_NE(row.at(0).to_decimal(), dec("1000.00"));
    return;
  }
  EXPECT_EQ(row.at(0).to_decimal(), dec("1000.00"));
  tr_.select_into("SELECT SUM(amount) FROM qt_item WHERE id <= 3", {}, row);
  EXPECT_EQ(row.at(0).to_decimal(), dec("0.30"));
}

INSTANTIATE_TEST_SUITE_P(Databases, DriverSuite,
                         ::testing::Values(Backend::SqliteNative, Backend::SqliteOdbc,
                                           Backend::PostgresOdbc),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return std::string(testing::backend_name(info.param));
                         });

}  // namespace
}  // namespace platform::db
