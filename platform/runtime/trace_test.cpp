// The session trace: the whole file of a traced run under a test clock (header, block, routine,
// object, error and user records), what each switch leaves out, the order of operations, and
// that argument values never reach the file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/runtime/classdef.h"
#include "platform/runtime/session.h"

namespace platform::rt {
namespace {

// Advances 10 microseconds at every reading, from a fixed start.
class StepClock : public Clock {
 public:
  DateTime now() const override {
    const DateTime start = *DateTime::parse("2026-03-04 10:00:00");
    return DateTime::from_microseconds(start.microseconds() + 10 * reads_++);
  }

 private:
  mutable std::int64_t reads_ = 0;
};

class traced_probe : public Object {
  QUORIN_DECLARE_CLASS(traced_probe)

 public:
  std::string of_login(const std::string& as_password) { return as_password.empty() ? "vazio" : "ok"; }
  std::int32_t of_outer() { return invoke("of_inner", {}).as_long(); }
  std::int32_t of_inner() { throw RuntimeError("falha interna"); }
  std::int32_t of_make() {
    session().create("traced_probe");
    return 1;
  }
  std::int32_t ue_ping() { return 1; }
};

QUORIN_CLASS(traced_probe, Object) {
  c.function("of_login", &traced_probe::of_login, {"as_password"});
  c.function("of_outer", &traced_probe::of_outer, {});
  c.function("of_inner", &traced_probe::of_inner, {});
  c.function("of_make", &traced_probe::of_make, {});
  c.event("ue_ping", &traced_probe::ue_ping, {});
}

std::shared_ptr<const ClassRegistry> registry() {
  auto r = std::make_shared<ClassRegistry>();
  r->add(traced_probe::static_class());
  return r;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("quorin_trace_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    session_ = std::make_unique<Session>(registry(), LibraryList({"/libs/quorin.pbd", "/libs/app.pbd"}), "tellavo");
    session_->set_clock(std::make_shared<StepClock>());
  }
  void TearDown() override {
    session_.reset();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
  std::unique_ptr<Session> session_;
};

TEST_F(TraceTest, TheWholeFileOfATracedRun) {
  Trace& t = session_->trace();
  const auto file = folder_ / "run.pbp";
  ASSERT_EQ(t.open(file, 2), TraceStatus::ok);  // clock read: 0
  for (TraceActivity a : {TraceActivity::Routine, TraceActivity::ObjectCreate, TraceActivity::ObjectDestroy,
                          TraceActivity::Error, TraceActivity::Esql})
    ASSERT_EQ(t.enable(a), TraceStatus::ok);
  ASSERT_EQ(t.begin("tellavo"), TraceStatus::ok);
  {
    ObjectRef o = session_->create("traced_probe");
    EXPECT_EQ(o->invoke("of_login", {Value::string("s3nh@-secreta")}).as_string(), "ok");
    EXPECT_THROW(o->invoke("of_outer", {}), RuntimeError);
    EXPECT_EQ(o->invoke("of_make", {}).as_long(), 1);
    EXPECT_EQ(o->trigger_event("ue_ping", {}).as_long(), 1);
    t.user(0, "d_msg01ext\tquorin.pbd\nsegunda linha");
    t.sql("EXECUTE: delete from t where id = ? (1 host variable) -> SQLCode 0, SQLNRows 1");
  }
  ASSERT_EQ(t.end(), TraceStatus::ok);
  t.user(999, "fora do bloco");  // dropped: no block
  ASSERT_EQ(t.close(), TraceStatus::ok);
  EXPECT_FALSE(t.is_open());

  EXPECT_EQ(read_file(file),
            "QUORIN-TRACE\t1\t2026-03-04 10:00:00.000000\t2\ttellavo\n"
            "LIBRARY\t/libs/quorin.pbd\n"
            "LIBRARY\t/libs/app.pbd\n"
            "10\tBEGIN\ttellavo\n"
            "20\tCREATE\ttraced_probe\n"
            "30\tENTER\ttraced_probe.of_login\n"
            "40\tEXIT\ttraced_probe.of_login\n"
            "50\tENTER\ttraced_probe.of_outer\n"
            "60\tENTER\ttraced_probe.of_inner\n"
            "70\tERROR\ttraced_probe.of_inner: falha interna\n"  // once, where it was raised
            "80\tEXIT\ttraced_probe.of_inner\n"
            "90\tEXIT\ttraced_probe.of_outer\n"
            "100\tENTER\ttraced_probe.of_make\n"
            "110\tCREATE\ttraced_probe\n"
            "120\tDESTROY\ttraced_probe\n"
            "130\tEXIT\ttraced_probe.of_make\n"
            "140\tENTER\ttraced_probe.ue_ping\n"
            "150\tEXIT\ttraced_probe.ue_ping\n"
            "160\tUSER\t0\td_msg01ext quorin.pbd segunda linha\n"
            "170\tSQL\tEXECUTE: delete from t where id = ? (1 host variable) -> SQLCode 0, SQLNRows 1\n"
            "180\tDESTROY\ttraced_probe\n"
            "190\tEND\n"
            "200\tCLOSE\n");
}

// A call through a function bound to the class's interface is traced as the call by name is,
// a failing one included.
TEST_F(TraceTest, BoundCallsAreTracedAsCallsByName) {
  Trace& t = session_->trace();
  const auto file = folder_ / "bound.pbp";
  ASSERT_EQ(t.open(file, 0), TraceStatus::ok);
  ASSERT_EQ(t.enable(TraceActivity::Routine), TraceStatus::ok);
  ASSERT_EQ(t.enable(TraceActivity::Error), TraceStatus::ok);
  ASSERT_EQ(t.begin("bound"), TraceStatus::ok);
  {
    ObjectRef o = session_->create("traced_probe");
    auto bound = [&](const char* name) -> const FunctionDef& {
      for (const InterfaceMember& m : o->class_def().interface_members())
        if (m.name == name && m.function) return *m.function;
      throw std::runtime_error(std::string("not bound: ") + name);
    };
    Argument arg{Value::string("x"), ArgMode::ByValue};
    EXPECT_EQ(o->invoke_bound(bound("of_login"), std::span<Argument>(&arg, 1)).as_string(), "ok");
    EXPECT_THROW(o->invoke_bound(bound("of_inner"), {}), RuntimeError);
  }
  ASSERT_EQ(t.end(), TraceStatus::ok);
  ASSERT_EQ(t.close(), TraceStatus::ok);
  const std::string text = read_file(file);
  EXPECT_NE(text.find("ENTER\ttraced_probe.of_login\n"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIT\ttraced_probe.of_login\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR\ttraced_probe.of_inner: falha interna\n"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIT\ttraced_probe.of_inner\n"), std::string::npos) << text;
}

TEST_F(TraceTest, EachSwitchLeavesOutItsRecords) {
  struct Case {
    const char* name;
    TraceActivity off;
    const char* absent;
  };
  const Case cases[] = {
      {"routine", TraceActivity::Routine, "\tENTER\t"},
      {"creation", TraceActivity::ObjectCreate, "\tCREATE\t"},
      {"destruction", TraceActivity::ObjectDestroy, "\tDESTROY\t"},
      {"error", TraceActivity::Error, "\tERROR\t"},
      {"sql", TraceActivity::Esql, "\tSQL\t"},
      {"user", TraceActivity::User, "\tUSER\t"},
  };
  for (const Case& c : cases) {
    Trace& t = session_->trace();
    const auto file = folder_ / (std::string(c.name) + ".pbp");
    ASSERT_EQ(t.open(file, 0), TraceStatus::ok) << c.name;
    for (int a : {1, 5, 6, 8, 4}) ASSERT_EQ(t.enable(a, true), TraceStatus::ok);
    ASSERT_EQ(t.enable(c.off, false), TraceStatus::ok);
    EXPECT_FALSE(t.is_enabled(c.off));
    ASSERT_EQ(t.begin("x"), TraceStatus::ok);
    {
      ObjectRef o = session_->create("traced_probe");
      EXPECT_THROW(o->invoke("of_inner", {}), RuntimeError);
      t.user(1, "registro");
      t.sql("COMMIT -> SQLCode 0, SQLNRows 0");
    }
    ASSERT_EQ(t.close(), TraceStatus::ok);  // ends the block too
    const std::string text = read_file(file);
    EXPECT_EQ(text.find(c.absent), std::string::npos) << c.name;
    EXPECT_NE(text.find("0\tEND\n0\tCLOSE\n"), std::string::npos) << c.name << ": timer kind 0 writes no times";
    for (const Case& other : cases)
      if (&other != &c) {
        EXPECT_NE(text.find(other.absent), std::string::npos) << c.name << " lost " << other.name;
      }
  }
}

TEST_F(TraceTest, OperationsOutOfOrderAreRefused) {
  Trace& t = session_->trace();
  // Nothing open: every operation but open is refused, and records vanish without an error.
  EXPECT_EQ(t.close(), TraceStatus::not_open);
  EXPECT_EQ(t.begin("x"), TraceStatus::not_open);
  EXPECT_EQ(t.end(), TraceStatus::not_open);
  EXPECT_EQ(t.enable(TraceActivity::Routine), TraceStatus::not_open);
  t.user(0, "sem arquivo");
  EXPECT_EQ(t.open(folder_ / "missing" / "x.pbp", 1), TraceStatus::cannot_open);
  EXPECT_EQ(t.open(folder_ / "x.pbp", 4), TraceStatus::bad_argument);
  EXPECT_FALSE(t.is_open());

  ASSERT_EQ(t.open(folder_ / "x.pbp", 1), TraceStatus::ok);
  EXPECT_EQ(t.open(folder_ / "y.pbp", 1), TraceStatus::already_open);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "y.pbp"));
  EXPECT_EQ(t.enable(3, true), TraceStatus::bad_argument);
  EXPECT_EQ(t.enable(200, true), TraceStatus::bad_argument);  // groups are the caller's to expand
  EXPECT_TRUE(t.is_enabled(TraceActivity::User));
  EXPECT_FALSE(t.is_enabled(TraceActivity::Routine));
  EXPECT_EQ(t.end(), TraceStatus::no_block);
  EXPECT_EQ(t.begin(""), TraceStatus::bad_argument);
  ASSERT_EQ(t.begin("a"), TraceStatus::ok);
  EXPECT_EQ(t.begin("b"), TraceStatus::block_open);
  EXPECT_EQ(t.end(), TraceStatus::ok);
  EXPECT_EQ(t.begin("c"), TraceStatus::ok);  // a second block in the same file
  EXPECT_EQ(t.close(), TraceStatus::ok);
  // A new open starts a new file with the switches reset.
  ASSERT_EQ(t.open(folder_ / "z.pbp", 1), TraceStatus::ok);
  EXPECT_FALSE(t.is_enabled(TraceActivity::Error));
}

TEST_F(TraceTest, ASessionClosesItsTraceFileWhenItGoes) {
  const auto file = folder_ / "left_open.pbp";
  ASSERT_EQ(session_->trace().open(file, 1), TraceStatus::ok);
  ASSERT_EQ(session_->trace().enable(TraceActivity::ObjectDestroy), TraceStatus::ok);
  ASSERT_EQ(session_->trace().begin("x"), TraceStatus::ok);
  auto kept = session_->create("traced_probe");
  session_->state<std::vector<ObjectRef>>().push_back(kept);  // an object in the session's state
  kept.reset();
  session_.reset();
  const std::string text = read_file(file);
  // The object of the state goes first, while the trace still records, then the file is closed.
  const auto destroy = text.find("\tDESTROY\ttraced_probe\n"), end = text.find("\tEND\n");
  ASSERT_NE(destroy, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(destroy, end);
  EXPECT_TRUE(text.ends_with("\tCLOSE\n"));
}

}  // namespace
}  // namespace platform::rt
