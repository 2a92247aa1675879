// The session's sqlca: one per session, shared by the session's objects and global functions,
// gone with the session; its statements in the session's trace without values or passwords.
#include "platform/db/session_transaction.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/db/test_backends.h"
#include "platform/runtime/classdef.h"

namespace platform::db {
namespace {

// A business object that works on its session's sqlca, as every component does.
class sqlca_user : public rt::Object {
  QUORIN_DECLARE_CLASS(sqlca_user)

 public:
  std::int64_t of_handle() { return sqlca(session()).dbhandle(); }
};

QUORIN_CLASS(sqlca_user, rt::Object) { c.function("of_handle", &sqlca_user::of_handle, {}); }

std::shared_ptr<const rt::ClassRegistry> registry() {
  auto r = std::make_shared<rt::ClassRegistry>();
  r->add(sqlca_user::static_class());
  return r;
}

// A global function of the system: it takes the session it works in.
bool f_is_connected(rt::Session& session) { return sqlca(session).is_connected(); }

class FixedClock : public rt::Clock {
 public:
  rt::DateTime now() const override { return *rt::DateTime::parse("2026-01-02 03:04:05"); }
};

class SessionTransactionTest : public ::testing::Test {
 protected:
  void connect(Transaction& t) {
    t.dbms = "SQLITE";
    t.database = (folder_.path() / "s.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  }
  testing::TempFolder folder_;
};

TEST_F(SessionTransactionTest, OnePerSessionSharedByItsObjectsAndGlobalFunctions) {
  rt::Session a(registry()), b(registry());
  Transaction& t = sqlca(a);
  EXPECT_EQ(&sqlca(a), &t);
  EXPECT_NE(&sqlca(b), &t);
  EXPECT_FALSE(f_is_connected(a));
  connect(t);
  EXPECT_TRUE(f_is_connected(a));
  EXPECT_FALSE(f_is_connected(b));
  auto o = a.create("sqlca_user");
  EXPECT_EQ(o->invoke("of_handle", {}).as_longlong(), t.dbhandle());
  EXPECT_EQ(b.create("sqlca_user")->invoke("of_handle", {}).as_longlong(), 0);
}

TEST_F(SessionTransactionTest, WhatIsNotCommittedGoesWithTheSession) {
  {
    rt::Session s(registry());
    connect(sqlca(s));
    sqlca(s).execute("CREATE TABLE t (id INTEGER)");
    sqlca(s).commit();
    sqlca(s).execute("INSERT INTO t VALUES (1)");
    ASSERT_EQ(sqlca(s).sqlcode, 0);
  }
  Transaction check;
  connect(check);
  Row row;
  check.select_into("SELECT count(*) FROM t", {}, row);
  ASSERT_EQ(check.sqlcode, 0) << check.sqlerrtext;
  EXPECT_EQ(row.at(0).to_int64(), 0);
}

TEST_F(SessionTransactionTest, StatementsReachTheSessionTraceWithoutValuesOrPasswords) {
  rt::Session s(registry(), {}, "tellavo");
  s.set_clock(std::make_shared<FixedClock>());
  Transaction& t = sqlca(s);
  t.logpass = "s3nh@";
  connect(t);  // before the trace: not recorded
  t.execute("CREATE TABLE u (name VARCHAR(20), pass VARCHAR(20))");

  const auto file = folder_.path() / "sql.pbp";
  ASSERT_EQ(s.trace().open(file, 1), rt::TraceStatus::ok);
  ASSERT_EQ(s.trace().begin("tellavo"), rt::TraceStatus::ok);
  t.execute("INSERT INTO u VALUES (?, ?)", {rt::Value::string("ana"), rt::Value::string("valor-secreto")});
  ASSERT_EQ(s.trace().enable(rt::TraceActivity::Esql), rt::TraceStatus::ok);
  t.execute("INSERT INTO u VALUES (?, ?)", {rt::Value::string("bia"), rt::Value::string("valor-secreto")});
  t.execute("INSERT INTO nowhere VALUES (1)");
  t.commit();
  t.disconnect();
  ASSERT_EQ(s.trace().enable(rt::TraceActivity::Esql, false), rt::TraceStatus::ok);
  t.dbms = "TRACE SQLITE";  // the database trace's prefix: the session trace still decides
  connect(t);
  t.execute("DELETE FROM u");
  ASSERT_EQ(s.trace().close(), rt::TraceStatus::ok);

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> sql;
  for (std::string line; std::getline(text, line);)
    if (auto at = line.find("\tSQL\t"); at != std::string::npos) sql.push_back(line.substr(at + 5));
  ASSERT_EQ(sql.size(), 4u) << text.str();
  EXPECT_EQ(sql[0], "EXECUTE: INSERT INTO u VALUES (?, ?) (2 host variables) -> SQLCode 0, SQLNRows 1");
  EXPECT_EQ(sql[1].rfind("EXECUTE: INSERT INTO nowhere VALUES (1) -> SQLCode -1", 0), 0u) << sql[1];
  EXPECT_EQ(sql[2], "COMMIT -> SQLCode 0, SQLNRows 0");
  EXPECT_EQ(sql[3].rfind("DISCONNECT", 0), 0u) << sql[3];
  EXPECT_EQ(text.str().find("valor-secreto"), std::string::npos);
  EXPECT_EQ(text.str().find("s3nh@"), std::string::npos);
  EXPECT_EQ(text.str().find("DELETE"), std::string::npos);
}

TEST_F(SessionTransactionTest, ATransactionKeptPastItsSessionTracesNothing) {
  Transaction kept;
  {
    rt::Session s(registry());
    kept.set_trace_sink(session_trace_sink(s));
    ASSERT_EQ(s.trace().open(folder_.path() / "gone.pbp", 1), rt::TraceStatus::ok);
    ASSERT_EQ(s.trace().enable(rt::TraceActivity::Esql), rt::TraceStatus::ok);
    ASSERT_EQ(s.trace().begin("x"), rt::TraceStatus::ok);
  }
  kept.dbms = "TRACE SQLITE";
  connect(kept);  // reaches the sink, which finds no session
  kept.execute("CREATE TABLE t (id INTEGER)");
  EXPECT_EQ(kept.sqlcode, 0) << kept.sqlerrtext;
}

}  // namespace
}  // namespace platform::db
