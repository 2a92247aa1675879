// The object context: the vote and enlisted transactions (recorders, and real SQLite
// transactions that disconnect before the work ends), the current context per thread, the
// application server object and the ASP objects reached through Item.
#include "platform/comrt/context.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/asp/request_context.h"
#include "platform/automation/dispatch_object.h"
#include "platform/comrt/activation.h"
#include "platform/db/transaction.h"

namespace platform::comrt {
namespace {

using namespace automation;

struct Recorder : Enlistment {
  std::vector<std::string>* log;
  std::string name;
  bool fail_commit = false;
  Recorder(std::vector<std::string>* l, std::string n, bool f = false) : log(l), name(std::move(n)), fail_commit(f) {}
  void commit() override {
    if (fail_commit) throw std::runtime_error("commit failed");
    log->push_back(name + " commit");
  }
  void rollback() override { log->push_back(name + " rollback"); }
};

TEST(ObjectContext, VoteDecidesTheOutcomeOfEnlistedTransactions) {
  struct Case {
    void (ObjectContext::*vote)();
    WorkOutcome outcome;
    const char* what;
  };
  const Case cases[] = {
      {nullptr, WorkOutcome::Committed, "no vote: COM+ starts consistent"},
      {&ObjectContext::set_complete, WorkOutcome::Committed, "SetComplete"},
      {&ObjectContext::set_abort, WorkOutcome::RolledBack, "SetAbort"},
      {&ObjectContext::enable_commit, WorkOutcome::Committed, "EnableCommit"},
      {&ObjectContext::disable_commit, WorkOutcome::RolledBack, "DisableCommit"},
  };
  for (const Case& c : cases) {
    ObjectContext ctx;
    std::vector<std::string> log;
    auto t = std::make_shared<Recorder>(&log, "db");
    ctx.enlist(t);
    ctx.enlist(t);  // once only
    if (c.vote) (ctx.*c.vote)();
    const WorkResult r = ctx.end_work();
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_EQ(r.voted_commit, c.outcome == WorkOutcome::Committed) << c.what;
    EXPECT_TRUE(r.errors.empty()) << c.what;
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_EQ(log[0], c.outcome == WorkOutcome::Committed ? "db commit" : "db rollback") << c.what;
    EXPECT_EQ(ctx.enlisted(), 0u);
  }
}

TEST(ObjectContext, AFailedCommitSaysWhatWasCommittedAndWhatRolledBack) {
  struct Case {
    std::vector<bool> fail;  // per transaction, in enlistment order: its commit fails
    WorkOutcome outcome;
    std::vector<std::string> log;
    std::size_t committed, rolled_back;
    const char* what;
  };
  const Case cases[] = {
      {{true, false}, WorkOutcome::RolledBack, {"t0 rollback", "t1 rollback"}, 0, 2,
       "the first commit fails: nothing is committed"},
      {{false, true, false}, WorkOutcome::PartlyCommitted, {"t0 commit", "t1 rollback", "t2 rollback"}, 1, 2,
       "a later commit fails: the first stays committed and the report says so"},
      {{false, false}, WorkOutcome::Committed, {"t0 commit", "t1 commit"}, 2, 0, "no failure"},
  };
  for (const Case& c : cases) {
    ObjectContext ctx;
    std::vector<std::string> log;
    for (std::size_t i = 0; i < c.fail.size(); ++i)
      ctx.enlist(std::make_shared<Recorder>(&log, "t" + std::to_string(i), c.fail[i]));
    ctx.set_complete();
    const WorkResult r = ctx.end_work();
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_TRUE(r.voted_commit) << c.what;
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_EQ(r.committed, c.committed) << c.what;
    EXPECT_EQ(r.rolled_back, c.rolled_back) << c.what;
    const bool failed = c.outcome != WorkOutcome::Committed;
    ASSERT_EQ(r.errors.size(), failed ? 1u : 0u) << c.what;
    if (failed) {
      EXPECT_EQ(r.errors[0], "commit failed") << c.what;
    }
  }
  EXPECT_STREQ(outcome_name(WorkOutcome::PartlyCommitted), "partly committed");
}

TEST(ObjectContext, ADoomedUnitRollsBackWhateverTheLaterVote) {
  ObjectContext ctx;
  std::vector<std::string> log;
  ctx.enlist(std::make_shared<Recorder>(&log, "db"));
  ctx.doom();
  ctx.set_complete();
  const WorkResult r = ctx.end_work();
  EXPECT_EQ(r.outcome, WorkOutcome::RolledBack);
  EXPECT_FALSE(r.voted_commit);
  EXPECT_EQ(log, (std::vector<std::string>{"db rollback"}));
  EXPECT_FALSE(ctx.doomed()) << "the next unit of work starts afresh";
}

TEST(ObjectContext, AContextThatNeverEndsItsWorkRollsItBack) {
  std::vector<std::string> log;
  {
    ObjectContext ctx;
    ctx.enlist(std::make_shared<Recorder>(&log, "db"));
    ctx.set_complete();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"db rollback"}));
}

// A component's unit of work on a real SQLite file: connect, insert, vote, DISCONNECT (as the
// component base's deactivate does), then the host ends the work. Without a context the
// component commits or rolls back itself before it disconnects.
class ContextWithDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorin-context-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    db::Transaction setup;
    open(setup, "a.db");
    setup.execute("CREATE TABLE t (id INTEGER PRIMARY KEY)");
    setup.commit();
    db::Transaction other;
    open(other, "b.db");
    other.execute("CREATE TABLE p (id INTEGER PRIMARY KEY)");
    other.execute("CREATE TABLE c (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)");
    other.commit();
    ASSERT_EQ(other.sqlcode, 0) << other.sqlerrtext;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void open(db::Transaction& t, const char* file) {
    t.dbms = "SQLITE";
    t.database = (folder_ / file).string();
    t.dbparm = "Create='Yes',Timeout=300";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  }
  std::int64_t rows(const char* file, const char* table) {
    db::Transaction reader;
    open(reader, file);
    db::Row row;
    reader.select_into(std::string("SELECT COUNT(*) FROM ") + table, {}, row);
    return row.empty() ? -1 : row[0].to_int64();
  }
  std::filesystem::path folder_;
};

TEST_F(ContextWithDatabase, EachVoteWithAndWithoutAContext) {
  enum class Vote { None, Complete, Abort, Enable, Disable };
  struct Case {
    bool context;
    Vote vote;
    std::int64_t kept;
    const char* what;
  };
  const Case cases[] = {
      {true, Vote::Complete, 1, "SetComplete: committed after the disconnect"},
      {true, Vote::Abort, 0, "SetAbort: nothing is kept"},
      {true, Vote::Enable, 1, "EnableCommit: consistent, committed"},
      {true, Vote::Disable, 0, "DisableCommit: inconsistent, rolled back"},
      {true, Vote::None, 1, "no vote: a unit starts consistent"},
      {false, Vote::Complete, 1, "no context, complete: the component commits itself"},
      {false, Vote::Abort, 0, "no context, abort: the component rolls back itself"},
      {false, Vote::None, 0, "no context, no vote: DISCONNECT rolls back, as ever"},
  };
  for (const Case& c : cases) {
    ObjectContext ctx;
    {
      ContextScope scope(c.context ? &ctx : nullptr);
      db::Transaction t;
      open(t, "a.db");
      if (ObjectContext* current = get_context_service("TransactionServer")) current->enlist(t.enlist());
      t.execute("INSERT INTO t (id) VALUES (1)");
      ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
      ObjectContext* service = get_context_service("TransactionServer");
      switch (c.vote) {
        case Vote::None: break;
        case Vote::Complete: service ? service->set_complete() : t.commit(); break;
        case Vote::Abort: service ? service->set_abort() : t.rollback(); break;
        case Vote::Enable: service->enable_commit(); break;
        case Vote::Disable: service->disable_commit(); break;
      }
      t.disconnect();
      ASSERT_EQ(t.sqlcode, 0) << c.what << ": " << t.sqlerrtext;
    }
    if (c.context) {
      EXPECT_EQ(rows("a.db", "t"), 0) << c.what << ": nothing is committed before the work ends";
      const WorkResult r = ctx.end_work();
      EXPECT_EQ(r.outcome, c.kept ? WorkOutcome::Committed : WorkOutcome::RolledBack) << c.what;
      EXPECT_TRUE(r.errors.empty()) << c.what;
    }
    EXPECT_EQ(rows("a.db", "t"), c.kept) << c.what;
    db::Transaction clean;
    open(clean, "a.db");
    clean.execute("DELETE FROM t");
    clean.commit();
  }
}

TEST_F(ContextWithDatabase, AFailureDuringTheCommitIsReportedAndRollsBackTheRest) {
  ObjectContext ctx;
  db::Transaction first, second;
  open(first, "a.db");
  open(second, "b.db");
  ctx.enlist(first.enlist());
  ctx.enlist(second.enlist());
  first.execute("INSERT INTO t (id) VALUES (1)");
  second.execute("INSERT INTO p (id) VALUES (1)");
  second.execute("INSERT INTO c (id, pid) VALUES (1, 42)");  // a deferred check: fails at COMMIT
  first.disconnect();
  second.disconnect();
  ctx.set_complete();
  const WorkResult r = ctx.end_work();
  EXPECT_EQ(r.outcome, WorkOutcome::PartlyCommitted);
  EXPECT_EQ(r.committed, 1u);
  EXPECT_EQ(r.rolled_back, 1u);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("FOREIGN KEY"), std::string::npos) << r.errors[0];
  EXPECT_EQ(rows("a.db", "t"), 1);
  EXPECT_EQ(rows("b.db", "p"), 0);
}

TEST(ObjectContext, CurrentContextIsScopedAndTheServiceIsInvalidOutside) {
  EXPECT_EQ(current_context(), nullptr);
  EXPECT_EQ(get_context_service("TransactionServer"), nullptr);
  ObjectContext outer, inner;
  {
    ContextScope a(&outer);
    EXPECT_EQ(get_context_service("TransactionServer"), &outer);
    EXPECT_EQ(get_context_service("OtherService"), nullptr);
    {
      ContextScope b(&inner);
      EXPECT_EQ(current_context(), &inner);
    }
    EXPECT_EQ(current_context(), &outer);
  }
  EXPECT_EQ(current_context(), nullptr);
}

TEST(ObjectContext, AspObjectsAreReachedThroughTheApplicationServer) {
  asp::RequestContext request;
  request.add(asp::Scope::session, "APP_NAME", "orvex");
  ObjectContext ctx;
  ctx.set_item("Session", request.item("Session"));
  ContextScope scope(&ctx);

  ComPtr<IDispatch> server;
  ASSERT_EQ(create_by_progid("MTxAS.AppServer.1", IID_IDispatch, server.out_void()), S_OK);
  Variant context;
  ASSERT_EQ(invoke_by_name(server.get(), "GetObjectContext", DISPATCH_METHOD, {}, &context), S_OK);
  ASSERT_EQ(context.vt(), VT_DISPATCH);
  Variant session;
  ASSERT_EQ(invoke_by_name(context.get()->pdispVal, "Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                           {Variant::string("session")}, &session), S_OK);
  ASSERT_EQ(session.vt(), VT_DISPATCH);
  Variant value;
  ASSERT_EQ(invoke_by_name(session.get()->pdispVal, "Contents", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                           {Variant::string("app_name")}, &value), S_OK);
  EXPECT_EQ(value.to_text(), "orvex");
  EXPECT_EQ(invoke_by_name(context.get()->pdispVal, "SetAbort", DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_FALSE(ctx.consistent());
}

TEST(ObjectContext, OutsideAContextTheApplicationServerAnswersNothing) {
  ComPtr<IDispatch> server;
  ASSERT_EQ(create_by_progid("MTxAS.AppServer.1", IID_IDispatch, server.out_void()), S_OK);
  Variant context;
  ASSERT_EQ(invoke_by_name(server.get(), "GetObjectContext", DISPATCH_METHOD, {}, &context), S_OK);
  EXPECT_EQ(context.vt(), VT_DISPATCH);
  EXPECT_EQ(context.get()->pdispVal, nullptr);
}

TEST(ModuleLock, NeverGoesBelowZero) {
  std::atomic<std::int32_t> count{0};
  module_lock(&count, 1);
  module_lock(&count, 0);
  module_lock(&count, 0);
  EXPECT_EQ(count.load(), 0);
  module_lock(&count, 1);
  EXPECT_EQ(count.load(), 1);
}

}  // namespace
}  // namespace platform::comrt
