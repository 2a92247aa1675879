// Tests of what the DataStore's expressions read beyond the rows: retrieval arguments by name
// (the last Retrieve's values, null before), GetText() in validation-style expressions, and
// ProfileInt over ini files under the drive root only.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/test_support.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"

namespace platform::dw {
namespace {

using rt::Value;

constexpr const char* orders_source = R"src(release 10;
datawindow(units=0 processing=0)
table(column=(type=long name=id dbname="o.id")
 column=(type=decimal(2) name=amount dbname="o.amount")
 column=(type=date name=due dbname="o.due")
 retrieve="SELECT id, amount, due FROM o WHERE amount >= :min_amount"
 arguments=(("min_amount", number),("who", string),("since", date),("ids", numberlist)))
column(band=detail id=2 name=amount editmask.mask="###,##0.00")
compute(band=header name=c_title expression="'From ' + min_amount + ' by ' + who")
compute(band=detail name=c_over expression="amount - min_amount")
)src";

class DwExpressionEnv : public ::testing::Test {
 protected:
  DwExpressionEnv() : ds(model_of(orders_source)) {
    tr.dbms = "SQLITE";
    tr.database = (folder.path() / "orders.db").string();
    tr.dbparm = "Create='Yes'";
    tr.connect();
    EXPECT_EQ(tr.sqlcode, 0) << tr.sqlerrtext;
    for (const char* sql : {"CREATE TABLE o (id INTEGER, amount NUMERIC, due DATE)",
                            "INSERT INTO o VALUES (1, 10, '2024-01-01')",
                            "INSERT INTO o VALUES (2, 50, '2024-02-01')",
                            "INSERT INTO o VALUES (3, 90, '2024-03-01')"}) {
      tr.execute(sql);
      EXPECT_EQ(tr.sqlcode, 0) << sql << ": " << tr.sqlerrtext;
    }
    ds.set_trans_object(&tr);
  }
  win::testing::TempFolder folder;
  db::Transaction tr;
  DataStore ds;
};

TEST_F(DwExpressionEnv, RetrievalArgumentsByNameHoldTheLastRetrieve) {
  ASSERT_EQ(ds.insert_row(0), 1);
  // Before any Retrieve every argument is null.
  EXPECT_TRUE(ds.evaluate("isnull(min_amount) and isnull(who) and isnull(since)", 1)->as_boolean());
  EXPECT_TRUE(ds.computed_value("c_title", 1).is_null());
  ASSERT_EQ(ds.retrieve(Value::long_(20), "ana", rt::Date{2024, 1, 15}), 2) << ds.last_error();
  EXPECT_EQ(ds.computed_value("c_title", 1).to_string(), "From 20 by ana");
  EXPECT_EQ(ds.computed_value("c_over", 2).to_string(), "70");
  EXPECT_EQ(ds.find("amount > min_amount * 3", 1, 2), 2);
  EXPECT_TRUE(ds.evaluate("since = 2024-01-15", 1)->as_boolean()) << "converted to its type";
  EXPECT_TRUE(ds.evaluate("isnull(ids)", 1)->as_boolean()) << "a list has no single value";
  EXPECT_EQ(ds.set_filter("amount - min_amount > 50"), 1);
  ASSERT_EQ(ds.filter(), 1) << ds.last_error();
  EXPECT_EQ(ds.row_count(), 1);
  // The next Retrieve replaces them; arguments left out become null.
  ASSERT_EQ(ds.set_filter(""), 1);
  ASSERT_EQ(ds.retrieve(Value::long_(5)), 3) << ds.last_error();
  EXPECT_EQ(ds.evaluate("min_amount", 1)->to_string(), "5");
  EXPECT_TRUE(ds.evaluate("isnull(who)", 1)->as_boolean());
  // A refused Retrieve (a value that does not convert) keeps the last good ones.
  EXPECT_EQ(ds.retrieve(Value::string("abc")), -1);
  EXPECT_EQ(ds.evaluate("min_amount", 1)->to_string(), "5");
  // The declared type is known when the expression compiles.
  EXPECT_FALSE(ds.evaluate("min_amount = 'x'", 1)) << "a number argument compared with a text";
  // A new object forgets them.
  ds.set_model(model_of(orders_source));
  ASSERT_EQ(ds.insert_row(0), 1);
  EXPECT_TRUE(ds.evaluate("isnull(min_amount)", 1)->as_boolean());
}

TEST_F(DwExpressionEnv, GetTextIsTheEditTextOfTheCurrentItem) {
  ASSERT_EQ(ds.retrieve(Value::long_(0)), 3) << ds.last_error();
  ASSERT_EQ(ds.set_row(2), 1);
  ASSERT_EQ(ds.set_column("amount"), 1);
  EXPECT_EQ(ds.get_text(), "50.00");
  EXPECT_EQ(ds.evaluate("gettext()", 1)->to_string(), "50.00");
  EXPECT_TRUE(ds.evaluate("dec(gettext()) > 40", 1)->as_boolean()) << "a validation rule";
}

TEST_F(DwExpressionEnv, ProfileIntReadsInisUnderTheDriveRootOnly) {
  const auto drive_root = folder.path() / "drive";
  win::testing::write_bytes(drive_root / "quorin" / "app.ini",
                            "[limits]\r\nrows=250\r\nname=Clinic\r\n");
  // A file outside the drive root that a relative or climbing name would reach.
  win::testing::write_bytes(folder.path() / "secret.ini", "[limits]\r\nrows=999\r\n");
  const win::DriveMap drive = win::DriveMap::at(drive_root, folder.path());
  ds.set_drive(&drive);
  ASSERT_EQ(ds.insert_row(0), 1);
  struct Case {
    const char* expression;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"profileint('\\quorin\\app.ini', 'limits', 'rows', 10)", "250", "a number read"},
      {"profileint('C:\\QUORIN\\APP.INI', 'LIMITS', 'Rows', 10)", "250", "names in any case"},
      {"profileint('\\quorin\\app.ini', 'limits', 'none', 10)", "10", "a missing key"},
      {"profileint('\\quorin\\none.ini', 'limits', 'rows', -1)", "-1", "a missing file"},
      {"profileint('secret.ini', 'limits', 'rows', 0)", "0",
       "a relative name is under the drive root, not the working folder"},
      {"profileint('\\..\\secret.ini', 'limits', 'rows', 0)", "0", "no climbing above the root"},
      {"profileint('..\\secret.ini', 'limits', 'rows', 0)", "0", "nor from a relative name"},
  };
  for (const Case& c : cases) {
    const auto v = ds.evaluate(c.expression, 1);
    ASSERT_TRUE(v) << c.expression << ": " << ds.last_error();
    EXPECT_EQ(v->to_string(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace platform::dw
