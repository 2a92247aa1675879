// Tests of the DataStore core: rows and buffers, item access and its errors, formats and edit
// masks, code tables, Find / Filter / Sort, moves and copies between DataStores, computed fields
// and property expressions.
#include "platform/dw/datastore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

using rt::Value;

constexpr const char* employee_source = R"src(release 10;
datawindow(units=0 processing=0)
table(column=(type=long updatewhereclause=yes key=yes name=emp_id dbname="emp.emp_id")
 column=(type=char(10) updatewhereclause=yes name=name dbname="emp.name")
 column=(type=decimal(2) updatewhereclause=yes name=salary dbname="emp.salary" initial="0")
 column=(type=date updatewhereclause=yes name=hired dbname="emp.hired")
 column=(type=char(1) updatewhereclause=yes name=sex dbname="emp.sex" values="Masculino~tM/Feminino~tF/")
 retrieve="SELECT emp_id, name, salary, hired, sex FROM emp" update="emp" updatewhere=1 updatekeyinplace=no)
column(band=detail id=1 name=emp_id format="#,##0")
column(band=detail id=3 name=salary format="#,##0.00" editmask.mask="###,##0.00")
column(band=detail id=4 name=hired format="dd/mm/yyyy" editmask.mask="dd/mm/yyyy")
column(band=detail id=5 name=sex)
compute(band=detail name=c_double expression="salary * 2")
compute(band=detail name=c_share expression="salary * 100 / sum(salary for all)")
)src";

Value dec(const char* s) { return Value::decimal(*rt::Decimal::parse(s)); }

class FixedClock : public rt::Clock {
 public:
  rt::DateTime now() const override { return {{2024, 3, 5}, {9, 0, 0, 0}}; }
};

// Four retrieved employees.
class DwDataStore : public ::testing::Test {
 protected:
  DwDataStore() : ds(model_of(employee_source)) {
    ds.set_clock(&clock);
    add(1, "Carla", "3000", {2019, 5, 1}, "F");
    add(2, "ana", "1500.5", {2021, 1, 10}, "F");
    add(3, "Bruno", "1500.5", {2020, 7, 20}, "M");
    add(4, nullptr, nullptr, {2022, 2, 2}, "M");
  }
  void add(long id, const char* name, const char* salary, rt::Date hired, const char* sex) {
    ASSERT_GT(ds.append_retrieved_row(
                  {Value::long_(id), name ? Value::string(name) : Value::null(rt::Kind::String),
                   salary ? dec(salary) : Value::null(rt::Kind::Decimal), Value::date(hired),
                   Value::string(sex)}),
              0)
        << ds.last_error();
  }
  // The emp_id of each row of a buffer, e.g. "3 1 2".
  std::string ids(Buffer b = Buffer::Primary) const {
    std::string out;
    for (long r = 1; r <= ds.row_count(b); ++r) {
      if (!out.empty()) out += ' ';
      out += ds.get_item(r, "emp_id", b).to_string();
    }
    return out;
  }
  FixedClock clock;
  DataStore ds;
};

TEST_F(DwDataStore, InsertRowPlacesTheRowAndGivesInitialValues) {
  EXPECT_EQ(ds.insert_row(2), 2);
  EXPECT_EQ(ds.row_count(), 5);
  EXPECT_EQ(ds.get_item(2, "salary").to_string(), "0") << "initial value";
  EXPECT_TRUE(ds.get_item(2, "name").is_null()) << "no initial value: null";
  EXPECT_EQ(ds.get_item(3, "emp_id").to_string(), "2") << "the old row 2 moved down";
  EXPECT_EQ(ds.insert_row(0), 6) << "0 appends";
  EXPECT_EQ(ds.insert_row(99), 7) << "past the end appends";
  EXPECT_EQ(ds.insert_row(-1), -1);
  EXPECT_EQ(ds.get_item_status(2, 0, Buffer::Primary), ItemStatus::New)
      << "initial values do not make the row modified";
}

TEST_F(DwDataStore, DeleteRowUsesTheDeleteBufferOnlyWhenUpdatable) {
  ASSERT_EQ(ds.set_row(2), 1);
  EXPECT_EQ(ds.delete_row(0), 1) << "0 is the current row";
  EXPECT_EQ(ids(), "1 3 4");
  EXPECT_EQ(ds.deleted_count(), 1);
  EXPECT_EQ(ids(Buffer::Delete), "2");
  EXPECT_EQ(ds.delete_row(9), -1);

  Model m = model_of(employee_source);
  m.table.update.reset();
  DataStore readonly(std::move(m));
  readonly.insert_row(0);
  EXPECT_EQ(readonly.delete_row(1), 1);
  EXPECT_EQ(readonly.deleted_count(), 0) << "no update table: the row is discarded";
}

TEST_F(DwDataStore, CurrentRowFollowsInsertsAndDeletes) {
  EXPECT_EQ(ds.get_row(), 1) << "retrieved rows make row 1 current";
  ds.set_row(3);
  ds.insert_row(1);
  EXPECT_EQ(ds.get_row(), 4) << "the current row moves with its row";
  ds.delete_row(1);
  EXPECT_EQ(ds.get_row(), 3);
  EXPECT_EQ(ds.set_row(0), -1);
  EXPECT_EQ(ds.set_row(5), -1);
  ds.reset();
  EXPECT_EQ(ds.get_row(), 0);
  EXPECT_EQ(ds.row_count(), 0);
}

TEST_F(DwDataStore, ItemAccessByNameAndNumberWithNullsAndOriginals) {
  EXPECT_EQ(ds.get_item_string(1, "NAME"), "Carla") << "names in any case";
  EXPECT_EQ(ds.get_item_string(1, 2), "Carla") << "by number";
  EXPECT_EQ(ds.get_item_string(4, "name"), std::nullopt) << "null";
  EXPECT_EQ(ds.set_item(1, "salary", dec("3100.25")), 1);
  EXPECT_EQ(ds.get_item_number(1, "salary")->to_string(), "3100.25");
  EXPECT_EQ(ds.get_item_number(1, "salary", Buffer::Primary, true)->to_string(), "3000")
      << "the original value is the retrieved one";
  EXPECT_EQ(ds.set_item(1, "salary", Value::null(rt::Kind::Any)), 1) << "null fits any column";
  EXPECT_EQ(ds.get_item_number(1, "salary"), std::nullopt);
  ds.reset_update();
  EXPECT_EQ(ds.get_item_number(1, "salary", Buffer::Primary, true), std::nullopt)
      << "after ResetUpdate the current value is the original";
  EXPECT_EQ(ds.get_item_datetime(1, "hired"), (rt::DateTime{{2019, 5, 1}, {}}))
      << "a date column reads as a date-time at midnight";
  EXPECT_EQ(ds.set_item(2, "emp_id", dec("20")), 1) << "numbers convert between numeric kinds";
  EXPECT_EQ(ds.get_item(2, "emp_id").kind(), rt::Kind::Long);
  EXPECT_EQ(ds.set_item(2, "hired", Value::datetime({{2024, 1, 2}, {10, 0, 0, 0}})), -1)
      << "a date-time does not go into a date column";
}

// Retrieved values of another kind than the column (products without declared types) are
// converted as a driver converts to a bound column; a text that is no number or date is refused.
TEST_F(DwDataStore, RetrievedValuesAreConvertedToTheColumnsKind) {
  const long before = ds.row_count();
  ASSERT_EQ(ds.append_retrieved_row({Value::string(" 12 "), Value::long_(5), Value::string("10.50"),
                                     Value::string("2024-01-02"), Value::string("F")}),
            before + 1)
      << ds.last_error();
  const long r = before + 1;
  EXPECT_EQ(ds.get_item_number(r, "emp_id"), rt::Decimal(12));
  EXPECT_EQ(ds.get_item_string(r, "name"), "5");
  EXPECT_EQ(ds.get_item_unformatted_string(r, "hired"), "2024-01-02");
  struct Case {
    std::vector<Value> row;
    const char* what;
  };
  const Case refused[] = {
      {{Value::string("abc"), Value::string("x"), dec("1"), Value::null(rt::Kind::Date), Value::string("M")},
       "a text that is no number"},
      {{Value::long_(1), Value::string("x"), dec("1"), Value::string("2024-02-30"), Value::string("M")},
       "a text that is no date"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(ds.append_retrieved_row(c.row), -1) << c.what;
    EXPECT_NE(ds.last_error().find("does not fit column"), std::string::npos) << c.what << ": " << ds.last_error();
  }
  EXPECT_EQ(ds.row_count(), before + 1);
}

TEST_F(DwDataStore, ItemAccessErrors) {
  struct Case {
    long row;
    ColumnRef column;
    Value value;
    const char* fragment;  // expected in last_error()
    const char* what;
  };
  const Case cases[] = {
      {1, "emp_id", Value::string("12"), "does not fit column 'emp_id'", "text into a number"},
      {1, "name", Value::long_(5), "does not fit column 'name'", "number into a text"},
      {1, "hired", Value::string("2024-01-01"), "does not fit column 'hired'", "text into a date"},
      {9, "name", Value::string("x"), "invalid row/column", "row that does not exist"},
      {1, "nosuch", Value::string("x"), "invalid row/column", "column that does not exist"},
      {1, 0, Value::string("x"), "invalid row/column", "column 0"},
      {1, 6, Value::string("x"), "invalid row/column", "column number past the end"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ds.set_item(c.row, c.column, c.value), -1) << c.what;
    EXPECT_NE(ds.last_error().find(c.fragment), std::string::npos)
        << c.what << ": " << ds.last_error();
  }
  EXPECT_EQ(ds.get_item_string(1, "name"), "Carla") << "nothing changed";
  EXPECT_EQ(ds.modified_count(), 0);
  EXPECT_THROW(ds.get_item(5, "name"), rt::RuntimeError) << "the engine's invalid row error";
  EXPECT_THROW(ds.get_item(1, "nosuch"), rt::RuntimeError);
  EXPECT_THROW(ds.get_item_number(1, "name"), rt::RuntimeError) << "a text column is no number";
  EXPECT_THROW(ds.get_item_string(1, "salary"), rt::RuntimeError);
  EXPECT_THROW(ds.get_item_time(1, "hired"), rt::RuntimeError);
  EXPECT_THROW(ds.get_item(1, "name", Buffer::Delete), rt::RuntimeError) << "empty buffer";
}

TEST_F(DwDataStore, TextsLongerThanTheColumnAreKeptWhole) {
  EXPECT_EQ(ds.set_item(1, "name", Value::string("Maximiliano Souza")), 1);
  EXPECT_EQ(ds.get_item_string(1, "name"), "Maximiliano Souza");
}

TEST_F(DwDataStore, DisplayFormatsAndCodeTables) {
  ds.set_item(1, "salary", dec("1234567.5"));
  struct Case {
    long row;
    const char* column;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {1, "salary", "1,234,567.50", "number format"},
      {1, "hired", "01/05/2019", "date format"},
      {1, "sex", "Feminino", "code table display value"},
      {3, "sex", "Masculino", "code table"},
      {4, "salary", "", "null gives an empty text"},
      {1, "name", "Carla", "no format"},
      {1, "emp_id", "1", "grouping format of a small number"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ds.get_item_formatted_string(c.row, c.column), c.expected) << c.what;
  EXPECT_EQ(ds.get_item_unformatted_string(1, "salary"), "1234567.5");
  EXPECT_EQ(ds.get_item_unformatted_string(1, "sex"), "F");
  EXPECT_EQ(ds.get_item_unformatted_string(4, "name"), "");

  Regional comma;
  comma.decimal = ',';
  comma.thousands = '.';
  ds.set_regional(comma);
  EXPECT_EQ(ds.get_item_formatted_string(1, "salary"), "1.234.567,50")
      << "the regional separators";
}

// LookUpDisplay(column) gives the code table's display value of the row's value, the plain
// value where the column has no code table, and null outside the rows.
TEST_F(DwDataStore, LookUpDisplayGivesTheCodeTablesDisplayValue) {
  ds.set_row(2);
  ASSERT_EQ(ds.set_column("sex"), 1);
  ASSERT_EQ(ds.set_text("F"), 1);
  EXPECT_EQ(ds.evaluate("lookupdisplay(sex)", 2)->to_string(), "Feminino");
  EXPECT_EQ(ds.evaluate("lookupdisplay(name)", 2)->to_string(), ds.get_item_unformatted_string(2, "name"));
  EXPECT_TRUE(ds.evaluate("isnull(lookupdisplay(sex[5000]))", 2)->as_boolean());
  EXPECT_FALSE(ds.evaluate("lookupdisplay('x')", 2)) << "the argument must be a column";
}

TEST_F(DwDataStore, SetTextAndGetTextThroughEditMasksAndCodeTables) {
  struct Case {
    const char* column;
    const char* text;
    int result;
    const char* stored;  // unformatted text after the call
    const char* what;
  };
  const Case cases[] = {
      {"hired", "05/03/2024", 1, "2024-03-05", "date through its mask"},
      {"hired", "31/02/2024", -1, "2024-03-05", "invalid date refused, value kept"},
      {"hired", "", 1, "", "an emptied edit is null"},
      {"salary", "1,234.56", 1, "1234.56", "number through its mask"},
      {"salary", "12x", -1, "1234.56", "not a number"},
      {"sex", "Masculino", 1, "M", "display value to data value"},
      {"sex", "F", 1, "F", "data value as such"},
      {"name", "Zé", 1, "Zé", "text without mask"},
      {"emp_id", "77", 1, "77", "number without mask"},
  };
  ds.set_row(2);
  for (const Case& c : cases) {
    ASSERT_EQ(ds.set_column(c.column), 1) << c.column;
    EXPECT_EQ(ds.set_text(c.text), c.result) << c.what << " " << ds.last_error();
    EXPECT_EQ(ds.get_item_unformatted_string(2, c.column), c.stored) << c.what;
  }
  ds.set_column("hired");
  ds.set_text("07/08/2023");
  EXPECT_EQ(ds.get_text(), "07/08/2023") << "the edit text uses the edit mask";
  ds.set_column("sex");
  EXPECT_EQ(ds.get_text(), "Feminino");
  EXPECT_EQ(ds.set_column("nosuch"), -1);
}

TEST_F(DwDataStore, Find) {
  struct Case {
    const char* expression;
    long start, end;
    long expected;
    const char* what;
  };
  const Case cases[] = {
      {"salary = 1500.5", 1, 4, 2, "first match"},
      {"salary = 1500.5", 3, 4, 3, "from a later row"},
      {"salary = 1500.5", 4, 1, 3, "backwards when start > end"},
      {"salary > 5000", 1, 4, 0, "no match"},
      {"isnull(name)", 1, 99, 4, "end past the last row"},
      {"name = 'Bruno' and sex = 'M'", 1, 4, 3, "and"},
      {" sex in ( 'X', 'M' ) ", 1, 4, 3, "in, with blanks"},
      {"upper(name) = 'ANA'", 1, 4, 2, "function"},
      {"emp_id = 4", 5, 4, 4, "start past the end searching backwards"},
      {"emp_id = 4", 5, 99, 0, "start past the end"},
      {"getrow() = 2", 1, 4, 2, "getrow"},
      {"salary >", 1, 4, -1, "bad expression"},
      {"name = 1", 1, 4, -1, "types that do not fit"},
      {"c_double = 'x'", 1, 4, -1, "types that do not fit at run time"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ds.find(c.expression, c.start, c.end), c.expected) << c.what << ": " << c.expression;
  ds.find("nosuch = 1", 1, 4);
  EXPECT_NE(ds.last_error().find("Unknown column 'nosuch'"), std::string::npos);
}

// A column compared with a constant is read in place; every operator, either order, each kind
// the shortcut knows (long, text, decimal) and one it leaves to the general comparison (date),
// nulls on either side. The answer is the rows that match, in order.
TEST_F(DwDataStore, ColumnAgainstConstantComparisons) {
  struct Case {
    const char* expression;
    const char* rows;
  };
  const Case cases[] = {
      {"emp_id = 2", "2"},          {"2 = emp_id", "2"},
      {"emp_id <> 2", "1 3 4"},     {"emp_id < 3", "1 2"},
      {"3 > emp_id", "1 2"},        {"emp_id >= 3", "3 4"},
      {"3 <= emp_id", "3 4"},       {"emp_id > 2.5", "3 4"},
      {"name = 'ana'", "2"},        {"'ana' = name", "2"},
      {"name < 'C'", "3"},          {"'C' > name", "3"},
      {"name <> 'ana'", "1 3"},     {"name >= 'ana'", "2"},
      {"salary = 1500.5", "2 3"},   {"salary > 1500.5", "1"},
      {"1500.5 >= salary", "2 3"},  {"salary <> 3000", "2 3"},
      {"salary = 1500.50", "2 3"},  {"not (salary > 2000)", "2 3"},
      {"hired > 2020-12-31", "2 4"}, {"salary > 1000 or emp_id = 4", "1 2 3 4"},
  };
  for (const Case& c : cases) {
    std::string found;
    for (long r = 1; r <= ds.row_count(); ++r) {
      const long at = ds.find(c.expression, r, r);
      ASSERT_GE(at, 0) << c.expression << ": " << ds.last_error();
      if (at == 0) continue;
      if (!found.empty()) found += ' ';
      found += std::to_string(at);
    }
    EXPECT_EQ(found, c.rows) << c.expression;
    ASSERT_EQ(ds.set_filter(c.expression), 1) << c.expression;
    ASSERT_EQ(ds.filter(), 1) << c.expression;
    EXPECT_EQ(ids(), c.rows) << "filter " << c.expression;
    ASSERT_EQ(ds.set_filter(""), 1);
    ASSERT_EQ(ds.filter(), 1);
    ASSERT_EQ(ds.set_sort("emp_id A"), 1);
    ASSERT_EQ(ds.sort(), 1);
  }
  EXPECT_EQ(ds.evaluate("isnull(salary > 1)", 4)->to_string(), "true")
      << "a null column compares as null";
  EXPECT_EQ(ds.evaluate("isnull(name = 'x')", 4)->to_string(), "true");
}

TEST_F(DwDataStore, FindVisitsEveryMatchInTurn) {
  std::vector<long> found;
  for (long r = ds.find("sex = 'M'", 1, ds.row_count()); r > 0;
       r = r >= ds.row_count() ? 0 : ds.find("sex = 'M'", r + 1, ds.row_count()))
    found.push_back(r);
  EXPECT_EQ(found, (std::vector<long>{3, 4}));
}

TEST_F(DwDataStore, FilterMovesRowsBetweenBuffers) {
  struct Case {
    const char* filter;
    const char* primary;
    const char* filtered;
    const char* what;
  };
  const Case cases[] = {
      {"salary > 1000", "1 2 3", "4", "a null salary fails the filter"},
      {"sex = 'F'", "1 2", "3 4", "rows of the filter buffer are tested too"},
      {"salary = 1500.5 or isnull(salary)", "2 3 4", "1", "rows come back at the end"},
      {"", "2 3 4 1", "", "no filter: every row back"},
      {"not (emp_id in (2, 3))", "4 1", "2 3", "not in"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ds.set_filter(c.filter), 1) << c.what;
    ASSERT_EQ(ds.filter(), 1) << c.what;
    EXPECT_EQ(ids(), c.primary) << c.what;
    EXPECT_EQ(ids(Buffer::Filter), c.filtered) << c.what;
    EXPECT_EQ(ds.filtered_count() + ds.row_count(), 4) << c.what;
  }
  EXPECT_EQ(ds.model().table.filter, "not (emp_id in (2, 3))")
      << "the filter is the object's DataWindow.Table.Filter";
}

TEST_F(DwDataStore, BadFilterChangesNothing) {
  EXPECT_EQ(ds.set_filter("salary >"), -1);
  EXPECT_FALSE(ds.last_error().empty());
  EXPECT_EQ(ds.filter(), 1) << "the refused filter was not set";
  EXPECT_EQ(ds.row_count(), 4);
  EXPECT_EQ(ds.set_filter("name > 1"), -1) << "column types are checked when the filter is set";
  EXPECT_NE(ds.last_error().find("a string compared with a number"), std::string::npos);
  ASSERT_EQ(ds.set_filter("c_double > 'x'"), 1) << "a computed field's type shows per row";
  EXPECT_EQ(ds.filter(), -1);
  EXPECT_EQ(ids(), "1 2 3 4") << "a filter failing at run time moves no row";
}

TEST_F(DwDataStore, SortIsStableWithSeveralKeys) {
  struct Case {
    const char* sort;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"emp_id D", "4 3 2 1", "descending"},
      {"salary A", "4 3 2 1", "null first, equal salaries keep their order"},
      {"salary D, name A", "4 1 2 3", "a null stays at the top descending; names in dictionary order"},
      {"upper(name) A", "4 2 3 1", "expression key"},
      {"#4 A", "1 3 2 4", "column number"},
      {"sex A, hired D", "2 1 4 3", "two keys"},
      {"salary", "4 2 3 1", "no direction is ascending; stable from the previous order"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ds.set_sort(c.sort), 1) << c.what << " " << ds.last_error();
    ASSERT_EQ(ds.sort(), 1) << c.what;
    EXPECT_EQ(ids(), c.expected) << c.what << ": " << c.sort;
  }
  EXPECT_EQ(ds.set_sort("nosuch A"), -1);
  EXPECT_EQ(ds.set_sort("salary A, (name"), -1);
  EXPECT_EQ(ds.model().table.sort, "salary") << "a refused sort is not kept";
}

TEST_F(DwDataStore, SortKeepsTheRowsWithTheirStatus) {
  ds.set_item(1, "name", Value::string("Zélia"));
  ds.set_sort("emp_id D");
  ds.sort();
  EXPECT_EQ(ds.get_item_status(4, 0, Buffer::Primary), ItemStatus::DataModified);
  EXPECT_EQ(ds.get_item_string(4, "name", Buffer::Primary, true), "Carla");
  EXPECT_EQ(ds.get_next_modified(0, Buffer::Primary), 4);
}

TEST(DwDataStoreSort, ManyRowsMoveWholeIntoTheStableOrder) {
  // Rows move into their places one cycle of the order at a time: with many rows and repeated
  // keys every cycle length occurs; each row must arrive whole (values, originals, statuses).
  DataStore ds(model_of(employee_source));
  struct Plain {
    long id;
    long salary;
  };
  std::vector<Plain> plain;
  std::uint32_t seed = 12345;
  for (long id = 1; id <= 3000; ++id) {
    seed = seed * 1103515245U + 12345U;
    const long salary = static_cast<long>((seed >> 16) % 97);
    plain.push_back({id, salary});
    ASSERT_GT(ds.append_retrieved_row({Value::long_(static_cast<std::int32_t>(id)),
                                       Value::string("n" + std::to_string(id)),
                                       Value::decimal(rt::Decimal(salary)), Value::date({2020, 1, 1}),
                                       Value::string("F")}),
              0);
  }
  for (long r = 7; r <= 3000; r += 7) ASSERT_EQ(ds.set_item(r, "name", Value::string("m")), 1);
  std::stable_sort(plain.begin(), plain.end(),
                   [](const Plain& a, const Plain& b) { return a.salary > b.salary; });
  ASSERT_EQ(ds.set_sort("salary D"), 1);
  ASSERT_EQ(ds.sort(), 1);
  ASSERT_EQ(ds.row_count(), 3000);
  for (long r = 1; r <= 3000; ++r) {
    const Plain& p = plain[static_cast<std::size_t>(r - 1)];
    ASSERT_EQ(ds.get_item(r, "emp_id").as_long(), p.id) << "row " << r;
    EXPECT_EQ(ds.get_item_number(r, "salary"), rt::Decimal(p.salary)) << "row " << r;
    const bool changed = p.id % 7 == 0;
    EXPECT_EQ(ds.get_item_status(r, 0, Buffer::Primary),
              changed ? ItemStatus::DataModified : ItemStatus::NotModified) << "row " << r;
    EXPECT_EQ(ds.get_item_string(r, "name"), changed ? "m" : "n" + std::to_string(p.id));
    EXPECT_EQ(ds.get_item_string(r, "name", Buffer::Primary, true), "n" + std::to_string(p.id));
  }
}

TEST_F(DwDataStore, RowsCopyAndMoveBetweenDataStores) {
  DataStore other(model_of(employee_source));
  other.append_retrieved_row({Value::long_(9), Value::string("X"), dec("1"), Value::date({2000, 1, 1}),
                              Value::string("M")});
  EXPECT_EQ(ds.rows_copy(2, 3, Buffer::Primary, other, 1, Buffer::Primary), 1);
  EXPECT_EQ(other.row_count(), 3);
  EXPECT_EQ(other.get_item(1, "emp_id").to_string(), "2") << "inserted before row 1";
  EXPECT_EQ(other.get_item_status(1, 0, Buffer::Primary), ItemStatus::NewModified);
  EXPECT_EQ(other.get_item_status(1, "name", Buffer::Primary), ItemStatus::DataModified);
  EXPECT_EQ(other.get_item_status(3, 0, Buffer::Primary), ItemStatus::NotModified);
  EXPECT_EQ(ds.row_count(), 4) << "a copy leaves the source";
  EXPECT_EQ(ds.get_item_status(2, 0, Buffer::Primary), ItemStatus::NotModified);

  EXPECT_EQ(ds.rows_move(1, 2, Buffer::Primary, other, 99, Buffer::Primary), 1);
  EXPECT_EQ(ids(), "3 4");
  EXPECT_EQ(other.row_count(), 5);
  EXPECT_EQ(other.get_item_status(4, 0, Buffer::Primary), ItemStatus::NewModified)
      << "rows moved to another DataStore are new there";

  EXPECT_EQ(ds.rows_move(1, 1, Buffer::Primary, ds, 1, Buffer::Delete), 1);
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Delete), ItemStatus::NotModified)
      << "within one DataStore the status stays";
  EXPECT_EQ(ds.deleted_count(), 1);
  EXPECT_EQ(ds.rows_copy(1, 1, Buffer::Delete, ds, 1, Buffer::Primary), 1);
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), ItemStatus::NewModified)
      << "a copy is new even within one DataStore";
}

TEST_F(DwDataStore, RowsMoveAndCopyRefusals) {
  DataStore other(model_of(employee_source));
  Model narrow = model_of(employee_source);
  narrow.table.columns.pop_back();
  DataStore incompatible(std::move(narrow));
  struct Case {
    long start, end;
    DataStore* target;
    const char* what;
  };
  const Case cases[] = {
      {0, 1, &other, "start row 0"},
      {5, 6, &other, "start past the end"},
      {3, 2, &other, "end before start"},
      {1, 2, &incompatible, "other columns"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ds.rows_copy(c.start, c.end, Buffer::Primary, *c.target, 1, Buffer::Primary), -1)
        << c.what;
    EXPECT_EQ(ds.rows_move(c.start, c.end, Buffer::Primary, *c.target, 1, Buffer::Primary), -1)
        << c.what;
  }
  EXPECT_EQ(ds.row_count(), 4) << "nothing moved";
  EXPECT_EQ(other.row_count(), 0);
  EXPECT_EQ(ds.rows_copy(3, 99, Buffer::Primary, other, 1, Buffer::Filter), 1)
      << "an end past the last row stops at the last row";
  EXPECT_EQ(other.filtered_count(), 2);
}

TEST_F(DwDataStore, RowsDiscardLeavesNoTrace) {
  EXPECT_EQ(ds.rows_discard(2, 3, Buffer::Primary), 1);
  EXPECT_EQ(ids(), "1 4");
  EXPECT_EQ(ds.deleted_count(), 0);
  EXPECT_EQ(ds.rows_discard(1, 1, Buffer::Delete), -1) << "no row there";
}

TEST_F(DwDataStore, ModifiedCountAndGetNextModifiedPerBuffer) {
  ds.set_item(2, "name", Value::string("Ana"));
  ds.insert_row(0);
  ds.set_item(5, "emp_id", Value::long_(5));
  ds.set_item(4, "name", Value::string("Davi"));
  ds.set_filter("emp_id <> 4");
  ds.filter();
  EXPECT_EQ(ds.modified_count(), 3) << "primary and filter buffers";
  std::vector<long> rows;
  for (long r = ds.get_next_modified(0, Buffer::Primary); r > 0;
       r = ds.get_next_modified(r, Buffer::Primary))
    rows.push_back(r);
  EXPECT_EQ(rows, (std::vector<long>{2, 4}));
  EXPECT_EQ(ds.get_next_modified(0, Buffer::Filter), 1);
  EXPECT_EQ(ds.get_next_modified(1, Buffer::Filter), 0);
  ds.delete_row(2);
  EXPECT_EQ(ds.get_next_modified(0, Buffer::Delete), 1);
  ds.reset_update();
  EXPECT_EQ(ds.modified_count(), 0);
  EXPECT_EQ(ds.deleted_count(), 0);
}

TEST_F(DwDataStore, ComputedFieldsAndExpressionsPerRow) {
  EXPECT_EQ(ds.computed_value("c_double", 2).to_string(), "3001.0") << ds.last_error();
  EXPECT_EQ(ds.computed_value("C_SHARE", 1).as_decimal().round(2).to_string(), "49.99");
  EXPECT_TRUE(ds.computed_value("c_double", 4).is_null()) << "null salary";
  EXPECT_TRUE(ds.computed_value("nosuch", 1).is_null());
  EXPECT_EQ(ds.find("c_double > 5000", 1, 4), 1) << "computed fields in expressions";
  ds.set_sort("c_double D, emp_id A");
  ds.sort();
  EXPECT_EQ(ids(), "4 1 2 3") << "the null key first, then descending";
  EXPECT_EQ(ds.evaluate("sum(salary for all)", 1)->to_string(), "6001.0");
  EXPECT_EQ(ds.evaluate("today()", 1)->to_string(), "2024-03-05") << "the injected clock";
  EXPECT_FALSE(ds.evaluate("salary +", 1));
}

TEST_F(DwDataStore, ComputedFieldsThatReferToThemselvesFailCleanly) {
  Model m = model_of(employee_source);
  Control loop;
  loop.kind = "compute";
  loop.name = "c_loop";
  loop.set("expression", SyntaxValue::quoted("c_loop + 1"));
  m.controls.push_back(loop);
  DataStore looping(std::move(m));
  looping.insert_row(0);
  EXPECT_TRUE(looping.computed_value("c_loop", 1).is_null());
  EXPECT_NE(looping.last_error().find("refers to itself"), std::string::npos) << looping.last_error();
}

TEST_F(DwDataStore, PropertyExpressionsPerRow) {
  ds.insert_row(0);
  ds.set_describe([](std::string_view p) {
    return std::string(p == "datawindow.querymode" ? "no" : "!");
  });
  struct Case {
    const char* property;
    long row;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"'0\t IF ( IsRowNew (), 0, 1 )'", 1, "1", "protect of a retrieved row"},
      {"'0\t IF ( IsRowNew (), 0, 1 )'", 5, "0", "protect of a new row"},
      {"0\t IF ( IsNull ( name ), 0, 1 )", 4, "0", "protect of a null column"},
      {"0\t IF ( IsNull ( name ), 0, 1 )", 1, "1", "protect of a filled column"},
      {"'0\tIF ( lower ( describe ( \"datawindow.querymode\" ) ) = \"yes\", 0, 1)'", 1, "1",
       "query-mode protect through the describe callback"},
      {"16777215\tif(salary > 2000, 12632256, 16777215)", 1, "12632256", "background colour"},
      {"16777215\tif(salary > 2000, rgb(192, 192, 192), 16777215)", 2, "16777215", "colour else"},
      {"1", 1, "1", "a plain property"},
      {"7\tnosuch + 1", 1, "7", "a bad expression gives the default"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ds.evaluate_property(c.property, c.row), c.expected) << c.what;
}

TEST_F(DwDataStore, ModelChangeKeepsRowsAndNewColumnsStartNull) {
  Column extra;
  extra.name = "note";
  extra.type = ColType::parse("char(20)");
  ds.model().table.columns.push_back(extra);
  ds.model().renumber_columns();
  ds.model_changed();
  EXPECT_TRUE(ds.get_item(1, "note").is_null());
  EXPECT_EQ(ds.get_item_string(1, "name"), "Carla");
  EXPECT_EQ(ds.set_item(1, "note", Value::string("ok")), 1);
  EXPECT_EQ(ds.append_retrieved_row({Value::long_(1)}), -1) << "wrong value count";
}

TEST_F(DwDataStore, DescribeAndModifyReachTheRows) {
  ds.set_item(1, "name", Value::string("Carla M"));
  const std::string data = ds.describe("DataWindow.Data");
  EXPECT_EQ(data.substr(0, data.find("\r\n")), "1\tCarla M\t3000\t2019-05-01\tF");
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 3) << "four rows";
  EXPECT_EQ(ds.describe("Evaluate('salary * 2', 2)"), "3001");
  EXPECT_EQ(ds.evaluate("describe('DataWindow.Table.UpdateTable')", 1)->as_string(), "emp")
      << "expressions describe the object itself by default";

  EXPECT_EQ(ds.modify("salary.Protect='0~tIF(IsRowNew(),0,1)'"), "");
  ds.insert_row(0);
  const std::string protect = ds.describe("salary.Protect");
  EXPECT_EQ(ds.evaluate_property(protect, 1), "1");
  EXPECT_EQ(ds.evaluate_property(protect, 5), "0");
  EXPECT_NE(ds.modify("salary.Protect='0~tnosuch(1)'"), "") << "a bad expression is refused";

  EXPECT_EQ(ds.modify("DataWindow.Table.Filter='salary > 2000'"), "");
  EXPECT_EQ(ds.filter(), 1);
  EXPECT_EQ(ids(), "1");
  EXPECT_NE(ds.modify("DataWindow.Table.Filter='salary >'"), "");
}

TEST_F(DwDataStore, DestroyingAColumnDropsItsValues) {
  ds.set_item(2, "salary", dec("77"));
  ASSERT_EQ(ds.modify("destroy column name"), "") ;
  EXPECT_EQ(ds.model().column_count(), 4u);
  EXPECT_EQ(ds.get_item_number(2, "salary")->to_string(), "77");
  EXPECT_EQ(ds.get_item_status(2, "salary", Buffer::Primary), ItemStatus::DataModified);
  EXPECT_EQ(ds.get_item_string(3, "sex"), "M");
  EXPECT_EQ(ds.get_item(1, 2).to_string(), "3000") << "columns after it moved down";
  EXPECT_THROW(ds.get_item(1, "name"), rt::RuntimeError);
}

TEST_F(DwDataStore, OtherBuffersAreReadAndWrittenLikeThePrimary) {
  ds.set_filter("sex = 'M'");
  ds.filter();
  ds.delete_row(1);
  EXPECT_EQ(ds.evaluate("name + '/' + string(getrow())", 2, Buffer::Filter)->as_string(), "ana/2");
  EXPECT_EQ(ds.evaluate("sum(salary for all)", 1, Buffer::Filter)->to_string(), "4500.5")
      << "aggregates over the rows of that buffer";
  EXPECT_EQ(ds.set_item(1, "name", Value::string("Bruno D"), Buffer::Delete), 1);
  EXPECT_EQ(ds.get_item_string(1, "name", Buffer::Delete, true), "Bruno");
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Delete), ItemStatus::DataModified);
  EXPECT_EQ(ds.get_next_modified(0, Buffer::Delete), 1);
  EXPECT_EQ(ds.row_count(Buffer::Delete), 1);
  EXPECT_FALSE(ds.evaluate("1", 1, static_cast<Buffer>(9))) << "no such buffer";
}

TEST_F(DwDataStore, AggregatesForAGroup) {
  auto grouped = parse_model(std::string(employee_source) +
                             "group(level=1 header.height=0 trailer.height=0 by=(\"sex\" ) )\n");
  ASSERT_TRUE(grouped) << grouped.error;
  DataStore g(*grouped.model);
  for (long r = 1; r <= ds.row_count(); ++r) g.append_retrieved_row(ds.row_view(r).values());
  g.set_sort("sex A, emp_id A");
  g.sort();
  struct Case {
    long row;
    const char* expected;
  };
  // Rows: 1 F 3000, 2 F 1500.5 | 3 M 1500.5, 4 M null
  for (const Case& c : {Case{1, "4500.5"}, Case{2, "4500.5"}, Case{3, "1500.5"}, Case{4, "1500.5"}})
    EXPECT_EQ(g.evaluate("sum(salary for group 1)", c.row)->to_string(), c.expected) << c.row;
  EXPECT_EQ(g.evaluate("count(emp_id for group 1) * 10 + getrow()", 4)->as_decimal().to_string(),
            "24");
  EXPECT_FALSE(g.evaluate("sum(salary for group 2)", 1)) << "no group 2";
  EXPECT_EQ(g.find("salary = max(salary for group 1)", 3, 4), 3);
}

// A computed field with an aggregate, used in a filter over many rows: the aggregate is computed
// once for the pass, not once per row (which would take minutes here).
TEST(DwDataStoreScale, ComputedAggregateInAFilterIsComputedOncePerPass) {
  auto m = parse_model(employee_source);
  ASSERT_TRUE(m) << m.error;
  DataStore big(*m.model);
  const long n = 20000;
  for (long i = 1; i <= n; ++i)
    big.append_retrieved_row({Value::long_(i), Value::string("x"), Value::decimal(rt::Decimal(i)),
                              Value::date({2024, 1, 1}), Value::string("M")});
  ASSERT_EQ(big.set_filter("c_share > 0.005"), 1);
  ASSERT_EQ(big.filter(), 1) << big.last_error();
  // share of row i = i * 100 / (n (n + 1) / 2) > 0.005  <=>  i > 0.005 * n (n + 1) / 200
  EXPECT_EQ(big.row_count(), n - 10000);
  // After the filter the total is that of the rows left (10001 to 20000): 150,005,000, so the
  // first share above 0.009 is that of id 13501, row 3501.
  EXPECT_EQ(big.find("c_share > 0.009", 1, big.row_count()), 3501);
}

}  // namespace
}  // namespace platform::dw
