// The compact row blocks: every kind a column stores reads back as written (nulls too), items
// replaced in place or with a text of another length keep the others and the DataModified!
// bits, and a block is reused when it has room.
#include "platform/dw/row_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dw/datastore.h"

namespace platform::dw {
namespace {

using rt::Kind;
using rt::Value;

std::vector<Kind> every_kind() {
  return {Kind::Integer, Kind::Long,    Kind::ULong,   Kind::LongLong, Kind::Real,
          Kind::Double,  Kind::Boolean, Kind::String,  Kind::Blob,     Kind::Decimal,
          Kind::Date,    Kind::Time,    Kind::DateTime};
}

std::vector<Value> sample_values() {
  return {Value::integer(-12),
          Value::long_(-2147483647),
          Value::ulong(4000000000U),
          Value::longlong(-9000000000000LL),
          Value::real(1.5F),
          Value::double_(-2.25),
          Value::boolean(true),
          Value::string("naïve text, longer than any inline width"),
          Value::blob({0, 1, 2, 255}),
          Value::decimal(*rt::Decimal::parse("-12345678901234567890.12345678")),
          Value::date({2024, 2, 29}),
          Value::time({23, 59, 58, 999999}),
          Value::datetime({{1, 1, 1}, {0, 0, 0, 1}})};
}

TEST(RowStore, EveryKindReadsBackAsWrittenAndNullsKeepTheirKind) {
  const RowLayout layout(every_kind());
  const std::vector<Value> values = sample_values();
  RowBlock block;
  layout.encode(block, values.data());
  EXPECT_EQ(layout.decode(block), values);
  const RowView view(&layout, block.data());
  ASSERT_EQ(view.size(), values.size());
  EXPECT_EQ(view.item(7).text(), values[7].as_string());
  EXPECT_EQ(view.item(9).as_decimal(), values[9].as_decimal());

  std::vector<Value> nulls;
  for (Kind k : every_kind()) nulls.push_back(Value::null(k));
  layout.encode(block, nulls.data());
  for (std::size_t c = 0; c < nulls.size(); ++c) {
    EXPECT_TRUE(view.is_null(c)) << c;
    EXPECT_EQ(RowView(&layout, block.data()).value(c), nulls[c]) << c;
  }
}

TEST(RowStore, ReplacedItemsKeepTheOthersAndTheModifiedBits) {
  const RowLayout layout({Kind::String, Kind::Long, Kind::String, Kind::DateTime});
  std::vector<Value> values = {Value::string("a"), Value::long_(7), Value::string("tail"),
                               Value::datetime({{2020, 5, 6}, {7, 8, 9, 10}})};
  RowBlock block;
  layout.encode(block, values.data());
  layout.set_modified(block.data(), 2, true);
  struct Case {
    std::size_t column;
    Value value;
  };
  const Case cases[] = {
      {0, Value::string(std::string(300, 'x'))},  // grows the block
      {1, Value::long_(-1)},                      // in place
      {0, Value::string("")},                     // shrinks it
      {2, Value::null(Kind::String)},
      {1, Value::null(Kind::Long)},
      {1, Value::long_(42)},                      // a null item made a value again
      {3, Value::datetime({{1999, 12, 31}, {23, 59, 59, 0}})},
  };
  for (const Case& c : cases) {
    layout.set(block, c.column, c.value);
    values[c.column] = c.value;
    EXPECT_EQ(layout.decode(block), values) << c.column;
    for (std::size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(layout.modified(block.data(), i), i == 2) << c.column << " " << i;
  }
}

TEST(RowStore, ABlockWithRoomIsWrittenInPlace) {
  const RowLayout layout({Kind::String});
  RowBlock block;
  const Value longer = Value::string(std::string(64, 'y'));
  layout.encode(block, &longer);
  const std::byte* memory = block.data();
  const Value shorter = Value::string("short");
  layout.encode(block, &shorter);
  EXPECT_EQ(block.data(), memory);
  EXPECT_EQ(layout.decode(block)[0], shorter);
  const RowBlock copy = block;  // a copy holds only what is used
  EXPECT_EQ(copy.size(), block.size());
  EXPECT_EQ(layout.decode(copy)[0], shorter);
}

// Through the DataStore: a Modify that adds and destroys columns moves the stored values with
// their columns and keeps the statuses and the original values.
TEST(RowStore, ColumnsAddedAndDestroyedKeepTheRowsValuesAndStatuses) {
  auto m = parse_model(
      "release 10;\ndatawindow(units=0)\n"
      "table(column=(type=long name=id dbname=\"t.id\")\n"
      " column=(type=char(20) name=name dbname=\"t.name\")\n"
      " column=(type=decimal(2) name=amount dbname=\"t.amount\"))\n");
  ASSERT_TRUE(m) << m.error;
  DataStore ds(*m.model);
  ASSERT_EQ(ds.append_retrieved_row({Value::long_(1), Value::string("one"),
                                     Value::decimal(*rt::Decimal::parse("1.50"))}),
            1);
  ASSERT_EQ(ds.set_item(1, "name", Value::string("uno")), 1);
  EXPECT_EQ(ds.modify("destroy column id"), "");
  ASSERT_EQ(ds.model().column_count(), 2U);
  EXPECT_EQ(ds.get_item(1, "name"), Value::string("uno"));
  EXPECT_EQ(ds.get_item(1, "name", Buffer::Primary, true), Value::string("one"));
  EXPECT_EQ(ds.get_item(1, "amount"), Value::decimal(*rt::Decimal::parse("1.50")));
  EXPECT_EQ(ds.get_item_status(1, "name", Buffer::Primary), ItemStatus::DataModified);
  EXPECT_EQ(ds.get_item_status(1, "amount", Buffer::Primary), ItemStatus::NotModified);
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), ItemStatus::DataModified);
}

// Dates and times whose fields the stored widths cannot hold are refused, never cut.
TEST(RowStore, DatesAndTimesOutOfRangeAreRefusedAndChangeNothing) {
  auto m = parse_model(
      "release 10;\ndatawindow(units=0)\n"
      "table(column=(type=datetime name=stamp dbname=\"t.stamp\")\n"
      " column=(type=date name=day dbname=\"t.day\"))\n");
  ASSERT_TRUE(m) << m.error;
  DataStore ds(*m.model);
  ASSERT_EQ(ds.insert_row(0), 1);
  const Value stamp = Value::datetime({{9999, 12, 31}, {23, 59, 59, 999999}});
  ASSERT_EQ(ds.set_item(1, "stamp", stamp), 1);
  struct Case {
    const char* column;
    Value value;
  };
  const Case cases[] = {
      {"stamp", Value::datetime({{2020, 16, 1}, {0, 0, 0, 0}})},
      {"stamp", Value::datetime({{2020, 1, 1}, {0, 0, 0, 2000000}})},
      {"stamp", Value::datetime({{70000, 1, 1}, {}})},
      {"day", Value::date({2020, 1, 40})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ds.set_item(1, c.column, c.value), -1) << c.column;
    EXPECT_NE(ds.last_error().find("out of range"), std::string::npos) << ds.last_error();
  }
  EXPECT_EQ(ds.get_item(1, "stamp"), stamp);
  EXPECT_TRUE(ds.get_item(1, "day").is_null());
  EXPECT_EQ(ds.append_retrieved_row({Value::datetime({{2020, 1, 1}, {99, 0, 0, 0}}),
                                     Value::null(Kind::Date)}),
            -1);
  EXPECT_EQ(ds.row_count(), 1);
}

}  // namespace
}  // namespace platform::dw
