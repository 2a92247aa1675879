// Test helper of the audit and event-log tests: a session of the component library on a fresh
// SQLite file holding the schema, with a clock the test sets, and reads on a connection of
// their own (what another session sees).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/request_scope_test.h"
#include "datawindow/nv_datastore.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin::testing {

class SetClock : public platform::rt::Clock {
 public:
  explicit SetClock(platform::rt::DateTime t) : t_(t) {}
  platform::rt::DateTime now() const override { return t_; }
  void set(platform::rt::DateTime t) { t_ = t; }

 private:
  platform::rt::DateTime t_;
};

inline platform::rt::DateTime dt(int y, int mo, int d, int h, int mi, int s, int us = 0) {
  return {{y, mo, d}, {h, mi, s, us}};
}

class TrailDb : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = std::make_shared<platform::rt::ClassRegistry>();
    platform::rt::add_classes<nv_datastore>(*registry);
    s = std::make_shared<platform::rt::Session>(registry, system_library_list(),
                                                std::string(library_application_name));
    std::filesystem::create_directories(tmp.path() / "quorin");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path(), tmp.path()));
    s->set_clock(clock);
    auto& t = platform::db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = file();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
  }
  std::string file() const { return (tmp.path() / "quorin" / "quorin.db").string(); }
  platform::db::Transaction& sqlca() { return platform::db::sqlca(*s); }

  // The rows of `sql` as texts joined by "|" ("~" for Null), one per row, read on a connection of
  // their own.
  std::vector<std::string> committed(const std::string& sql) {
    platform::db::Transaction t;
    t.dbms = "SQLITE";
    t.database = file();
    t.connect();
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    auto cursor = t.declare_cursor(sql);
    t.open(cursor);
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    std::vector<std::string> rows;
    platform::db::Row row;
    while (t.fetch(cursor, row)) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) line += "|";
        line += row[i].is_null() ? std::string("~") : row[i].to_string();
      }
      rows.push_back(line);
    }
    t.close(cursor);
    return rows;
  }

  platform::win::testing::TempFolder tmp;
  std::shared_ptr<SetClock> clock = std::make_shared<SetClock>(dt(2025, 1, 1, 8, 30, 0));
  std::shared_ptr<platform::rt::Session> s;
};

}  // namespace quorin::testing
