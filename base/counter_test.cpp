// Tests of f_contador on fresh SQLite files: first use, case and series rules, the label check
// before any SQL, two sessions (two connections) on one file, and the caller's unfinished work,
// which the counter neither commits nor rolls back.
#include "base/counter.h"

#include <future>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_globals.h"
#include "platform/db/session_transaction.h"
#include "platform/db/test_backends.h"
#include "platform/runtime/error.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;

class Counter : public ::testing::Test {
 protected:
  std::shared_ptr<rt::Session> new_session(bool create) {
    auto s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
                                           std::string(library_application_name));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin.db").string();
    if (create) t.dbparm = "Create='Yes'";
    t.connect();
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    if (create) apply_schema(t);
    return s;
  }
  // The stored number, read on a connection of its own; -1 when there is no row, 0 for Null.
  std::int64_t stored(const std::string& label, int serie) {
    db::Transaction t;
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin.db").string();
    t.connect();
    db::Row row;
    t.select_into("SELECT cnt_num FROM cnt WHERE cnt_tipo = ? AND cnt_serie = ?",
                  {rt::Value::string(label), rt::Value::long_(serie)}, row);
    if (t.sqlcode == 100) return -1;
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    return row[0].is_null() ? 0 : row[0].to_int64();
  }
  std::int64_t count_rows(rt::Session& s, const std::string& sql) {
    db::Row row;
    db::sqlca(s).select_into(sql, {}, row);
    return row.empty() ? -1 : row[0].to_int64();
  }
  platform::win::testing::TempFolder tmp;
};

TEST_F(Counter, FirstUseCaseAndSeries) {
  auto s = new_session(true);
  EXPECT_EQ(f_contador(*s, "aud", 124), 1);
  EXPECT_EQ(stored("AUD", 124), 1) << "stored upper-cased";
  EXPECT_EQ(f_contador(*s, "AUD", 124), 2);
  EXPECT_EQ(f_contador(*s, "AUD", 125), 1) << "each series counts on its own";
  EXPECT_EQ(f_contador(*s, "ses", std::nullopt), 1) << "a null series is 0";
  EXPECT_EQ(f_contador(*s, "SES", 0), 2);
  EXPECT_EQ(f_contador(*s, "M", 0), 1);

  // A stored 0 or Null yields 1.
  auto& t = db::sqlca(*s);
  t.execute("INSERT INTO cnt (cnt_tipo, cnt_serie, cnt_num) VALUES ('ZER', 0, 0), ('NUL', 0, NULL)");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  t.commit();
  EXPECT_EQ(f_contador(*s, "ZER", 0), 1);
  EXPECT_EQ(f_contador(*s, "NUL", 0), 1);
  EXPECT_EQ(f_contador(*s, "NUL", 0), 2);
}

TEST_F(Counter, AFourCharacterLabelFailsBeforeAnySql) {
  // Not even connected: a label check that ran any SQL would fail another way.
  auto s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
                                         std::string(library_application_name));
  for (const char* label : {"AUDX", "abcd", "çãõé"}) {
    SCOPED_TRACE(label);
    try {
      f_contador(*s, label, 0);
      FAIL() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_STREQ(e.what(), "A coluna CNT_TIPO só suporta 3 caracteres!");
    }
  }
  EXPECT_EQ(db::sqlca(*s).sqlcode, 0) << "no statement ran";
  // Three characters count as characters, not bytes.
  auto c = new_session(true);
  EXPECT_EQ(f_contador(*c, "çãõ", 0), 1);
  EXPECT_EQ(stored("ÇÃÕ", 0), 1);
}

TEST_F(Counter, FailuresAreRuntimeErrors) {
  auto s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
                                         std::string(library_application_name));
  EXPECT_THROW(f_contador(*s, "AUD", 0), rt::RuntimeError) << "not connected";
  auto c = new_session(true);
  db::sqlca(*c).execute("DROP TABLE cnt");
  db::sqlca(*c).commit();
  try {
    f_contador(*c, "AUD", 0);
    FAIL() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_STREQ(e.what(), "Erro na chamada do f_contador. (loops)");
  }
}

TEST_F(Counter, TwoConnectionsToOneFileGetDistinctConsecutiveNumbers) {
  auto a = new_session(true);
  auto b = new_session(false);
  // In turn.
  EXPECT_EQ(f_contador(*a, "MSG", 0), 1);
  EXPECT_EQ(f_contador(*b, "MSG", 0), 2);
  EXPECT_EQ(f_contador(*a, "MSG", 0), 3);
  // At once, from two threads, each on its own session and connection.
  auto draw = [](std::shared_ptr<rt::Session> s) {
    std::vector<std::int32_t> got;
    for (int i = 0; i < 40; ++i) got.push_back(f_contador(*s, "MSG", 0));
    return got;
  };
  auto fa = std::async(std::launch::async, draw, a);
  auto fb = std::async(std::launch::async, draw, b);
  const auto ga = fa.get(), gb = fb.get();
  std::set<std::int32_t> all(ga.begin(), ga.end());
  all.insert(gb.begin(), gb.end());
  EXPECT_EQ(all.size(), 80u) << "no number twice";
  EXPECT_EQ(*all.begin(), 4);
  EXPECT_EQ(*all.rbegin(), 83) << "no gaps either";
  for (std::size_t i = 1; i < ga.size(); ++i) EXPECT_LT(ga[i - 1], ga[i]);
  EXPECT_EQ(stored("MSG", 0), 83);
}

TEST_F(Counter, TheCallersUnfinishedWorkIsNeitherCommittedNorRolledBack) {
  auto a = new_session(true);
  auto& t = db::sqlca(*a);
  t.execute("INSERT INTO cfg (cfg_matriz) VALUES ('mine')");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  EXPECT_EQ(f_contador(*a, "AUD", 1), 1);  // first use: the row is made inside the caller's unit
  EXPECT_EQ(f_contador(*a, "AUD", 1), 2);
  EXPECT_EQ(count_rows(*a, "SELECT count(*) FROM cfg"), 1) << "the caller's row is still there, unfinished";
  t.rollback();
  EXPECT_EQ(count_rows(*a, "SELECT count(*) FROM cfg"), 0) << "the counter did not commit it";
  EXPECT_EQ(stored("AUD", 1), 2) << "the numbers handed out stay handed out";
  EXPECT_EQ(f_contador(*a, "AUD", 1), 3);

  t.execute("INSERT INTO cfg (cfg_matriz) VALUES ('kept')");
  EXPECT_EQ(f_contador(*a, "AUD", 1), 4);
  t.commit();
  EXPECT_EQ(count_rows(*a, "SELECT count(*) FROM cfg"), 1);
  EXPECT_EQ(stored("AUD", 1), 4);
}

// The same rules on every product: SQLite through its own API and through ODBC (the draw inside
// the caller's unit) and a PostgreSQL server (the draw on a second connection).
class CounterOnEveryProduct : public ::testing::TestWithParam<db::testing::Backend> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(db::testing::start_server(GetParam(), pg_connect_));
    auto s = session();
    auto& t = db::sqlca(*s);
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    for (const char* sql : {"DROP TABLE IF EXISTS cnt", "DROP TABLE IF EXISTS qt_work",
                            "CREATE TABLE cnt (cnt_tipo VARCHAR(3) NOT NULL, cnt_serie INTEGER NOT NULL DEFAULT 0, "
                            "cnt_num INTEGER, PRIMARY KEY (cnt_tipo, cnt_serie))",
                            "CREATE TABLE qt_work (id INTEGER)"})
      ASSERT_NO_FATAL_FAILURE(db::testing::exec(t, sql));
    t.commit();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  }
  std::shared_ptr<rt::Session> session() {
    auto s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
                                           std::string(library_application_name));
    db::testing::connect(db::sqlca(*s), GetParam(), (tmp_.path() / "quorin.db").string(), pg_connect_);
    return s;
  }
  std::int64_t scalar(rt::Session& s, const std::string& sql) {
    db::Row row;
    db::sqlca(s).select_into(sql, {}, row);
    EXPECT_EQ(db::sqlca(s).sqlcode, 0) << db::sqlca(s).sqlerrtext;
    return row.empty() || row[0].is_null() ? -1 : row[0].to_int64();
  }
  db::testing::TempFolder tmp_;
  std::string pg_connect_;
};

TEST_P(CounterOnEveryProduct, ConsecutiveNumbersAndTheCallersWorkUntouched) {
  auto a = session();
  auto b = session();
  auto& t = db::sqlca(*a);
  ASSERT_NO_FATAL_FAILURE(db::testing::exec(t, "INSERT INTO qt_work (id) VALUES (1)"));
  EXPECT_EQ(f_contador(*a, "mns", 7), 1) << "first use inside the caller's unit";
  t.commit();
  EXPECT_EQ(f_contador(*b, "MNS", 7), 2);
  // Through ODBC every statement is inside a unit, so on SQLite the draw keeps the write lock
  // until the caller ends its unit, as a component does at the end of its call.
  db::sqlca(*b).commit();
  ASSERT_NO_FATAL_FAILURE(db::testing::exec(t, "INSERT INTO qt_work (id) VALUES (2)"));
  EXPECT_EQ(f_contador(*a, "MNS", 7), 3);
  t.rollback();
  EXPECT_EQ(scalar(*a, "SELECT count(*) FROM qt_work"), 1) << "the counter did not commit the caller's row";
  t.commit();
  EXPECT_EQ(f_contador(*b, "MNS", 7), 4) << "a number handed out inside a rolled-back unit stays handed out";
  EXPECT_EQ(scalar(*b, "SELECT cnt_num FROM cnt WHERE cnt_tipo = 'MNS' AND cnt_serie = 7"), 4);
  db::sqlca(*b).commit();

  auto draw = [](std::shared_ptr<rt::Session> s) {
    std::vector<std::int32_t> got;
    for (int i = 0; i < 25; ++i) {
      got.push_back(f_contador(*s, "MNS", 7));
      db::sqlca(*s).commit();
    }
    return got;
  };
  auto fa = std::async(std::launch::async, draw, a);
  auto fb = std::async(std::launch::async, draw, b);
  const auto ga = fa.get(), gb = fb.get();
  std::set<std::int32_t> all(ga.begin(), ga.end());
  all.insert(gb.begin(), gb.end());
  EXPECT_EQ(all.size(), 50u) << "no number twice";
  EXPECT_EQ(*all.begin(), 5);
  EXPECT_EQ(*all.rbegin(), 54);
}

INSTANTIATE_TEST_SUITE_P(Products, CounterOnEveryProduct,
                         ::testing::Values(db::testing::Backend::SqliteNative, db::testing::Backend::SqliteOdbc,
                                           db::testing::Backend::PostgresOdbc),
                         [](const auto& info) { return std::string(db::testing::backend_name(info.param)); });

}  // namespace
}  // namespace quorin
