// Session lifetime: objects held outside the session keep it alive, their destructor events run
// with it, state that holds the session's own objects makes no cycle, and an object kept past its
// session fails cleanly. Also the late-bound route to an automation object held in a Value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/classdef.h"
#include "platform/runtime/session.h"

namespace platform::rt {
namespace {

// What the destructor events saw, in order (outside every session, so a test reads it after).
struct Seen {
  std::vector<std::string> lines;
};

struct Shared {
  std::string value;
  Seen* seen = nullptr;
};

// A session state that keeps objects of its own session.
struct Keeper {
  std::vector<ObjectRef> objects;
};

class life_probe : public Object {
  QUORIN_DECLARE_CLASS(life_probe)

 public:
  std::string is_name;
  std::string of_shared() { return session().state<Shared>().value; }
  void destructor() override {
    Shared& s = session().state<Shared>();  // throws when the session is gone: caught, recorded below
    if (s.seen) s.seen->lines.push_back("destructor " + is_name + " with '" + s.value + "'");
  }
};

QUORIN_CLASS(life_probe, Object) { c.function("of_shared", &life_probe::of_shared, {}); }

std::shared_ptr<const ClassRegistry> registry() {
  auto r = std::make_shared<ClassRegistry>();
  r->add(life_probe::static_class());
  return r;
}

TEST(SessionLifetime, AnObjectHeldOutsideKeepsItsSessionAndItsDestructorRunsWithIt) {
  Seen seen;
  std::weak_ptr<Session> watch;
  ObjectRef kept;
  {
    auto owner = std::make_shared<Session>(registry());
    watch = owner;
    owner->state<Shared>() = Shared{"estado da sessão", &seen};
    auto o = owner->create_as<life_probe>("life_probe");
    o->is_name = "devolvido";
    kept = keep_session(o);
  }  // the owner lets go, as a COM object on its last release
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(kept->invoke("of_shared", {}).as_string(), "estado da sessão");
  EXPECT_TRUE(seen.lines.empty());
  kept.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(seen.lines, std::vector<std::string>{"destructor devolvido with 'estado da sessão'"});
}

TEST(SessionLifetime, StateHoldingItsOwnObjectsMakesNoCycle) {
  Seen seen;
  std::weak_ptr<Session> watch;
  ObjectRef kept;
  {
    auto owner = std::make_shared<Session>(registry());
    watch = owner;
    owner->state<Shared>() = Shared{"x", &seen};
    auto inner = owner->create_as<life_probe>("life_probe");
    inner->is_name = "no estado";
    owner->state<Keeper>().objects.push_back(inner);
    // The page's object is also kept by the state: two ways to the same object.
    auto outer = owner->create_as<life_probe>("life_probe");
    outer->is_name = "na página";
    owner->state<Keeper>().objects.push_back(outer);
    kept = keep_session(outer);
  }
  ASSERT_FALSE(watch.expired());
  kept.reset();
  // Nothing is left: the ASan leak checker also fails the run if a cycle kept anything.
  EXPECT_TRUE(watch.expired());
  EXPECT_THAT(seen.lines, ::testing::UnorderedElementsAre("destructor no estado with 'x'",
                                                          "destructor na página with 'x'"));
}

TEST(SessionLifetime, AnObjectKeptPastItsSessionFailsCleanly) {
  ObjectRef plain;
  {
    auto owner = std::make_shared<Session>(registry());
    plain = owner->create("life_probe");  // a plain reference does not keep the session
    EXPECT_EQ(owner->live_objects(), 1);
  }
  EXPECT_FALSE(plain->has_session());
  EXPECT_THROW(plain->session(), RuntimeError);
  EXPECT_THROW(plain->invoke("of_shared", {}), RuntimeError);
  plain.reset();  // its destructor event finds no session; the destruction goes on
}

TEST(SessionLifetime, KeepSessionLeavesOtherReferencesAsTheyAre) {
  Session on_stack(registry());
  ObjectRef o = on_stack.create("life_probe");
  EXPECT_EQ(keep_session(o).get(), o.get());
  EXPECT_EQ(keep_session(nullptr), nullptr);
  // A pinned reference is the same object for every use.
  auto owner = std::make_shared<Session>(registry());
  ObjectRef a = owner->create("life_probe");
  ObjectRef pinned = keep_session(a);
  EXPECT_EQ(pinned.get(), a.get());
  EXPECT_NE(std::dynamic_pointer_cast<life_probe>(pinned), nullptr);
}

// An automation object from outside, as the automation layer makes one: its members are its own.
class FakeCollection : public AutomationObject {
 public:
  Value call(std::string_view member, std::span<Argument> args) override {
    calls.push_back(std::string(member));
    if (member == "Item" && args.size() == 1) return Value::string("valor de " + args[0].value.to_string());
    throw RuntimeError("membro desconhecido");
  }
  Value get(std::string_view property) const override {
    if (property == "Count") return Value::long_(2);
    throw RuntimeError("propriedade desconhecida");
  }
  void put(std::string_view property, const Value& value) override { last_put = std::string(property) + "=" + value.to_string(); }
  std::vector<std::string> calls;
  std::string last_put;
};

TEST(AutomationObjects, UndeclaredMembersGoToTheObjectItself) {
  auto c = std::make_shared<FakeCollection>();
  Value v = Value::object(c);
  ObjectRef o = v.as_object();
  EXPECT_EQ(o->class_name(), "oleobject");
  EXPECT_EQ(o->invoke("Item", {Value::string("id")}).as_string(), "valor de id");
  EXPECT_EQ(o->get_property("Count").as_long(), 2);
  o->set_property("Timeout", Value::long_(5));
  EXPECT_EQ(c->last_put, "Timeout=5");
  EXPECT_THROW(o->invoke("Nada", {}), RuntimeError);
  EXPECT_THROW(o->get_property("Nada"), RuntimeError);
  EXPECT_EQ(c->calls, (std::vector<std::string>{"Item", "Nada"}));
  // A class of ours still reports a member it does not declare.
  Session s(registry());
  EXPECT_THROW(s.create("life_probe")->get_property("Count"), RuntimeError);
}

}  // namespace
}  // namespace platform::rt
