// Tests of the session-bound date helpers: the session's clock with and without the ASP
// session's daylight-saving switch, the database clock query per product and its fallbacks,
// and the literals on the connected product (SQLite writes the SQL Server form).
#include "base/date_time.h"
#include "base/u_nv_datetime.h"

#include <gtest/gtest.h>

#include "base/app_globals.h"
#include "base/request_scope_test.h"
#include "platform/db/session_transaction.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;

rt::DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  return rt::DateTime{rt::Date{y, mo, d}, rt::Time{h, mi, s, us}};
}

class FixedClock : public rt::Clock {
 public:
  explicit FixedClock(rt::DateTime v) : v_(v) {}
  rt::DateTime now() const override { return v_; }

 private:
  rt::DateTime v_;
};

class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { session->set_clock(std::make_shared<FixedClock>(dt(2024, 12, 31, 23, 30, 0))); }
  void connect() {
    auto& t = db::sqlca(*session);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> session = std::make_shared<rt::Session>(
      std::make_shared<rt::ClassRegistry>(), rt::LibraryList{}, std::string(library_application_name));
};

TEST_F(DateTimeTest, ServerTimeFollowsTheSessionClockAndTheDaylightSwitch) {
  EXPECT_EQ(f_server_datetime(*session), dt(2024, 12, 31, 23, 30, 0)) << "outside a request: no hour added";
  struct Case {
    const char* value;
    rt::DateTime expected;
  };
  const Case cases[] = {
      {"S", dt(2025, 1, 1, 0, 30, 0)},  // one hour later, into the next day and year
      {"N", dt(2024, 12, 31, 23, 30, 0)},
      {"s", dt(2024, 12, 31, 23, 30, 0)},  // exactly "S"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    testing::RequestScope scope(testing::request_with(7, {{"horario_verao", c.value}}));
    EXPECT_EQ(f_server_datetime(*session), c.expected);
  }
}

TEST_F(DateTimeTest, DatabaseClockPerProductAndItsFallbacks) {
  EXPECT_EQ(database_clock_query(DbProduct::oracle), "SELECT sysdate FROM cfg");
  EXPECT_EQ(database_clock_query(DbProduct::sapdb), "SELECT timestamp FROM cfg");
  EXPECT_EQ(database_clock_query(DbProduct::mssql), "SELECT Getdate ( ) FROM cfg");
  EXPECT_EQ(database_clock_query(DbProduct::other), "");

  const rt::DateTime web = dt(2024, 12, 31, 23, 30, 0);
  EXPECT_EQ(f_server_datetime_2(*session), web) << "not connected";
  connect();
  EXPECT_EQ(f_server_datetime_2(*session), web) << "SQLite has no clock query of its own";
  auto& t = db::sqlca(*session);
  EXPECT_EQ(read_database_clock(*session, "SELECT '2024-03-05 14:07:09' FROM cfg"), web) << "no cfg row";
  t.execute("INSERT INTO cfg (cfg_matriz) VALUES ('1')");
  EXPECT_EQ(read_database_clock(*session, "SELECT '2024-03-05 14:07:09' FROM cfg"), dt(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(read_database_clock(*session, "SELECT NULL FROM cfg"), web);
  EXPECT_EQ(read_database_clock(*session, "SELECT 'not a date' FROM cfg"), web);
  EXPECT_EQ(read_database_clock(*session, database_clock_query(DbProduct::mssql)), web) << "a failing query";
  t.execute("INSERT INTO cfg (cfg_matriz) VALUES ('2')");
  EXPECT_EQ(read_database_clock(*session, "SELECT '2024-03-05 14:07:09' FROM cfg"), web) << "two rows";
  EXPECT_EQ(db::sqlca(*session).is_connected(), true);
}

TEST_F(DateTimeTest, LiteralsOfTheConnectedProduct) {
  connect();
  EXPECT_EQ(db_product(*session), DbProduct::other);
  const rt::DateTime v = dt(2024, 3, 5, 14, 7, 9, 250000);
  EXPECT_EQ(f_datetime_to_string(*session, v), "'2024-03-05 14:07:09.250'");
  u_nv_datetime helper(*session);
  EXPECT_EQ(helper.to_database(v), "'2024-03-05 14:07:09.250'");
  EXPECT_EQ(helper.to_database(std::nullopt), " null ");
  // The literal is one the product reads back as the same value.
  db::Row row;
  db::sqlca(*session).select_into("SELECT " + f_datetime_to_string(*session, v), {}, row);
  ASSERT_EQ(db::sqlca(*session).sqlcode, 0) << db::sqlca(*session).sqlerrtext;
  EXPECT_EQ(row[0].to_string(), "2024-03-05 14:07:09.250");
  // The class's own forms are the helpers'.
  EXPECT_EQ(helper.relativetime(dt(2024, 2, 28, 23, 59, 59), 1), dt(2024, 2, 29));
  EXPECT_EQ(helper.relativetime(dt(2024, 2, 28, 23, 0, 0), rt::Time{1, 0, 0, 0}), dt(2024, 2, 29));
  EXPECT_EQ(helper.relativetime(dt(2024, 2, 28), rt::Time{}, 2), dt(2024, 3, 1));
  EXPECT_EQ(helper.secondsafter(dt(2024, 2, 28), dt(2024, 3, 1)), 2 * 86400);
  EXPECT_EQ(helper.from_string(std::string("05/03/2024 14:07:09")), dt(2024, 3, 5, 14, 7, 9));
}

}  // namespace
}  // namespace quorin
