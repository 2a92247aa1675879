// The exact aggregates on SQLite connections: sums of amounts that binary floating point gets
// wrong come out exact, integers stay integers, window frames subtract exactly, and values
// without an exact decimal fall back to SQLite's own binary sum.
#include "platform/db/sqlite_functions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/db/column_type.h"
#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"

namespace platform::db {
namespace {

using rt::Decimal;
using rt::Kind;

Decimal dec(const char* text) { return *Decimal::parse(text); }

class ExactSums : public ::testing::Test {
 protected:
  void SetUp() override {
    tr_.dbms = "SQLITE";
    tr_.database = (folder_.path() / "sums.db").string();
    tr_.dbparm = "Create='Yes'";
    tr_.connect();
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    testing::exec(tr_, "CREATE TABLE pay (id INTEGER PRIMARY KEY, grp INTEGER, amount DECIMAL(15,2), "
                       "measure DOUBLE, note VARCHAR(40))");
  }
  Row one(const std::string& sql) {
    Row row;
    tr_.select_into(sql, {}, row);
    EXPECT_EQ(tr_.sqlcode, 0) << sql << ": " << tr_.sqlerrtext;
    return row;
  }
  testing::TempFolder folder_;
  Transaction tr_;
};

TEST_F(ExactSums, ManyAmountsSumExactlyWhereDoublesDoNot) {
  // 10,000 amounts: 0.10 each in group 1, and 0.01 to 99.99 by steps of 0.37 in group 2.
  Decimal expected_1, expected_2;
  double binary_1 = 0;
  for (int i = 1; i <= 10000; ++i) {
    const bool first = i <= 5000;
    const Decimal amount = first ? dec("0.10") : Decimal::from_parts(1 + (i * 37) % 9999, 2);
    (first ? expected_1 : expected_2) += amount;
    if (first) binary_1 += amount.to_double();
    testing::exec(tr_, "INSERT INTO pay (id, grp, amount) VALUES (?, ?, ?)",
                  {Value::long_(i), Value::long_(first ? 1 : 2), Value::decimal(amount)});
  }
  tr_.commit();
  // The test means something only where the plain double sum is wrong at 15 digits.
  ASSERT_NE(*decimal_of_real(binary_1), expected_1);

  Row row = one("SELECT SUM(amount), TOTAL(amount), AVG(amount) FROM pay WHERE grp = 1");
  EXPECT_EQ(row.at(0).to_decimal(), dec("500.00"));
  EXPECT_EQ(row.at(1).to_decimal(), dec("500.00"));
  EXPECT_EQ(row.at(2).to_decimal(), dec("0.10"));
  row = one("SELECT SUM(amount) FROM pay");
  EXPECT_EQ(row.at(0).to_decimal(), expected_1 + expected_2);

  // Grouped, and through a cursor.
  Cursor c = tr_.declare_cursor("SELECT grp, sum(amount) FROM pay GROUP BY grp ORDER BY grp");
  tr_.open(c);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  ASSERT_TRUE(tr_.fetch(c, row));
  EXPECT_EQ(row.at(1).to_decimal(), expected_1);
  ASSERT_TRUE(tr_.fetch(c, row));
  EXPECT_EQ(row.at(1).to_decimal(), expected_2);
  tr_.close(c);
}

TEST_F(ExactSums, ResultKindsAndFallbacks) {
  struct Case {
    const char* rows;    // VALUES for (id, grp, amount, measure, note)
    const char* select;  // one column over pay
    Kind kind;           // of the result read back (Any column: the kind of its value)
    const char* value;   // its text, "null" for NULL
    const char* what;
  };
  const Case cases[] = {
      {"(1, 1, 3, NULL, NULL), (2, 1, 4, NULL, NULL)", "SUM(amount)", Kind::LongLong, "7",
       "integers sum to an integer"},
      {"(1, 1, NULL, NULL, NULL)", "SUM(amount)", Kind::Any, "null", "no terms: NULL"},
      {"(1, 1, NULL, NULL, NULL)", "TOTAL(amount)", Kind::Double, "0", "no terms: total 0.0"},
      {"(1, 1, 0.1, NULL, NULL), (2, 1, 0.2, NULL, NULL)", "SUM(amount)", Kind::Double, "0.3",
       "0.1 + 0.2 is 0.3"},
      {"(1, 1, NULL, NULL, '12345678901234567.891'), (2, 1, NULL, NULL, '0.109')", "SUM(note)",
       Kind::Double, "12345678901234568", "decimal texts beyond 15 digits: the exact sum, rounded once"},
      {"(1, 1, NULL, 1e300, NULL), (2, 1, NULL, 1e300, NULL)", "SUM(measure)", Kind::Double, "2e+300",
       "beyond Decimal: SQLite's binary sum"},
      {"(1, 1, NULL, 1e-20, NULL), (2, 1, NULL, 1, NULL)", "SUM(measure)", Kind::Double, "1",
       "no exact decimal at 28 places: the binary sum"},
      {"(1, 1, NULL, NULL, 'abc'), (2, 1, NULL, NULL, '2')", "SUM(note)", Kind::Double, "2",
       "text that is no number counts as SQLite counts it"},
      {"(1, 1, 5, NULL, NULL), (2, 1, 5, NULL, NULL), (3, 1, 5.5, NULL, NULL)", "SUM(DISTINCT amount)",
       Kind::Double, "10.5", "DISTINCT"},
  };
  for (const auto& c : cases) {
    tr_.execute("DELETE FROM pay");
    tr_.execute(std::string("INSERT INTO pay (id, grp, amount, measure, note) VALUES ") + c.rows);
    ASSERT_EQ(tr_.sqlcode, 0) << c.what << ": " << tr_.sqlerrtext;
    Row row = one(std::string("SELECT ") + c.select + " FROM pay");
    ASSERT_EQ(row.size(), 1u) << c.what;
    if (std::string(c.value) == "null") {
      EXPECT_TRUE(row[0].is_null()) << c.what;
      continue;
    }
    EXPECT_EQ(row[0].kind(), c.kind) << c.what;
    if (c.kind == Kind::Double) {
      EXPECT_EQ(row[0].as_double(), std::stod(c.value)) << c.what;
    } else {
      EXPECT_EQ(row[0].to_string(), c.value) << c.what;
    }
  }
  tr_.rollback();
}

TEST_F(ExactSums, WindowFramesAddAndRemoveExactly) {
  // A running three-row sum over 0.10, 0.20, 0.30 ...: each frame drops a term, which a
  // binary sum leaves residue of.
  Decimal amounts[200];
  for (int i = 0; i < 200; ++i) {
    amounts[i] = Decimal::from_parts(10 * (i % 7 + 1), 2);
    testing::exec(tr_, "INSERT INTO pay (id, grp, amount) VALUES (?, 1, ?)",
                  {Value::long_(i + 1), Value::decimal(amounts[i])});
  }
  Cursor c = tr_.declare_cursor(
      "SELECT id, SUM(amount) OVER (ORDER BY id ROWS BETWEEN 2 PRECEDING AND CURRENT ROW) FROM pay ORDER BY id");
  tr_.open(c);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  Row row;
  int i = 0;
  while (tr_.fetch(c, row)) {
    Decimal expected;
    for (int k = std::max(0, i - 2); k <= i; ++k) expected += amounts[k];
    ASSERT_EQ(row.at(1).to_decimal(), expected) << "row " << i + 1;
    ++i;
  }
  EXPECT_EQ(i, 200);
  tr_.close(c);
}

}  // namespace
}  // namespace platform::db
