// Test helper for the user, session and company tests: a session on a drive of its own with a
// fresh SQLite database holding the system's schema, a clock the test sets, and small readers of
// single values. Only for tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/request_scope_test.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/session.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin::testing {

// A clock that stands where the test puts it, moving `step` on at every reading (zero: it stands
// still), so that events of one user at one instant get their own date-times when needed.
class TestClock : public platform::rt::Clock {
 public:
  explicit TestClock(const char* at) : at_(*platform::rt::DateTime::parse(at)) {}
  platform::rt::DateTime now() const override {
    const platform::rt::DateTime t = at_;
    at_ = at_.add_seconds(step_);
    return t;
  }
  void set(const char* at) { at_ = *platform::rt::DateTime::parse(at); }
  void set_step(std::int64_t seconds) { step_ = seconds; }

 private:
  mutable platform::rt::DateTime at_;
  std::int64_t step_ = 0;
};

class UsersDb : public ::testing::Test {
 protected:
  // The session's library list; the user component's tests add the system's built-in library.
  virtual platform::rt::LibraryList libraries() { return {}; }

  void SetUp() override {
    std::filesystem::create_directories(tmp.path() / "drive" / "quorin");
    renew_session();
    apply_schema(platform::db::sqlca(*session));
    platform::db::sqlca(*session).commit();
  }

  // A new session on the same drive, clock and database. A session settles its settings file at
  // its first settings read, so a test that changes the ASP session's "root" takes a new one.
  void renew_session() {
    session = std::make_shared<platform::rt::Session>(registry, libraries(),
                                                      std::string(library_application_name));
    set_session_drive(*session, platform::win::DriveMap::at(tmp.path() / "drive", tmp.path() / "drive"));
    session->set_clock(clock);
    auto& sqlca = platform::db::sqlca(*session);
    sqlca.dbms = "SQLITE";
    sqlca.database = (tmp.path() / "drive" / "quorin" / "quorin.db").string();
    sqlca.dbparm = "Create='Yes'";
    sqlca.connect();
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrtext;
  }

  // Runs one statement and commits; the test fails when it does.
  void sql(const std::string& statement, const platform::db::Params& params = {}) {
    auto& sqlca = platform::db::sqlca(*session);
    sqlca.execute(statement, params);
    ASSERT_EQ(sqlca.sqlcode, 0) << statement << ": " << sqlca.sqlerrtext;
    sqlca.commit();
  }
  // The first column of the first row as text; nullopt for Null; "<no row>" when there is none.
  std::optional<std::string> value(const std::string& query, const platform::db::Params& params = {}) {
    auto& sqlca = platform::db::sqlca(*session);
    platform::db::Row row;
    sqlca.select_into(query, params, row);
    if (sqlca.sqlcode == 100) return std::string("<no row>");
    EXPECT_EQ(sqlca.sqlcode, 0) << query << ": " << sqlca.sqlerrtext;
    if (row.empty() || row[0].is_null()) return std::nullopt;
    return row[0].to_string();
  }
  void write_file(const std::string& relative, const std::string& text) {
    platform::win::testing::write_bytes(tmp.path() / "drive" / relative, text);
  }

  platform::win::testing::TempFolder tmp;
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>("2024-03-10 10:00:00");
  // The classes the session creates by name; a test adds its own before SetUp runs.
  std::shared_ptr<platform::rt::ClassRegistry> registry = std::make_shared<platform::rt::ClassRegistry>();
  std::shared_ptr<platform::rt::Session> session;
};

}  // namespace quorin::testing
