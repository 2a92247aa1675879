// Tests of Modify on a DataStore with rows: a statement brings the rows and the derived state up
// to date at most once, whatever its length and the number of rows, and each item's expressions
// are checked against the columns and computed fields the items before it left. (Describe and
// Modify over the model alone are in describe_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "platform/dw/datastore.h"
#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

using rt::Value;

constexpr const char* source = R"src(release 10;
datawindow(units=0 processing=0)
header(height=80)
detail(height=80)
table(column=(type=long key=yes name=emp_id dbname="emp.emp_id")
 column=(type=char(10) name=name dbname="emp.name")
 column=(type=decimal(2) name=salary dbname="emp.salary")
 column=(type=char(1) name=sex dbname="emp.sex")
 retrieve="SELECT emp_id, name, salary, sex FROM emp" update="emp")
text(band=header text="Id" x="9" y="8" height="64" width="200" name=emp_id_t)
column(band=detail id=1 x="9" y="8" height="64" width="200" format="[general]" name=emp_id)
column(band=detail id=2 x="220" y="8" height="64" width="200" format="[general]" name=name)
column(band=detail id=3 x="440" y="8" height="64" width="200" format="#,##0.00" name=salary)
column(band=detail id=4 x="660" y="8" height="64" width="50" name=sex)
compute(band=detail name=c_double expression="salary * 2" x="720" y="8" height="64" width="200")
)src";

void fill(DataStore& ds, long rows) {
  for (long r = 1; r <= rows; ++r)
    ds.append_retrieved_row({Value::long_(r), Value::string("n" + std::to_string(r)),
                             Value::decimal(rt::Decimal(r * 1000)), Value::string(r % 2 ? "F" : "M")});
}

std::string property_items(int count) {
  static const char* const items[] = {"emp_id.color='255' ", "emp_id.x='30' ", "emp_id_t.text='No' ",
                                      "c_double.background.color='0~tif(salary > 1000, 255, 0)' ",
                                      "DataWindow.Table.Sort='salary D' ", "salary.initial='0' "};
  std::string s;
  for (int i = 0; i < count; ++i) s += items[i % 6];
  return s;
}

std::string create_and_destroy_items(int count) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += "create text(band=header name=t_" + std::to_string(i) + " text=\"t\" x=\"0\" y=\"0\" height=\"10\" width=\"10\") ";
  for (int i = 0; i < count; i += 2) s += "destroy t_" + std::to_string(i) + " ";
  return s;
}

// The passes over the rows a statement makes are counted through model_updates(): they must not
// follow the statement's length, and the same statement makes as many on a small store as on a
// large one.
TEST(DwDataStoreModify, AStatementPassesOverTheRowsAtMostOnce) {
  struct Case {
    const char* what;
    std::string statement;
    bool applied;
    long passes;
    std::size_t columns_after;
  };
  const Case cases[] = {
      {"property items", property_items(1200), true, 0, 4},
      {"creates and destroys", create_and_destroy_items(300), true, 0, 4},
      {"two destroyed columns among many items",
       property_items(300) + "destroy column name " + property_items(300) + "destroy column sex", true, 1, 2},
      {"a refused item after a destroyed column", "destroy column name nosuch.x='1' destroy column sex",
       false, 1, 3},
      {"a syntax error applies nothing", "destroy column name " + property_items(50) + "salary.x=", false, 0, 4},
  };
  for (const Case& c : cases) {
    for (long rows : {10L, 2000L}) {
      DataStore ds(model_of(source));
      fill(ds, rows);
      ASSERT_EQ(ds.set_column("sex"), 1);
      const long before = ds.model_updates();
      const std::string r = ds.modify(c.statement);
      EXPECT_EQ(r.empty(), c.applied) << c.what << ": " << r;
      EXPECT_EQ(ds.model_updates() - before, c.passes) << c.what << ", " << rows << " rows";
      ASSERT_EQ(ds.model().column_count(), c.columns_after) << c.what;
      // The rows follow the columns that are left; the current column is still one of them.
      EXPECT_EQ(ds.get_item(rows, "salary").to_string(), std::to_string(rows * 1000)) << c.what;
      EXPECT_EQ(ds.get_item(rows, 1).to_string(), std::to_string(rows)) << c.what;
      EXPECT_GE(ds.get_column(), 1) << c.what;
      EXPECT_LE(ds.get_column(), static_cast<int>(c.columns_after)) << c.what;
      EXPECT_EQ(ds.data_text().substr(0, ds.data_text().find("\r\n")),
                c.columns_after == 4 ? "1\tn1\t1000\tF" : c.columns_after == 3 ? "1\t1000\tF" : "1\t1000")
          << c.what;
    }
  }
}

// Compiled expressions are kept between statements; an item that creates or destroys a computed
// field or a column changes what later items compile against.
TEST(DwDataStoreModify, ExpressionsAreCheckedAgainstTheItemsBefore) {
  DataStore ds(model_of(source));
  fill(ds, 3);
  EXPECT_NE(ds.modify("salary.Protect='0~tif(c_new > 0, 1, 0)'"), "") << "no field c_new yet";
  EXPECT_EQ(ds.modify("create compute(band=detail name=c_new expression=\"salary + 1\" x=\"0\" y=\"0\" "
                      "height=\"10\" width=\"10\") salary.Protect='0~tif(c_new > 0, 1, 0)'"),
            "");
  EXPECT_EQ(ds.evaluate("c_new", 2)->to_string(), "2001");
  EXPECT_EQ(ds.evaluate_property(ds.describe("salary.Protect"), 1), "1");

  const std::string refused = ds.modify("destroy c_new salary.Protect='1~tif(c_new > 0, 1, 0)'");
  EXPECT_NE(refused.find("salary.Protect"), std::string::npos) << refused;
  EXPECT_FALSE(ds.evaluate("c_new", 1)) << "the destroy before the refused item stays";

  // After a destroyed column the names compile to the new numbers, in the same statement.
  EXPECT_EQ(ds.modify("destroy column name salary.Protect='0~tif(salary > 1500, 1, 0)' "
                      "DataWindow.Table.Filter='sex = \"F\"'"),
            "");
  EXPECT_EQ(ds.evaluate_property(ds.describe("salary.Protect"), 1), "0");
  EXPECT_EQ(ds.evaluate_property(ds.describe("salary.Protect"), 2), "1");
  EXPECT_EQ(ds.evaluate("c_double", 3)->to_string(), "6000");
  EXPECT_EQ(ds.filter(), 1);
  EXPECT_EQ(ds.row_count(), 2);
  EXPECT_NE(ds.modify("c_double.color='0~tlen(name)'"), "") << "the destroyed column is gone";
}

}  // namespace
}  // namespace platform::dw
