// SyntaxFromSQL against SQLite through its own API and through unixODBC: the generated source
// reads back with the engine's parser to the columns, types, database names, update table and
// keys the statement and the catalog give, and a statement the database refuses gives "" with
// the database's text.
#include "platform/dw/syntax_from_sql.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/model.h"

namespace platform::dw {
namespace {

using db::testing::Backend;

class SyntaxFromSql : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    std::string pg_connect;
    ASSERT_NO_FATAL_FAILURE(db::testing::start_server(GetParam(), pg_connect));
    db::testing::connect(tr_, GetParam(), (folder_.path() / "s.db").string(), pg_connect);
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    const auto d = db::testing::dialect_of(GetParam());
    for (const char* t : {"emp", "dept", "line", "loose"}) tr_.execute(std::string("DROP TABLE IF EXISTS ") + t);
    for (const std::string& sql : {
             "CREATE TABLE emp (emp_id INTEGER NOT NULL PRIMARY KEY, emp_name VARCHAR(40) NOT NULL, "
             "salary DECIMAL(12,2), rate DOUBLE PRECISION, ratio REAL, born DATE, hired " + d.timestamp + ", starts TIME, "
             "note TEXT, photo " + d.blob + ", big BIGINT, small SMALLINT, dept_id INTEGER)",
             std::string("CREATE TABLE dept (dept_id INTEGER NOT NULL PRIMARY KEY, dept_name VARCHAR(30))"),
             std::string("CREATE TABLE line (order_id INTEGER NOT NULL, line_no INTEGER NOT NULL, qty INTEGER, "
                         "PRIMARY KEY (order_id, line_no))"),
             std::string("CREATE TABLE loose (a INTEGER, b VARCHAR(5))")}) {
      tr_.execute(sql);
      ASSERT_EQ(tr_.sqlcode, 0) << sql << ": " << tr_.sqlerrtext;
    }
    tr_.commit();
  }

  // The source for the SELECT, read back into a model (the test fails when it does not read).
  Model generate(const std::string& select, const std::string& presentation = "") {
    std::string error = "stale";
    const std::string source = syntax_from_sql(tr_, select, presentation, error);
    EXPECT_EQ(error, "") << select;
    EXPECT_FALSE(source.empty()) << select;
    ModelResult r = parse_model(source);
    EXPECT_TRUE(r) << r.error << "\n" << source;
    if (!r) return Model{};
    // Printing the model and reading it again gives the same model.
    ModelResult again = parse_model(r.model->print());
    EXPECT_TRUE(again && *again.model == *r.model);
    return std::move(*r.model);
  }

  db::testing::TempFolder folder_;
  db::Transaction tr_;
};

TEST_P(SyntaxFromSql, EveryTypeOfOneTableWithItsKeyAndDbNames) {
  const Model m = generate(
      "SELECT emp_id, emp_name, salary, rate, ratio, born, hired, starts, note, photo, big, small FROM emp");
  // REAL is a 4-byte float in PostgreSQL, a double in SQLite.
  const char* real = GetParam() == Backend::PostgresOdbc ? "real" : "number";
  struct Case {
    const char* name;
    const char* type;
    bool key;
    bool update;
  };
  const Case cases[] = {
      {"emp_id", "long", true, true},           {"emp_name", "char(40)", false, true},
      {"salary", "decimal(2)", false, true},    {"rate", "number", false, true},
      {"ratio", real, false, true},
      {"born", "date", false, true},            {"hired", "datetime", false, true},
      {"starts", "time", false, true},          {"note", nullptr, false, true},
      {"photo", "blob", false, false},          {"big", "longlong", false, true},
      {"small", "long", false, true},
  };
  ASSERT_EQ(m.column_count(), std::size(cases));
  for (const Case& c : cases) {
    const Column* col = m.column(c.name);
    ASSERT_NE(col, nullptr) << c.name;
    if (c.type) {
      EXPECT_EQ(col->type.text, c.type) << c.name;
    } else {
      EXPECT_EQ(col->type.kind, ColumnKind::Char) << c.name;
    }
    EXPECT_EQ(col->key, c.key) << c.name;
    EXPECT_EQ(col->update, c.update) << c.name;
    EXPECT_EQ(ascii_lower(col->dbname), std::string("emp.") + c.name);
  }
  EXPECT_EQ(m.table.update.value_or(""), "emp");
  EXPECT_EQ(m.table.updatewhere.value_or(-1), 1);
  EXPECT_EQ(m.table.select(),
            "SELECT emp_id, emp_name, salary, rate, ratio, born, hired, starts, note, photo, big, small FROM emp");
  // A plain tabular object: one header text and one detail column per column.
  EXPECT_EQ(m.datawindow.get("processing"), "0");
  for (const Column& c : m.table.columns) {
    const Control* t = m.control(c.name + "_t");
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->band(), "header");
    const Control* col = m.column_control(c.number);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->band(), "detail");
    EXPECT_TRUE(iequals(col->name, c.name));
    // Tabular: the header text stands above its column, the columns left to right.
    EXPECT_EQ(t->get("x"), col->get("x")) << c.name;
    if (c.number > 1) {
      EXPECT_GT(std::stoi(col->get("x")), std::stoi(m.column_control(c.number - 1)->get("x"))) << c.name;
    }
  }
  EXPECT_EQ(m.control("emp_name_t")->get("text"), "Emp Name");
}

TEST_P(SyntaxFromSql, JoinsAliasesStarAndExpressions) {
  {
    // A join: the first table is the update table; the second table's columns are not updated.
    const Model m = generate(
        "SELECT e.emp_id, e.emp_name AS who, d.dept_id, d.dept_name FROM emp e "
        "JOIN dept d ON d.dept_id = e.dept_id WHERE e.salary > 0");
    EXPECT_EQ(m.table.update.value_or(""), "emp");
    EXPECT_TRUE(m.column("emp_id")->key);
    EXPECT_TRUE(m.column("who")->update);
    EXPECT_EQ(ascii_lower(m.column("who")->dbname), "emp.emp_name");
    EXPECT_FALSE(m.column("dept_id")->update);
    EXPECT_FALSE(m.column("dept_id")->key);
    EXPECT_EQ(ascii_lower(m.column("dept_name")->dbname), "dept.dept_name");
  }
  {
    // The first table's key is not selected: no update table at all.
    const Model m = generate("SELECT d.dept_name, e.emp_name FROM dept d, emp e WHERE d.dept_id = e.dept_id");
    EXPECT_FALSE(m.table.update.has_value());
    for (const Column& c : m.table.columns) EXPECT_FALSE(c.update || c.key) << c.name;
  }
  {
    // Expressions: named by their alias or compute_NNNN, without a database name.
    const Model m = generate("SELECT emp_id, salary * 2 AS twice, upper(emp_name), 1 + 1 FROM emp");
    ASSERT_EQ(m.column_count(), 4u);
    EXPECT_EQ(m.column(2)->name, "twice");
    EXPECT_EQ(m.column(2)->dbname, "");
    EXPECT_FALSE(m.column(2)->update);
    // The driver's name of an expression when it is a name (PostgreSQL's "upper"), else
    // compute_NNNN as the painter numbers them.
    if (GetParam() == Backend::PostgresOdbc) {
      EXPECT_EQ(m.column(3)->name, "upper");
      EXPECT_EQ(m.column(4)->name, "compute_0001");
    } else {
      EXPECT_EQ(m.column(3)->name, "compute_0001");
      EXPECT_EQ(m.column(4)->name, "compute_0002");
    }
    EXPECT_EQ(m.column(3)->dbname, "");
    EXPECT_EQ(m.table.update.value_or(""), "emp");
  }
  {
    // "*" of one table, a composite key, the same column name from two tables.
    const Model m = generate("SELECT * FROM line");
    EXPECT_EQ(m.column_count(), 3u);
    EXPECT_TRUE(m.column("order_id")->key && m.column("line_no")->key);
    EXPECT_FALSE(m.column("qty")->key);
    EXPECT_EQ(m.table.update.value_or(""), "line");
    const Model j = generate("SELECT e.emp_id, e.dept_id, d.dept_id FROM emp e JOIN dept d ON d.dept_id = e.dept_id");
    ASSERT_EQ(j.column_count(), 3u);
    EXPECT_NE(ascii_lower(j.column(2)->name), ascii_lower(j.column(3)->name));
  }
  {
    // Quotes, tildes and line breaks of the statement survive the source's quoting.
    const std::string select = "SELECT dept_id, 'x\"~y' AS lit FROM dept\r\nWHERE dept_name <> 'a''b'";
    const Model m = generate(select);
    EXPECT_EQ(m.table.select(), select);
    EXPECT_EQ(m.table.update.value_or(""), "dept");
    EXPECT_EQ(m.column("lit")->dbname, "");
  }
  {
    // Half of a composite key, a table without a key, a UNION: read-only objects.
    EXPECT_FALSE(generate("SELECT order_id, qty FROM line").table.update.has_value());
    EXPECT_FALSE(generate("SELECT a, b FROM loose").table.update.has_value());
    EXPECT_FALSE(generate("SELECT emp_id FROM emp UNION SELECT dept_id FROM dept").table.update.has_value());
  }
}

TEST_P(SyntaxFromSql, PresentationStringAndFailures) {
  const Model grid = generate("SELECT dept_id, dept_name FROM dept",
                              "style(type=grid) datawindow(color=255) column(font.face=\"Courier\") "
                              "text(color=\"0\")");
  EXPECT_EQ(grid.datawindow.get("processing"), "1");
  EXPECT_EQ(grid.datawindow.get("color"), "255");
  EXPECT_EQ(grid.column_control(1)->get("font.face"), "Courier");
  EXPECT_EQ(grid.control("dept_name_t")->get("color"), "0");
  const Model form = generate("SELECT dept_id, dept_name FROM dept", "style(type=form)");
  EXPECT_EQ(form.control("dept_name_t")->band(), "detail");

  struct Case {
    const char* select;
    const char* presentation;
    const char* error_has;
    const char* what;
  };
  const Case cases[] = {
      {"SELECT nope FROM missing_table", "", "missing_table", "a table that does not exist"},
      {"SELEC emp_id FROM emp", "", "", "a statement that does not read"},
      {"DELETE FROM emp", "", "no result columns", "a statement that is no query"},
      {"   ", "", "no SELECT", "an empty statement"},
      {"SELECT emp_id FROM emp", "style(type=crosstab)", "crosstab", "an unsupported style"},
      {"SELECT emp_id FROM emp", "style(type=grid", "presentation", "a presentation that does not read"},
      {"SELECT emp_id FROM emp", "bogus(a=1)", "bogus", "an unknown presentation section"},
  };
  tr_.execute("INSERT INTO emp (emp_id, emp_name) VALUES (1, 'kept')");
  tr_.commit();
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(syntax_from_sql(tr_, c.select, c.presentation, error), "") << c.what;
    tr_.rollback();  // PostgreSQL refuses every statement after a failed one until then
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << c.what << ": " << error;
  }
  // The emp row is still there: the statements were described, never run.
  db::Row row;
  tr_.select_into("SELECT COUNT(*) FROM emp", {}, row);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(row[0].to_int64(), 1);
}

TEST_P(SyntaxFromSql, CreatedObjectRetrievesLikeTheStatement) {
  tr_.execute("INSERT INTO dept (dept_id, dept_name) VALUES (1, 'Lab'), (2, 'O''Brien')");
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  std::string error;
  const std::string source = syntax_from_sql(tr_, "SELECT dept_id, dept_name FROM dept ORDER BY dept_id", "", error);
  DataStore ds;
  ASSERT_EQ(ds.create(source, error), 1) << error;
  EXPECT_EQ(ds.describe("dept_name.dbname"), "dept.dept_name");
  EXPECT_EQ(ds.describe("datawindow.table.updatetable"), "dept");
  // The generated object retrieves and updates through the same connection.
  ASSERT_EQ(ds.set_trans_object(&tr_), 1);
  ASSERT_EQ(ds.retrieve(), 2) << ds.last_error();
  EXPECT_EQ(ds.get_item_string(2, "dept_name"), "O'Brien");
  EXPECT_EQ(ds.get_item_number(1, "dept_id"), rt::Decimal(1));
  ASSERT_EQ(ds.set_item(1, "dept_name", rt::Value::string("Lab 2")), 1);
  ASSERT_EQ(ds.update(), 1) << ds.last_error();
  tr_.commit();
  db::Row row;
  tr_.select_into("SELECT dept_name FROM dept WHERE dept_id = 1", {}, row);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(row[0].to_string(), "Lab 2");
}

// An expression column whose type the product does not declare still retrieves: its values are
// converted to the generated column's type, as the product's driver converts to a bound column.
TEST_P(SyntaxFromSql, ExpressionColumnsOfUndeclaredTypeRetrieve) {
  tr_.execute("INSERT INTO dept (dept_id, dept_name) VALUES (1, 'Lab'), (2, 'Rx')");
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  std::string error;
  const std::string source = syntax_from_sql(
      tr_, "SELECT count(*) AS n, 40 + 2 AS answer, max(dept_name) AS last_name FROM dept", "", error);
  DataStore ds;
  ASSERT_EQ(ds.create(source, error), 1) << error;
  ASSERT_EQ(ds.set_trans_object(&tr_), 1);
  ASSERT_EQ(ds.retrieve(), 1) << ds.last_error();
  EXPECT_EQ(ds.get_item_formatted_string(1, "n"), "2");
  EXPECT_EQ(ds.get_item_formatted_string(1, "answer"), "42");
  EXPECT_EQ(ds.get_item_formatted_string(1, "last_name"), "Rx");
}

INSTANTIATE_TEST_SUITE_P(Databases, SyntaxFromSql,
                         ::testing::Values(Backend::SqliteNative, Backend::SqliteOdbc, Backend::PostgresOdbc),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return std::string(db::testing::backend_name(info.param));
                         });

TEST(SyntaxFromSqlOffline, NoConnectionGivesAnError) {
  db::Transaction tr;
  std::string error;
  EXPECT_EQ(syntax_from_sql(tr, "SELECT 1", "", error), "");
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(tr.sqlcode, -1);
}

TEST(SelectShape, ReadsTheListAndTheTables) {
  const SelectShape s = read_select_shape(
      "select distinct \"E\".emp_id, e.name as n, count(*) c, x.* , [dbo].[t].col from dbo.emp \"E\" "
      "left outer join (select 1 a) x on 1=1, other o where a = 'from' order by 1");
  ASSERT_TRUE(s.read);
  ASSERT_EQ(s.items.size(), 5u);
  EXPECT_TRUE(s.items[0].column);
  EXPECT_EQ(s.items[0].qualifier, "E");
  EXPECT_TRUE(s.items[1].column);
  EXPECT_EQ(s.items[1].name, "name");
  EXPECT_FALSE(s.items[2].column);
  EXPECT_TRUE(s.items[3].star);
  EXPECT_EQ(s.items[3].qualifier, "x");
  EXPECT_EQ(s.items[4].qualifier, "t");
  ASSERT_EQ(s.tables.size(), 2u);
  EXPECT_EQ(s.tables[0].name, "dbo.emp");
  EXPECT_EQ(s.tables[0].alias, "E");
  EXPECT_EQ(s.tables[1].name, "other");
  EXPECT_TRUE(s.first_is_table);
  EXPECT_FALSE(s.compound);
  EXPECT_FALSE(read_select_shape("update t set a = 1").read);
  EXPECT_FALSE(read_select_shape("select (select 1 from a) from (select 2) q").first_is_table);
}

TEST(SelectShape, AnyPrefixOrDamagedTextReadsWithoutFault) {
  // Page code hands its own SELECT texts to the generator: every prefix and every damaged copy
  // of these must read (or be refused) without a fault under the sanitizers.
  const std::string texts[] = {
      "SELECT TOP (5) a.x, \"b\".[y z], `c`.*, (SELECT max(q) FROM t WHERE r = 'it''s') AS m "
      "FROM s.a a LEFT OUTER JOIN b ON a.id = b.id, (SELECT 1 k) d CROSS APPLY f(a.x) "
      "WHERE a.x -- comment\n > 1 /* block */ GROUP BY a.x UNION ALL SELECT 1, 2, 3, 4 FROM z",
      "select*from t where(((",
  };
  std::mt19937 rng(12345);
  for (const std::string& text : texts) {
    for (std::size_t n = 0; n <= text.size(); ++n) (void)read_select_shape(text.substr(0, n));
    for (int round = 0; round < 2000; ++round) {
      std::string damaged = text;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = rng() % damaged.size();
        const char pick[] = "()'\"[]`.,* -/\n\0a";
        damaged[at] = pick[rng() % (sizeof pick - 1)];
      }
      (void)read_select_shape(damaged);
    }
  }
}

}  // namespace
}  // namespace platform::dw
