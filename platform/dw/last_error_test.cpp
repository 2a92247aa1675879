// Tests of DataStore::last_error(): each member that can fail leaves its reason there, and a later
// successful call of any such member clears it, whatever failed before; reading members leave it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

using rt::Value;

constexpr const char* source = R"src(release 19;
datawindow(units=0)
table(column=(type=long name=id dbname="t.id" key=yes update=yes)
 column=(type=char(10) name=name dbname="t.name" update=yes)
 update="t" updatewhere=0)
)src";

TEST(DwLastError, ASuccessClearsTheTextOfAnEarlierFailure) {
  using Call = std::function<bool(DataStore&)>;  // true when the call answered success
  struct Case {
    const char* what;
    Call call;
  };
  const Case failures[] = {
      {"SetItem of a text into a number", [](DataStore& d) { return d.set_item(1, "id", Value::string("abc")) == 1; }},
      {"SetItem of a missing row", [](DataStore& d) { return d.set_item(9, "id", Value::long_(1)) == 1; }},
      {"SetFilter that does not compile", [](DataStore& d) { return d.set_filter("id >") == 1; }},
      {"SetSort naming no column", [](DataStore& d) { return d.set_sort("nosuch A") == 1; }},
      {"Find that does not compile", [](DataStore& d) { return d.find("(", 1, 1) >= 0; }},
      {"Modify of an unknown property", [](DataStore& d) { return d.modify("nosuch.x=1").empty(); }},
      {"Modify that does not read", [](DataStore& d) { return d.modify("id.width=").empty(); }},
      {"SetRow past the end", [](DataStore& d) { return d.set_row(9) == 1; }},
      {"SetColumn of no column", [](DataStore& d) { return d.set_column("nosuch") == 1; }},
      {"DeleteRow of a missing row", [](DataStore& d) { return d.delete_row(9) == 1; }},
      {"Retrieve without a transaction", [](DataStore& d) { return d.retrieve() >= 0; }},
      {"SetTransObject of none", [](DataStore& d) { return d.set_trans_object(nullptr) == 1; }},
  };
  db::Transaction tr;
  const Case successes[] = {
      {"SetItem", [](DataStore& d) { return d.set_item(1, "name", Value::string("ok")) == 1; }},
      {"SetFilter", [](DataStore& d) { return d.set_filter("id > 0") == 1; }},
      {"SetSort", [](DataStore& d) { return d.set_sort("id A") == 1; }},
      {"Filter", [](DataStore& d) { return d.filter() == 1; }},
      {"Sort", [](DataStore& d) { return d.sort() == 1; }},
      {"Modify", [](DataStore& d) { return d.modify("DataWindow.Table.UpdateTable='t'").empty(); }},
      {"SetRow", [](DataStore& d) { return d.set_row(1) == 1; }},
      {"SetColumn", [](DataStore& d) { return d.set_column("name") == 1; }},
      {"InsertRow", [](DataStore& d) { return d.insert_row(0) > 0; }},
      {"ResetUpdate", [](DataStore& d) { return d.reset_update() == 1; }},
      {"SetTransObject", [&tr](DataStore& d) { return d.set_trans_object(&tr) == 1; }},
  };
  for (const Case& f : failures) {
    for (const Case& s : successes) {
      SCOPED_TRACE(std::string(f.what) + ", then " + s.what);
      DataStore ds(model_of(source));
      ds.insert_row(0);
      ASSERT_FALSE(f.call(ds));
      EXPECT_FALSE(ds.last_error().empty()) << "a failure says why";
      const std::string reason = ds.last_error();
      // Questions about the store do not lose the reason.
      (void)ds.row_count();
      (void)ds.get_item(1, "id");
      (void)ds.describe("id.ColType");
      EXPECT_EQ(ds.last_error(), reason);
      ASSERT_TRUE(s.call(ds)) << ds.last_error();
      EXPECT_EQ(ds.last_error(), "");
    }
  }
}

TEST(DwLastError, ModifyLeavesItsRefusalAsTheLastError) {
  DataStore ds(model_of(source));
  const std::string refusal = ds.modify("nosuch.x=1");
  ASSERT_FALSE(refusal.empty());
  EXPECT_EQ(ds.last_error(), refusal);
}

}  // namespace
}  // namespace platform::dw
