// Tests of row and item status: the transitions of SetItem, SetItemStatus (with the engine's
// refusals and substitutions), ResetUpdate, copies and moves, as a table of (start, operation).
#include "platform/dw/datastore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace platform::dw {
namespace {

using rt::Value;
using S = ItemStatus;

constexpr const char* source = R"src(release 10;
table(column=(type=long key=yes name=id dbname="t.id")
 column=(type=char(10) name=txt dbname="t.txt")
 retrieve="SELECT id, txt FROM t" update="t")
)src";

Model model() {
  auto r = parse_model(source);
  EXPECT_TRUE(r) << r.error;
  return r ? *r.model : Model{};
}

// A DataStore whose row 1 has the status `start`: retrieved, retrieved and changed, inserted,
// inserted and changed.
void make_row(DataStore& ds, S start) {
  if (start == S::NotModified || start == S::DataModified) {
    ASSERT_EQ(ds.append_retrieved_row({Value::long_(1), Value::string("a")}), 1);
  } else {
    ASSERT_EQ(ds.insert_row(0), 1);
  }
  if (start == S::DataModified || start == S::NewModified) {
    ASSERT_EQ(ds.set_item(1, "txt", Value::string("b")), 1);
  }
  ASSERT_EQ(ds.get_item_status(1, 0, Buffer::Primary), start);
}

TEST(DwStatus, SetItemStatusOfARow) {
  struct Case {
    S start;
    S requested;
    int result;
    S row;     // the row status after the call
    S column;  // the status of column txt after the call
  };
  const Case cases[] = {
      {S::NotModified, S::NotModified, 1, S::NotModified, S::NotModified},
      {S::NotModified, S::DataModified, 1, S::DataModified, S::NotModified},
      {S::NotModified, S::New, 1, S::New, S::NotModified},
      {S::NotModified, S::NewModified, 1, S::NewModified, S::NotModified},
      {S::DataModified, S::NotModified, 1, S::NotModified, S::NotModified},
      {S::DataModified, S::DataModified, 1, S::DataModified, S::DataModified},
      {S::DataModified, S::New, 1, S::NewModified, S::DataModified},  // New! gives NewModified!
      {S::DataModified, S::NewModified, 1, S::NewModified, S::DataModified},
      {S::New, S::NotModified, -1, S::New, S::NotModified},            // refused
      {S::New, S::DataModified, 1, S::DataModified, S::NotModified},   // makes an insert an update
      {S::New, S::New, 1, S::New, S::NotModified},
      {S::New, S::NewModified, 1, S::NewModified, S::NotModified},
      {S::NewModified, S::NotModified, 1, S::New, S::NotModified},     // NotModified! gives New!
      {S::NewModified, S::DataModified, 1, S::DataModified, S::DataModified},
      {S::NewModified, S::New, -1, S::NewModified, S::DataModified},   // refused
      {S::NewModified, S::NewModified, 1, S::NewModified, S::DataModified},
  };
  for (const Case& c : cases) {
    DataStore ds(model());
    make_row(ds, c.start);
    const std::string what = std::string(status_name(c.start)) + " -> " +
                             std::string(status_name(c.requested));
    EXPECT_EQ(ds.set_item_status(1, 0, Buffer::Primary, c.requested), c.result) << what;
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), c.row) << what;
    EXPECT_EQ(ds.get_item_status(1, "txt", Buffer::Primary), c.column) << what;
  }
}

TEST(DwStatus, TheTwoStepWayFromNewToNotModified) {
  DataStore ds(model());
  make_row(ds, S::NewModified);
  EXPECT_EQ(ds.set_item_status(1, 0, Buffer::Primary, S::DataModified), 1);
  EXPECT_EQ(ds.set_item_status(1, 0, Buffer::Primary, S::NotModified), 1);
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), S::NotModified)
      << "an inserted row now looks retrieved";
}

TEST(DwStatus, OperationsOnEachStartStatus) {
  using Op = std::function<void(DataStore&)>;
  struct Case {
    S start;
    const char* operation;
    Op op;
    S row;
    S column;
  };
  const Op set_item = [](DataStore& ds) { ds.set_item(1, "txt", Value::string("z")); };
  const Op set_null = [](DataStore& ds) { ds.set_item(1, "txt", Value::null(rt::Kind::String)); };
  const Op bad_set = [](DataStore& ds) { ds.set_item(1, "txt", Value::long_(5)); };
  const Op column_modified = [](DataStore& ds) {
    EXPECT_EQ(ds.set_item_status(1, "txt", Buffer::Primary, S::DataModified), 1);
  };
  const Op column_not_modified = [](DataStore& ds) {
    EXPECT_EQ(ds.set_item_status(1, "txt", Buffer::Primary, S::NotModified), 1);
  };
  const Op column_new = [](DataStore& ds) {
    EXPECT_EQ(ds.set_item_status(1, "txt", Buffer::Primary, S::New), -1);
  };
  const Op reset_update = [](DataStore& ds) { ds.reset_update(); };
  const Op copy_here = [](DataStore& ds) {
    ds.rows_copy(1, 1, Buffer::Primary, ds, 1, Buffer::Primary);
  };
  const Op filter_out_and_back = [](DataStore& ds) {
    ds.set_filter("id = 99");
    ds.filter();
    ds.set_filter("");
    ds.filter();
  };
  const Case cases[] = {
      {S::NotModified, "SetItem", set_item, S::DataModified, S::DataModified},
      {S::DataModified, "SetItem", set_item, S::DataModified, S::DataModified},
      {S::New, "SetItem", set_item, S::NewModified, S::DataModified},
      {S::NewModified, "SetItem", set_item, S::NewModified, S::DataModified},
      {S::NotModified, "SetItem null", set_null, S::DataModified, S::DataModified},
      {S::NotModified, "refused SetItem", bad_set, S::NotModified, S::NotModified},
      {S::New, "refused SetItem", bad_set, S::New, S::NotModified},
      {S::NotModified, "item DataModified!", column_modified, S::DataModified, S::DataModified},
      {S::New, "item DataModified!", column_modified, S::NewModified, S::DataModified},
      {S::DataModified, "item NotModified!", column_not_modified, S::DataModified,
       S::NotModified},
      {S::NotModified, "item New! refused", column_new, S::NotModified, S::NotModified},
      {S::DataModified, "ResetUpdate", reset_update, S::NotModified, S::NotModified},
      {S::NewModified, "ResetUpdate", reset_update, S::NotModified, S::NotModified},
      {S::New, "ResetUpdate", reset_update, S::NotModified, S::NotModified},
      {S::NotModified, "copy within the DataStore", copy_here, S::NewModified, S::DataModified},
      {S::DataModified, "filter out and back", filter_out_and_back, S::DataModified,
       S::DataModified},
  };
  for (const Case& c : cases) {
    DataStore ds(model());
    make_row(ds, c.start);
    c.op(ds);
    const std::string what = std::string(status_name(c.start)) + " + " + c.operation;
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), c.row) << what;
    EXPECT_EQ(ds.get_item_status(1, "txt", Buffer::Primary), c.column) << what;
  }
}

TEST(DwStatus, StatusOfRowsThatDoNotExist) {
  DataStore ds(model());
  make_row(ds, S::NotModified);
  EXPECT_EQ(ds.get_item_status(2, 0, Buffer::Primary), std::nullopt);
  EXPECT_EQ(ds.get_item_status(1, "nosuch", Buffer::Primary), std::nullopt);
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Delete), std::nullopt);
  EXPECT_EQ(ds.set_item_status(2, 0, Buffer::Primary, S::New), -1);
  EXPECT_EQ(ds.set_item_status(1, 9, Buffer::Primary, S::DataModified), -1);
  EXPECT_EQ(ds.get_next_modified(0, static_cast<Buffer>(0)), -1) << "no such buffer";
}

TEST(DwStatus, NamesOfStatusesAndBuffers) {
  struct Case {
    const char* text;
    std::optional<S> status;
  };
  const Case cases[] = {
      {"NotModified!", S::NotModified}, {"datamodified", S::DataModified},
      {"NEW!", S::New},                 {"newModified", S::NewModified},
      {"New!!", std::nullopt},          {"", std::nullopt},
      {"modified", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(status_from_name(c.text), c.status) << c.text;
  for (S s : {S::NotModified, S::DataModified, S::New, S::NewModified})
    EXPECT_EQ(status_from_name(status_name(s)), s) << "a status text passes back unchanged";
  EXPECT_EQ(buffer_from_name("delete"), Buffer::Delete);
  EXPECT_EQ(buffer_from_name("PRIMARY!"), Buffer::Primary);
  EXPECT_EQ(buffer_from_name("Filter!"), Buffer::Filter);
  EXPECT_EQ(buffer_from_name("original"), std::nullopt);
  EXPECT_EQ(buffer_name(Buffer::Delete), "Delete!");
}

// An object of more than 64 columns keeps every item's flag: items on either side of the 64th
// column, through SetItem, copies, SetItemStatus, a destroyed column and ResetUpdate.
TEST(DwStatusWide, ItemFlagsOfMoreThanSixtyFourColumns) {
  std::string src = "release 10;\ntable(";
  for (int c = 1; c <= 70; ++c)
    src += "column=(type=long name=c" + std::to_string(c) + " dbname=\"t.c" + std::to_string(c) +
           "\")\n";
  src += " retrieve=\"SELECT * FROM t\" update=\"t\")\n";
  auto m = parse_model(src);
  ASSERT_TRUE(m) << m.error;
  DataStore ds(*m.model);
  std::vector<Value> values;
  for (int c = 1; c <= 70; ++c) values.push_back(Value::long_(c));
  ASSERT_EQ(ds.append_retrieved_row(values), 1);
  const auto modified = [&](long row, int column) {
    return ds.get_item_status(row, column, Buffer::Primary) == S::DataModified;
  };
  for (int c : {1, 64, 65, 70}) ASSERT_EQ(ds.set_item(1, c, Value::long_(100 + c)), 1);
  for (int c = 1; c <= 70; ++c)
    EXPECT_EQ(modified(1, c), c == 1 || c == 64 || c == 65 || c == 70) << "column " << c;
  EXPECT_EQ(ds.get_item(1, 65, Buffer::Primary, true).as_long(), 65) << "original kept";
  ASSERT_EQ(ds.rows_copy(1, 1, Buffer::Primary, ds, 2, Buffer::Primary), 1);
  for (int c = 1; c <= 70; ++c) EXPECT_TRUE(modified(2, c)) << "a copy's items are modified";
  ASSERT_EQ(ds.set_item_status(1, 65, Buffer::Primary, S::NotModified), 1);
  EXPECT_FALSE(modified(1, 65));
  EXPECT_TRUE(modified(1, 64));
  EXPECT_TRUE(modified(1, 70));
  ASSERT_EQ(ds.modify("destroy column c2"), "");
  EXPECT_TRUE(modified(1, 63)) << "the 64th column is the 63rd now";
  EXPECT_FALSE(modified(1, 64)) << "and the 65th the 64th";
  EXPECT_TRUE(modified(1, 69));
  EXPECT_EQ(ds.get_item(1, 64, Buffer::Primary, true).as_long(), 65);
  ASSERT_EQ(ds.reset_update(), 1);
  for (int c = 1; c <= 69; ++c) EXPECT_FALSE(modified(1, c)) << "column " << c;
}

}  // namespace
}  // namespace platform::dw
