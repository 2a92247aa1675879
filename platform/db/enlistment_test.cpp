// Enlistment of a transaction in a unit of work that another owner ends: DISCONNECT hands the
// open unit over, the owner's commit or rollback ends it and closes the connection, a CONNECT
// with the same settings takes the connection back, and a failed commit rolls back and says so.
#include "platform/db/enlistment.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"

namespace platform::db {
namespace {

using testing::Backend;
using testing::exec;

class Enlisted : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db_path_ = (folder_.path() / "work.db").string();
    ASSERT_NO_FATAL_FAILURE(testing::start_server(GetParam(), pg_connect_));
    Transaction setup;
    connect(setup);
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    exec(setup, "DROP TABLE IF EXISTS qt_work");
    exec(setup, "CREATE TABLE qt_work (id INTEGER NOT NULL PRIMARY KEY)");
    setup.commit();
    setup.disconnect();
  }
  void connect(Transaction& t) { testing::connect(t, GetParam(), db_path_, pg_connect_); }
  // Rows another connection sees: only committed ones.
  std::int64_t committed_rows() {
    Transaction reader;
    connect(reader);
    Row row;
    reader.select_into("SELECT COUNT(*) FROM qt_work", {}, row);
    EXPECT_EQ(reader.sqlcode, 0) << reader.sqlerrtext;
    return row.empty() ? -1 : row[0].to_int64();
  }

  testing::TempFolder folder_;
  std::string db_path_;
  std::string pg_connect_;
};

TEST_P(Enlisted, TheOwnerEndsTheUnitThatDisconnectHandedOver) {
  enum class End { Commit, Rollback, NotEnlisted };
  struct Case {
    End end;
    std::int64_t rows;
    const char* what;
  };
  const Case cases[] = {
      {End::Commit, 1, "owner commits after the disconnect: the insert is kept"},
      {End::Rollback, 0, "owner rolls back: nothing is kept"},
      {End::NotEnlisted, 0, "without an owner DISCONNECT rolls back, as ever"},
  };
  for (const Case& c : cases) {
    Transaction t;
    connect(t);
    std::shared_ptr<rt::Enlistment> work;
    if (c.end != End::NotEnlisted) work = t.enlist();
    EXPECT_EQ(t.is_enlisted(), c.end != End::NotEnlisted) << c.what;
    exec(t, "INSERT INTO qt_work (id) VALUES (1)");
    t.disconnect();
    EXPECT_EQ(t.sqlcode, 0) << c.what << ": " << t.sqlerrtext;
    EXPECT_FALSE(t.is_connected()) << c.what;
    EXPECT_EQ(t.dbhandle(), 0) << c.what;
    auto* held = dynamic_cast<EnlistedWork*>(work.get());
    if (held) {
      EXPECT_EQ(held->held(), 1u) << c.what << ": the connection stays open for the owner";
      EXPECT_EQ(committed_rows(), 0) << c.what << ": nothing is committed before the owner ends it";
      if (c.end == End::Commit) work->commit();
      else work->rollback();
      EXPECT_EQ(held->held(), 0u) << c.what << ": closed once ended";
      EXPECT_FALSE(t.is_enlisted()) << c.what << ": the transaction leaves the unit";
    }
    EXPECT_EQ(committed_rows(), c.rows) << c.what;
    // Whatever happened, the table is empty again for the next case.
    Transaction clean;
    connect(clean);
    exec(clean, "DELETE FROM qt_work");
    clean.commit();
  }
}

TEST_P(Enlisted, TheOwnerAlsoEndsTheUnitOfAStillConnectedTransaction) {
  Transaction t;
  connect(t);
  auto work = t.enlist();
  EXPECT_EQ(t.enlist(), work) << "enlisting twice gives the same enlistment";
  exec(t, "INSERT INTO qt_work (id) VALUES (1)");
  work->commit();
  EXPECT_TRUE(t.is_connected());
  EXPECT_FALSE(t.is_enlisted());
  EXPECT_EQ(committed_rows(), 1);
  // Not enlisted any more: the next unit is the transaction's own again.
  exec(t, "INSERT INTO qt_work (id) VALUES (2)");
  t.disconnect();
  EXPECT_EQ(committed_rows(), 1);
}

TEST_P(Enlisted, ADestroyedTransactionLeavesItsUnitToTheOwner) {
  auto t = std::make_unique<Transaction>();
  connect(*t);
  auto work = t->enlist();
  exec(*t, "INSERT INTO qt_work (id) VALUES (1)");
  t.reset();
  EXPECT_EQ(committed_rows(), 0);
  work->commit();
  EXPECT_EQ(committed_rows(), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, Enlisted,
                         ::testing::Values(Backend::SqliteNative, Backend::SqliteOdbc, Backend::PostgresOdbc),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return std::string(testing::backend_name(info.param));
                         });

class EnlistedSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    Transaction setup;
    open(setup);
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    exec(setup, "CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    exec(setup,
         "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id) "
         "DEFERRABLE INITIALLY DEFERRED)");
    setup.commit();
  }
  // A short busy timeout: a second connection waiting for the held one fails fast.
  void open(Transaction& t) {
    t.dbms = "SQLITE";
    t.database = (folder_.path() / "w.db").string();
    t.dbparm = "Create='Yes',Timeout=300";
    t.connect();
  }
  std::int64_t count(const char* table) {
    Transaction reader;
    open(reader);
    Row row;
    reader.select_into(std::string("SELECT COUNT(*) FROM ") + table, {}, row);
    return row.empty() ? -1 : row[0].to_int64();
  }
  testing::TempFolder folder_;
};

TEST_F(EnlistedSqlite, ConnectingAgainTakesTheHeldConnectionBack) {
  Transaction t;
  open(t);
  auto work = t.enlist();
  exec(t, "INSERT INTO parent (id) VALUES (1)");
  t.disconnect();
  open(t);  // a new connection would wait for the held one's write lock and fail
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  EXPECT_EQ(static_cast<EnlistedWork*>(work.get())->held(), 0u);
  exec(t, "INSERT INTO parent (id) VALUES (2)");
  t.disconnect();
  work->commit();
  EXPECT_EQ(count("parent"), 2);
}

TEST_F(EnlistedSqlite, AFailedCommitRollsBackClosesAndTellsTheOwner) {
  Transaction t;
  open(t);
  auto work = t.enlist();
  exec(t, "INSERT INTO parent (id) VALUES (1)");
  exec(t, "INSERT INTO child (id, parent_id) VALUES (1, 99)");  // checked at COMMIT
  t.disconnect();
  try {
    work->commit();
    ADD_FAILURE() << "the commit must fail";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("FOREIGN KEY"), std::string::npos) << e.what();
  }
  EXPECT_EQ(static_cast<EnlistedWork*>(work.get())->held(), 0u);
  EXPECT_EQ(count("parent"), 0) << "the rest of the unit is rolled back, not left open";
  // The write lock is free again: another connection writes at once.
  Transaction other;
  open(other);
  exec(other, "INSERT INTO parent (id) VALUES (5)");
  other.commit();
  EXPECT_EQ(other.sqlcode, 0) << other.sqlerrtext;
}

}  // namespace
}  // namespace platform::db
