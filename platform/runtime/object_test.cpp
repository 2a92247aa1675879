// Class descriptions, interface derivation, invocation by name and session ownership.
#include <gtest/gtest.h>

#include "platform/runtime/classdef.h"
#include "platform/runtime/session.h"

namespace platform::rt {
namespace {

struct Trace {
  std::vector<std::string> events;
};

class probe_base : public Object {
  QUORIN_DECLARE_CLASS(probe_base)

 public:
  std::string i_smensagem;
  bool i_busarodbc = false;
  Trace* trace = nullptr;

  void constructor() override { i_smensagem = "criado"; }
  void destructor() override {
    if (trace) trace->events.push_back("destructor " + i_smensagem);
  }
  std::string of_hello(const std::string& as_name) { return "olá " + as_name; }
  std::int32_t of_count() const { return 1; }
  std::string debugend() { return "base"; }
};

class probe_child : public probe_base {
  QUORIN_DECLARE_CLASS(probe_child)

 public:
  std::int32_t il_count = 0;
  const std::string is_fixed = "fixo";

  std::string of_swap(std::string& as_io, std::int16_t ai_times) {
    std::string old = as_io;
    as_io = std::string(static_cast<std::size_t>(ai_times), '*');
    return old;
  }
  std::int32_t of_over(std::int32_t al_n) { return al_n * 2; }
  std::int32_t of_over(const std::string& as_s) { return static_cast<std::int32_t>(as_s.size()); }
  Value of_any() { return Value::long_(7); }
  std::string debugend() { return "child"; }
  void of_fail(std::string& as_io) {
    as_io = "changed";
    throw RuntimeError("falhou");
  }
  std::optional<std::string> of_maybe(std::optional<std::int32_t> al_n) {
    if (!al_n) return std::nullopt;
    return std::to_string(*al_n);
  }
  std::int32_t of_readonly(const std::string& as_in) { return static_cast<std::int32_t>(as_in.size()); }
};

QUORIN_CLASS(probe_base, Object) {
  c.property("i_smensagem", &probe_base::i_smensagem);
  c.property("i_busarodbc", &probe_base::i_busarodbc);
  c.function("of_hello", &probe_base::of_hello, {"as_name"});
  c.function("of_count", &probe_base::of_count, {});
  c.function("debugend", &probe_base::debugend, {});
}

QUORIN_CLASS(probe_child, probe_base) {
  c.property("il_count", &probe_child::il_count);
  c.readonly_property("is_fixed", &probe_child::is_fixed);
  c.function("of_swap", &probe_child::of_swap, {"as_io", "ai_times"});
  c.function("of_over", static_cast<std::int32_t (probe_child::*)(std::int32_t)>(&probe_child::of_over), {"al_n"});
  c.function("of_over", static_cast<std::int32_t (probe_child::*)(const std::string&)>(&probe_child::of_over), {"as_s"});
  c.function("of_any", &probe_child::of_any, {});
  c.function("debugend", &probe_child::debugend, {});
  c.function("of_fail", &probe_child::of_fail, {"as_io"});
  c.function("of_maybe", &probe_child::of_maybe, {"al_n"});
  c.function("of_readonly", &probe_child::of_readonly, {readonly("as_in")});
}

std::shared_ptr<ClassRegistry> registry() {
  auto r = std::make_shared<ClassRegistry>();
  r->add(probe_base::static_class());
  r->add(probe_child::static_class());
  return r;
}

TEST(ClassInterface, OrderFollowsPropertiesThenOwnMethodsThenAncestors) {
  struct Row {
    int dispid;
    MemberKind kind;
    const char* name;
  };
  const Row expected[] = {
      {1, MemberKind::PropertyPut, "i_smensagem"}, {1, MemberKind::PropertyGet, "i_smensagem"},
      {2, MemberKind::PropertyPut, "i_busarodbc"}, {2, MemberKind::PropertyGet, "i_busarodbc"},
      {3, MemberKind::PropertyPut, "il_count"},    {3, MemberKind::PropertyGet, "il_count"},
      {4, MemberKind::PropertyGet, "is_fixed"},  // read-only: no put
      {5, MemberKind::Method, "debugend"},       // the override moves to the front
      {6, MemberKind::Method, "of_swap"},          {7, MemberKind::Method, "of_fail"},
      {8, MemberKind::Method, "of_maybe"},         {9, MemberKind::Method, "of_readonly"},
      {10, MemberKind::Method, "of_hello"},        {11, MemberKind::Method, "of_count"},
  };  // of_over (overloaded) and of_any (untyped result) are not exposed
  const auto& members = probe_child::static_class().interface_members();
  ASSERT_EQ(members.size(), std::size(expected));
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].dispid, expected[i].dispid) << i;
    EXPECT_EQ(members[i].kind, expected[i].kind) << i;
    EXPECT_EQ(members[i].name, expected[i].name) << i;
  }
}

TEST(ClassInterface, ParametersCarryKindsAndModes) {
  const auto& members = probe_child::static_class().interface_members();
  auto find = [&](const char* n) {
    for (const auto& m : members)
      if (m.name == n) return m;
    ADD_FAILURE() << n;
    return InterfaceMember{};
  };
  auto swap = find("of_swap");
  ASSERT_EQ(swap.params.size(), 2u);
  EXPECT_EQ(swap.params[0].kind, Kind::String);
  EXPECT_EQ(swap.params[0].mode, ArgMode::ByReference);
  EXPECT_EQ(swap.params[1].kind, Kind::Integer);
  EXPECT_EQ(swap.params[1].mode, ArgMode::ByValue);
  EXPECT_EQ(swap.result, Kind::String);
  EXPECT_EQ(find("of_readonly").params[0].mode, ArgMode::ReadOnly);
  EXPECT_TRUE(find("of_maybe").params[0].nullable);
  EXPECT_FALSE(find("of_fail").result.has_value());
  // The base class's own interface is unaffected by the child's override.
  const auto& base = probe_base::static_class().interface_members();
  EXPECT_EQ(base.back().name, "debugend");
}

TEST(Invocation, ByNameWithReferenceArgumentsAndOverloads) {
  Session s(registry());
  auto o = s.create("PROBE_CHILD");  // class names ignore letter case
  std::vector<Argument> args{{Value::string("antes"), ArgMode::ByReference}, {Value::integer(3), ArgMode::ByValue}};
  EXPECT_EQ(o->invoke("of_swap", args).as_string(), "antes");
  EXPECT_EQ(args[0].value.as_string(), "***");

  EXPECT_EQ(o->invoke("of_over", {Value::long_(21)}).as_long(), 42);
  EXPECT_EQ(o->invoke("OF_OVER", {Value::string("abcd")}).as_long(), 4);
  EXPECT_EQ(o->invoke("debugend", {}).as_string(), "child");
  EXPECT_EQ(o->invoke("of_hello", {Value::string("ana")}).as_string(), "olá ana");
  EXPECT_EQ(o->invoke("of_any", {}).as_long(), 7);  // hidden from automation, callable by name
}

TEST(Invocation, FailureKeepsReferenceArgumentsAndReportsErrors) {
  Session s(registry());
  auto o = s.create("probe_child");
  std::vector<Argument> args{{Value::string("original"), ArgMode::ByReference}};
  EXPECT_THROW(o->invoke("of_fail", args), RuntimeError);
  EXPECT_EQ(args[0].value.as_string(), "original");

  EXPECT_THROW(o->invoke("no_such_function", {}), RuntimeError);
  EXPECT_THROW(o->invoke("of_hello", {}), RuntimeError);  // wrong count
  EXPECT_THROW(o->invoke("of_swap", {Value::string("x"), Value::string("not a number")}), RuntimeError);
}

TEST(Invocation, NullsTravelThroughOptional) {
  Session s(registry());
  auto o = s.create("probe_child");
  EXPECT_TRUE(o->invoke("of_maybe", {Value::null(Kind::Long)}).is_null());
  EXPECT_EQ(o->invoke("of_maybe", {Value::long_(5)}).as_string(), "5");
}

TEST(Properties, GetSetAndReadOnly) {
  Session s(registry());
  auto o = s.create("probe_child");
  EXPECT_EQ(o->get_property("i_smensagem").as_string(), "criado");  // constructor event ran
  o->set_property("I_SMENSAGEM", Value::string("novo"));
  EXPECT_EQ(o->get_property("i_smensagem").as_string(), "novo");
  o->set_property("il_count", Value::string("12"));  // converted to the variable's type
  EXPECT_EQ(o->get_property("il_count").as_long(), 12);
  EXPECT_EQ(o->get_property("is_fixed").as_string(), "fixo");
  EXPECT_THROW(o->set_property("is_fixed", Value::string("x")), RuntimeError);
  EXPECT_THROW(o->get_property("missing"), RuntimeError);
}

TEST(SessionObjects, DestructorEventRunsOnLastReleaseAndSessionsAreSeparate) {
  Trace trace;
  Session a(registry()), b(registry());
  {
    auto x = a.create_as<probe_child>("probe_child");
    auto y = b.create_as<probe_child>("probe_child");
    x->trace = &trace;
    x->i_smensagem = "x";
    EXPECT_EQ(y->i_smensagem, "criado");
    EXPECT_EQ(&x->session(), &a);
    EXPECT_EQ(a.live_objects(), 1);
  }
  EXPECT_EQ(trace.events, std::vector<std::string>{"destructor x"});
  EXPECT_EQ(a.live_objects(), 0);
  EXPECT_THROW(a.create("unknown_class"), RuntimeError);
}

struct Counter {
  int n = 0;
};

TEST(SessionObjects, StateIsPerSession) {
  Session a(registry()), b(registry());
  a.state<Counter>().n = 5;
  EXPECT_EQ(a.state<Counter>().n, 5);
  EXPECT_EQ(b.state<Counter>().n, 0);
}

}  // namespace
}  // namespace platform::rt
