// Tests of Retrieve reading SQLite's rows in place (each column straight into the row's block)
// against the path through runtime values (the rows fetched as values and appended as retrieved
// rows) on the same data: the same items, kinds and nulls, the same conversions and the same
// errors, for column kinds that match the table's, that convert, and that refuse the value.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

namespace platform::dw {
namespace {

using db::testing::Backend;
using db::testing::exec;
using rt::Kind;

// The SELECT every object reads (eleven columns, the last an expression without a declared
// type), with an optional WHERE.
std::string select_list(const std::string& where) {
  return "SELECT c_int, c_text, c_dec, c_date, c_stamp, c_time, c_dbl, c_blob, c_big, c_small, "
         "c_dec * 1 AS c_expr FROM qp_kinds" +
         where + " ORDER BY id";
}

// An object over the SELECT with the given column types, in order.
std::string object_source(const std::vector<std::string>& types, const std::string& select) {
  std::string quoted;
  for (char c : select) {
    if (c == '"') quoted += '~';
    quoted += c;
  }
  std::string out = "release 10;\ndatawindow(units=0)\ntable(";
  for (std::size_t i = 0; i < types.size(); ++i)
    out += "column=(type=" + types[i] + " name=k" + std::to_string(i) + " dbname=\"k" +
           std::to_string(i) + "\")\n";
  return out + " retrieve=\"" + quoted + "\")\n";
}

// An item exactly: its kind, null, and its bytes or its number's bits.
std::string describe(const ItemView& it) {
  std::string out = std::to_string(static_cast<int>(it.kind())) + ":";
  if (it.is_null()) return out + "null";
  char buf[64];
  switch (it.kind()) {
    case Kind::Double:
      std::snprintf(buf, sizeof buf, "%a", it.as_double());
      return out + buf;
    case Kind::Real:
      std::snprintf(buf, sizeof buf, "%a", static_cast<double>(it.as_real()));
      return out + buf;
    case Kind::Decimal:
      return out + it.as_decimal().to_string() + "/" + std::to_string(it.as_decimal().scale());
    case Kind::String:
    case Kind::Blob:
      return out + "[" + std::string(it.text()) + "]";
    default:
      return out + it.value().to_string();
  }
}

// Every row of the primary buffer, item by item, or the error.
std::string image(const DataStore& ds, long answer) {
  if (answer < 0) return "error: " + ds.last_error() + " rows " + std::to_string(ds.row_count());
  std::string out;
  for (long r = 1; r <= ds.row_count(); ++r) {
    const RowView view = ds.row_view(r, Buffer::Primary);
    for (std::size_t c = 0; c < view.size(); ++c) out += describe(view.item(c)) + " ";
    out += std::string(status_name(*ds.get_item_status(r, 0, Buffer::Primary))) + "\n";
  }
  return out;
}

class RetrieveInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    db_path_ = (folder_.path() / "kinds.db").string();
    db::testing::connect(tr_, Backend::SqliteNative, db_path_, pg_);
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    exec(tr_,
         "CREATE TABLE qp_kinds (id INTEGER PRIMARY KEY, c_int INTEGER, c_text VARCHAR(20), "
         "c_dec DECIMAL(10,2), c_date DATE, c_stamp TIMESTAMP, c_time TIME, c_dbl DOUBLE, "
         "c_blob BLOB, c_big BIGINT, c_small SMALLINT)");
    // SQLite keeps what it is given: texts in numeric columns, numbers in date columns, reals
    // in decimal columns and out-of-range whole numbers, as a database written by others may.
    const char* const rows[] = {
        "1, 'one', 12.34, '2024-03-05', '2024-03-05 14:30:00.123456', '14:30:05', 1.5, "
        "x'00ff10', 9000000000, 12",
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
        "'abc', 42, '7.5', 'not a date', '2024-13-01 00:00:00', '25:00:00', 'x', "
        "'text as blob', '12', 'y'",
        "2147483648, '', 0.005, 20240305, 1.25, 0, -0.0, x'', -9223372036854775808, 40000",
        "-7, ' 12 ', 99999999.99, '0001-01-01', '9999-12-31 23:59:59.999999', '00:00:00', "
        "1e300, NULL, 0, -32768",
        "' 8 ', '3.25', '12', '2024-02-29', '2024-02-29', '23:59:59.5', '2.5', 7, 1.5, '-3'",
    };
    for (const char* r : rows)
      exec(tr_, std::string("INSERT INTO qp_kinds (c_int, c_text, c_dec, c_date, c_stamp, c_time, "
                            "c_dbl, c_blob, c_big, c_small) VALUES (") +
                    r + ")");
    tr_.commit();
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  }

  std::unique_ptr<DataStore> store(const std::vector<std::string>& types, const std::string& sql) {
    auto m = parse_model(object_source(types, sql));
    EXPECT_TRUE(m) << m.error;
    auto ds = std::make_unique<DataStore>(m ? *m.model : Model{});
    ds->set_trans_object(&tr_);
    return ds;
  }

  // The rows of `sql` fetched as runtime values and appended as retrieved rows: the path other
  // drivers take, with the message Retrieve gives when a row is refused.
  std::string through_values(DataStore& ds, const std::string& sql) {
    db::Cursor cursor = tr_.declare_cursor(sql);
    tr_.open(cursor);
    EXPECT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    db::Row row;
    long read = 0;
    std::string error;
    while (tr_.fetch(cursor, row)) {
      if (ds.append_retrieved_row(row) < 0) {
        error = "Row " + std::to_string(read + 1) + ": " + ds.last_error();
        break;
      }
      ++read;
    }
    tr_.close(cursor);
    if (!error.empty()) return "error: " + error + " rows 0";
    return image(ds, 1);
  }

  db::testing::TempFolder folder_;
  std::string db_path_;
  std::string pg_;
  db::Transaction tr_;
};

TEST_F(RetrieveInPlace, SqliteCursorsReadInPlace) {
  db::Cursor cursor = tr_.declare_cursor(select_list(""));
  EXPECT_FALSE(cursor.reads_in_place()) << "not before it is open";
  tr_.open(cursor);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_TRUE(cursor.reads_in_place());
  std::vector<db::Cell> wrong(3);
  EXPECT_FALSE(tr_.fetch_cells(cursor, wrong)) << "a cell for each column, or an error";
  EXPECT_EQ(tr_.sqlcode, -1);
  std::vector<db::Cell> cells(11);
  long rows = 0;
  while (tr_.fetch_cells(cursor, cells)) ++rows;
  EXPECT_EQ(tr_.sqlcode, 100);
  EXPECT_EQ(rows, 6);
  tr_.close(cursor);
}

TEST_F(RetrieveInPlace, SameItemsConversionsAndErrorsAsThroughValues) {
  struct Case {
    const char* what;
    std::vector<std::string> types;
  };
  const std::vector<Case> cases = {
      {"the table's own kinds",
       {"long", "char(20)", "decimal(2)", "date", "datetime", "time", "double", "blob",
        "longlong", "int", "number"}},
      {"every column as text (the blob as a blob: a blob is no text)",
       {"char(40)", "char(40)", "char(40)", "char(40)", "char(40)", "char(40)", "char(40)",
        "blob", "char(40)", "char(40)", "char(40)"}},
      {"a blob as text", {"long", "char(20)", "decimal(2)", "date", "datetime", "time", "double",
                          "char(40)", "longlong", "int", "number"}},
      {"kinds crossed",
       {"char(20)", "long", "double", "char(20)", "date", "char(10)", "decimal(3)", "char(20)",
        "long", "real", "char(20)"}},
      {"other widths",
       {"ulong", "decimal(0)", "long", "datetime", "time", "datetime", "int", "blob", "double",
        "ulong", "long"}},
      {"numbers everywhere",
       {"decimal(4)", "decimal(4)", "int", "long", "double", "real", "longlong", "long",
        "decimal(2)", "double", "double"}},
  };
  for (const Case& c : cases) {
    // Row by row (a refused row ends a retrieval), then the whole table twice: the second
    // retrieval writes into the blocks of the first.
    for (int id = 1; id <= 6; ++id) {
      const std::string sql = select_list(" WHERE id = " + std::to_string(id));
      auto fast = store(c.types, sql);
      const long answer = fast->retrieve();
      auto slow = store(c.types, sql);
      EXPECT_EQ(image(*fast, answer), through_values(*slow, sql)) << c.what << ", row " << id;
    }
    auto fast = store(c.types, select_list(""));
    auto slow = store(c.types, select_list(""));
    const std::string expected = through_values(*slow, select_list(""));
    const long first = fast->retrieve();
    EXPECT_EQ(image(*fast, first), expected) << c.what;
    const long second = fast->retrieve();
    EXPECT_EQ(image(*fast, second), expected) << c.what << ", again";
  }
}

TEST_F(RetrieveInPlace, ARowTheDatabaseFailsToGiveFailsTheRetrieval) {
  // abs() of the smallest whole number overflows when the third row is stepped: the rows before
  // it are read, then the step fails. The retrieval fails and keeps none of its rows; the same
  // columns without the failing row read as usual.
  const std::string sql =
      "SELECT id, CASE WHEN id = 3 THEN abs(-9223372036854775807 - 1) ELSE c_int END FROM "
      "qp_kinds ORDER BY id";
  auto ds = store({"long", "longlong"}, sql);
  EXPECT_EQ(ds->retrieve(), -1);
  EXPECT_NE(ds->last_error().find("overflow"), std::string::npos) << ds->last_error();
  EXPECT_EQ(ds->row_count(), 0);
  auto fine = store({"long", "longlong"},
                    "SELECT id, CASE WHEN id = 3 THEN 0 ELSE id END FROM qp_kinds ORDER BY id");
  ASSERT_EQ(fine->retrieve(), 6) << fine->last_error();
}

TEST_F(RetrieveInPlace, NaturalKindsHoldTheirValues) {
  // A direct check of what the comparisons above take as the reference.
  auto ds = store({"long", "char(20)", "decimal(2)", "date", "datetime", "time", "double", "blob",
                   "longlong", "int", "number"},
                  select_list(" WHERE id IN (1, 2)"));
  ASSERT_EQ(ds->retrieve(), 2) << ds->last_error();
  const RowView one = ds->row_view(1, Buffer::Primary);
  EXPECT_EQ(one.item(0).as_long(), 1);
  EXPECT_EQ(one.item(1).text(), "one");
  EXPECT_EQ(one.item(2).as_decimal().to_string(), "12.34");
  EXPECT_EQ(one.item(3).as_date().to_string(), "2024-03-05");
  EXPECT_EQ(one.item(4).as_datetime().to_string(), "2024-03-05 14:30:00.123456");
  EXPECT_EQ(one.item(6).as_double(), 1.5);
  EXPECT_EQ(one.item(7).text(), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(one.item(8).as_longlong(), 9000000000LL);
  EXPECT_EQ(one.item(9).as_integer(), 12);
  const RowView two = ds->row_view(2, Buffer::Primary);
  for (std::size_t c = 0; c < two.size(); ++c) EXPECT_TRUE(two.is_null(c)) << c;
}

}  // namespace
}  // namespace platform::dw
