// The object context: the vote and enlisted transactions, the current context per thread, the
// application server object and the ASP objects reached through Item.
#include "platform/comrt/context.h"

#include <gtest/gtest.h>

#include "platform/asp/request_context.h"
#include "platform/automation/dispatch_object.h"
#include "platform/comrt/activation.h"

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
    EXPECT_EQ(ctx.end_work(), c.outcome) << c.what;
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_EQ(log[0], c.outcome == WorkOutcome::Committed ? "db commit" : "db rollback") << c.what;
    EXPECT_EQ(ctx.enlisted(), 0u);
  }
}

TEST(ObjectContext, AFailedCommitRollsBackTheRest) {
  ObjectContext ctx;
  std::vector<std::string> log;
  ctx.enlist(std::make_shared<Recorder>(&log, "a", true));
  ctx.enlist(std::make_shared<Recorder>(&log, "b"));
  EXPECT_EQ(ctx.end_work(), WorkOutcome::RolledBack);
  EXPECT_EQ(log, (std::vector<std::string>{"a rollback", "b rollback"}));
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
