// Side units of work on SQLite (the caller's own connection, rows after the unit's end) and on
// PostgreSQL (a second connection): a log row survives the caller's rollback, a counter drawn
// inside a rolled-back unit of work is not handed out again to a concurrent writer, and no call
// waits on the busy timeout (the caller's connection has a short one: a call that waited for a
// lock would fail).
#include "platform/db/side_work.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/db/enlistment.h"
#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"

namespace platform::db {
namespace {

using testing::Backend;
using testing::exec;

constexpr const char* kAdvance = "UPDATE qt_counter SET value = value + 1 WHERE name = ?";
constexpr const char* kRead = "SELECT value FROM qt_counter WHERE name = ?";

class SideWorkTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db_path_ = (folder_.path() / "side.db").string();
    ASSERT_NO_FATAL_FAILURE(testing::start_server(GetParam(), pg_connect_));
    Transaction setup;
    connect(setup);
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    for (const char* sql : {"DROP TABLE IF EXISTS qt_work", "DROP TABLE IF EXISTS qt_log",
                            "DROP TABLE IF EXISTS qt_counter",
                            "CREATE TABLE qt_work (id INTEGER NOT NULL PRIMARY KEY)",
                            "CREATE TABLE qt_log (id INTEGER NOT NULL PRIMARY KEY, text VARCHAR(40))",
                            "CREATE TABLE qt_counter (name VARCHAR(20) NOT NULL PRIMARY KEY, value INTEGER NOT NULL)",
                            "INSERT INTO qt_counter (name, value) VALUES ('doc', 0)"})
      exec(setup, sql);
    setup.commit();
    setup.disconnect();
  }

  // The caller: on SQLite with a busy timeout of 100 ms, so a call that waited for a lock fails.
  void connect_caller(Transaction& t) {
    connect(t);
    if (GetParam() == Backend::SqliteNative) {
      t.disconnect();
      t.dbparm = "Create='Yes',Timeout=100";
      t.connect();
    }
  }
  void connect(Transaction& t) { testing::connect(t, GetParam(), db_path_, pg_connect_); }
  bool sqlite() const { return GetParam() == Backend::SqliteNative; }

  // What another connection sees: only committed rows.
  std::int64_t count(const std::string& table) {
    Transaction reader;
    connect(reader);
    Row row;
    reader.select_into("SELECT COUNT(*) FROM " + table, {}, row);
    EXPECT_EQ(reader.sqlcode, 0) << reader.sqlerrtext;
    return row.empty() ? -1 : row[0].to_int64();
  }
  std::int64_t counter() {
    Transaction reader;
    connect(reader);
    Row row;
    reader.select_into(kRead, {Value::string("doc")}, row);
    EXPECT_EQ(reader.sqlcode, 0) << reader.sqlerrtext;
    return row.empty() ? -1 : row[0].to_int64();
  }
  static Params log_row(int id) { return {Value::long_(id), Value::string("log " + std::to_string(id))}; }

  testing::TempFolder folder_;
  std::string db_path_;
  std::string pg_connect_;
};

constexpr const char* kLog = "INSERT INTO qt_log (id, text) VALUES (?, ?)";

TEST_P(SideWorkTest, TheWayFollowsTheProduct) {
  Transaction t;
  connect_caller(t);
  EXPECT_EQ(SideWork(t).mode(), sqlite() ? SideWork::Mode::SameConnection : SideWork::Mode::SecondConnection);
}

TEST_P(SideWorkTest, ALogRowSurvivesWhateverTheCallersUnitOfWorkDoes) {
  enum class End { Commit, Rollback, Disconnect, EnlistedRollback, Destroyed };
  struct Case {
    End end;
    std::int64_t work_rows;
    const char* what;
  };
  const Case cases[] = {
      {End::Destroyed, 0, "the caller is destroyed while its unit is open: the log row stays"},
      {End::Rollback, 0, "the caller rolls back: the log row stays"},
      {End::Commit, 1, "the caller commits: both stay"},
      {End::Disconnect, 0, "DISCONNECT rolls back: the log row stays"},
      {End::EnlistedRollback, 0, "an enlisted caller's owner rolls back after the disconnect: the log row stays"},
  };
  int id = 0;
  for (const Case& c : cases) {
    auto caller = std::make_unique<Transaction>();
    Transaction& t = *caller;
    connect_caller(t);
    std::shared_ptr<rt::Enlistment> work;
    if (c.end == End::EnlistedRollback) work = t.enlist();
    ++id;
    exec(t, "INSERT INTO qt_work (id) VALUES (?)", {Value::long_(id)});
    const std::int64_t logs_before = count("qt_log");
    auto side = std::make_unique<SideWork>(t);
    const SideWork::Result r = side->write(kLog, log_row(id));
    EXPECT_EQ(r.sqlcode, 0) << c.what << ": " << r.sqlerrtext;
    // SQLite keeps the row for the end of the unit; a server writes it at once.
    EXPECT_EQ(r.deferred, sqlite()) << c.what;
    EXPECT_EQ(count("qt_log"), logs_before + (sqlite() ? 0 : 1)) << c.what;
    switch (c.end) {
      case End::Commit: t.commit(); break;
      case End::Rollback: t.rollback(); break;
      case End::Disconnect: t.disconnect(); break;
      case End::EnlistedRollback:
        t.disconnect();
        work->rollback();
        break;
      case End::Destroyed:
        side.reset();
        caller.reset();
        break;
    }
    if (caller) {
      EXPECT_EQ(t.sqlcode, 0) << c.what << ": " << t.sqlerrtext;
    }
    EXPECT_EQ(count("qt_log"), logs_before + 1) << c.what;
    Transaction reader;
    connect(reader);
    Row row;
    reader.select_into("SELECT COUNT(*) FROM qt_work WHERE id = ?", {Value::long_(id)}, row);
    EXPECT_EQ(row.empty() ? -1 : row[0].to_int64(), c.work_rows) << c.what;
    if (side) {
      EXPECT_TRUE(side->take_errors().empty()) << c.what;
    }
  }
}

TEST_P(SideWorkTest, WithoutAnOpenUnitTheRowIsWrittenAtOnce) {
  Transaction t;
  connect_caller(t);
  SideWork side(t);
  const SideWork::Result r = side.write(kLog, log_row(1));
  EXPECT_EQ(r.sqlcode, 0) << r.sqlerrtext;
  EXPECT_FALSE(r.deferred);
  EXPECT_EQ(count("qt_log"), 1);
  // The caller's next unit is its own: rolling it back leaves the row.
  exec(t, "INSERT INTO qt_work (id) VALUES (1)");
  t.rollback();
  EXPECT_EQ(count("qt_log"), 1);
  EXPECT_EQ(count("qt_work"), 0);
}

TEST_P(SideWorkTest, FailuresAreReportedNeverSwallowed) {
  Transaction t;
  SideWork unconnected(t);
  EXPECT_EQ(unconnected.write(kLog, log_row(1)).sqlcode, -1);
  EXPECT_FALSE(unconnected.draw(kAdvance, kRead, {Value::string("doc")}).has_value());

  connect_caller(t);
  exec(t, "INSERT INTO qt_work (id) VALUES (1)");
  SideWork side(t);
  const SideWork::Result bad = side.write("INSERT INTO qt_nowhere (id) VALUES (1)");
  EXPECT_EQ(bad.sqlcode, -1) << "a statement that cannot run is refused at once";
  EXPECT_FALSE(bad.sqlerrtext.empty());
  SideWork::Result missing;
  EXPECT_FALSE(side.draw(kAdvance, kRead, {Value::string("nothing")}, &missing).has_value());
  EXPECT_EQ(missing.sqlcode, -1);
  EXPECT_NE(missing.sqlerrtext.find("no row"), std::string::npos) << missing.sqlerrtext;

  // Two rows with the same key: on SQLite the second fails only when it is written, after the
  // caller's unit; the failure is kept for take_errors. A server refuses it at once.
  EXPECT_EQ(side.write(kLog, log_row(7)).sqlcode, 0);
  const SideWork::Result twice = side.write(kLog, log_row(7));
  t.rollback();
  if (sqlite()) {
    EXPECT_EQ(twice.sqlcode, 0);
    const auto errors = side.take_errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("UNIQUE"), std::string::npos) << errors[0];
  } else {
    EXPECT_EQ(twice.sqlcode, -1);
  }
  EXPECT_TRUE(side.take_errors().empty()) << "reading the errors clears them";
  EXPECT_EQ(count("qt_log"), 1);
  EXPECT_EQ(count("qt_work"), 0) << "the side work's failures do not touch the caller's work";
}

TEST_P(SideWorkTest, ACounterDrawnInARolledBackUnitIsNotHandedOutAgain) {
  Transaction a;
  connect_caller(a);
  exec(a, "INSERT INTO qt_work (id) VALUES (1)");  // the caller's unit is open
  SideWork side_a(a);
  SideWork::Result r;
  const auto first = side_a.draw(kAdvance, kRead, {Value::string("doc")}, &r);
  ASSERT_TRUE(first.has_value()) << r.sqlerrtext;
  EXPECT_EQ(*first, 1);

  // A concurrent writer draws the same counter. On SQLite it waits for the caller's write lock
  // (that is the serialisation, with the default 10 s timeout); a server's second connection
  // holds no lock, so it does not wait at all.
  auto concurrent = std::async(std::launch::async, [this] {
    Transaction b;
    connect(b);
    SideWork side_b(b);
    SideWork::Result rb;
    auto v = side_b.draw(kAdvance, kRead, {Value::string("doc")}, &rb);
    return v ? *v : -1;
  });
  if (!sqlite()) {
    ASSERT_EQ(concurrent.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the concurrent draw waited for the caller";
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // likely waiting by now; either way is right
  }
  a.rollback();
  EXPECT_EQ(a.sqlcode, 0) << a.sqlerrtext;
  EXPECT_EQ(concurrent.get(), 2) << "the concurrent writer gets the next number, not the rolled-back one";
  EXPECT_EQ(counter(), 2);
  EXPECT_EQ(count("qt_work"), 0) << "the caller's own work is rolled back";

  // The caller draws again, inside a unit that commits.
  exec(a, "INSERT INTO qt_work (id) VALUES (2)");
  const auto third = side_a.draw(kAdvance, kRead, {Value::string("doc")}, &r);
  ASSERT_TRUE(third.has_value()) << r.sqlerrtext;
  EXPECT_EQ(*third, 3);
  a.commit();
  EXPECT_EQ(counter(), 3);
  EXPECT_EQ(count("qt_work"), 1);
  EXPECT_TRUE(side_a.take_errors().empty());
}

TEST_P(SideWorkTest, AnEnlistedCallersDrawSurvivesTheOwnersRollback) {
  Transaction a;
  connect_caller(a);
  auto work = a.enlist();
  exec(a, "INSERT INTO qt_work (id) VALUES (1)");
  SideWork side(a);
  EXPECT_EQ(side.draw(kAdvance, kRead, {Value::string("doc")}).value_or(-1), 1);
  EXPECT_EQ(side.write(kLog, log_row(1)).sqlcode, 0);
  a.disconnect();  // handed over with the side work waiting on it
  work->rollback();
  EXPECT_EQ(counter(), 1);
  EXPECT_EQ(count("qt_log"), 1);
  EXPECT_EQ(count("qt_work"), 0);
}

// What the SQLite way rests on: after ROLLBACK TO the unit's own savepoint the write lock is
// still held, so no other writer can come between the rollback and the redo.
TEST(SqliteRollbackThen, KeepsTheWriteLockFromTheRollbackToTheRedo) {
  testing::TempFolder folder;
  auto driver = make_sqlite_driver();
  ConnectParams params;
  params.database = (folder.path() / "lock.db").string();
  params.dbparm = "Create='Yes',Timeout=0";
  auto a = driver->connect(params);
  a->prepare("CREATE TABLE t (id INTEGER PRIMARY KEY)")->execute({});
  a->commit();
  EXPECT_FALSE(a->in_unit());
  a->prepare("INSERT INTO t (id) VALUES (1)")->execute({});
  EXPECT_TRUE(a->in_unit());
  auto b = driver->connect(params);
  bool other_writer_refused = false;
  a->rollback_then([&](Connection& c) {
    try {
      b->prepare("INSERT INTO t (id) VALUES (3)")->execute({});
    } catch (const DbError& e) {
      other_writer_refused = std::string(e.what()).find("locked") != std::string::npos;
    }
    c.prepare("INSERT INTO t (id) VALUES (2)")->execute({});
  });
  EXPECT_TRUE(other_writer_refused) << "another writer came between the rollback and the redo";
  EXPECT_FALSE(a->in_unit());
  auto ids = b->prepare("SELECT id FROM t ORDER BY id");
  ids->execute({});
  Row row;
  std::vector<std::int64_t> seen;
  while (ids->fetch(row)) seen.push_back(row[0].to_int64());
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2})) << "the unit's row rolled back, the redo's committed";
}

INSTANTIATE_TEST_SUITE_P(Products, SideWorkTest, ::testing::Values(Backend::SqliteNative, Backend::PostgresOdbc),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return std::string(testing::backend_name(info.param));
                         });

}  // namespace
}  // namespace platform::db
