// Class descriptions beyond plain members: properties of getter and setter functions (refusing a
// value, read-only to callers), members declared for the interface only, and the class check of
// object parameters, and interfaces a module shapes (members left out, overload forms exposed).
#include "platform/runtime/classdef.h"

#include <gtest/gtest.h>

#include "platform/runtime/interface_shape.h"

#include "platform/runtime/session.h"

namespace platform::rt {
namespace {

class probe_item : public Object {
  QUORIN_DECLARE_CLASS(probe_item)
};

class probe_other : public Object {
  QUORIN_DECLARE_CLASS(probe_other)
};

class probe_described : public Object {
  QUORIN_DECLARE_CLASS(probe_described)

 public:
  std::int32_t level() const { return level_; }
  bool set_level(std::int32_t v) {
    if (v < 0) return false;
    level_ = v;
    return true;
  }
  std::int32_t tries() const { return tries_; }
  std::int32_t set_tries(std::int32_t v) { return v > 3 ? -1 : (tries_ = v); }
  std::string label() const { return label_; }
  void set_label(const std::string& v) {
    if (v.empty()) throw RuntimeError("rótulo vazio");
    label_ = v;
  }
  std::int32_t calls() const { return calls_; }
  std::int32_t of_touch() { return ++calls_; }
  std::string of_item(const std::shared_ptr<probe_item>& ao) { return ao ? "item" : "nulo"; }
  std::string of_object(const std::shared_ptr<Object>& ao) { return ao ? ao->class_name() : "nulo"; }

 private:
  std::int32_t level_ = 1, tries_ = 0, calls_ = 0;
  std::string label_ = "a";
};

QUORIN_CLASS(probe_item, Object) {}
QUORIN_CLASS(probe_other, Object) {}

QUORIN_CLASS(probe_described, Object) {
  c.property("il_level", &probe_described::level, &probe_described::set_level);
  c.declared_property<bool>("ib_trace");
  c.property("il_tries", &probe_described::tries, &probe_described::set_tries);
  c.property("is_label", &probe_described::label, &probe_described::set_label);
  c.readonly_property("il_calls", &probe_described::calls);
  c.declared_readonly_property<std::string>("is_code");
  c.function("of_touch", &probe_described::of_touch, {});
  c.declared_function<std::int32_t(std::string&, double)>("of_absent", {"as_io", "ad_n"});
  c.function("of_item", &probe_described::of_item, {"ao_item"});
  c.function("of_object", &probe_described::of_object, {"ao_any"});
}

std::shared_ptr<Session> session() {
  auto r = std::make_shared<ClassRegistry>();
  r->add(probe_item::static_class());
  r->add(probe_other::static_class());
  r->add(probe_described::static_class());
  return std::make_shared<Session>(r);
}

TEST(ClassDescription, DeclaredOnlyMembersTakeTheirPlaceInTheInterface) {
  struct Row {
    int dispid;
    MemberKind kind;
    const char* name;
    std::optional<Kind> result;
  };
  const Row expected[] = {
      {1, MemberKind::PropertyPut, "il_level", std::nullopt}, {1, MemberKind::PropertyGet, "il_level", Kind::Long},
      {2, MemberKind::PropertyPut, "ib_trace", std::nullopt}, {2, MemberKind::PropertyGet, "ib_trace", Kind::Boolean},
      {3, MemberKind::PropertyPut, "il_tries", std::nullopt}, {3, MemberKind::PropertyGet, "il_tries", Kind::Long},
      {4, MemberKind::PropertyPut, "is_label", std::nullopt}, {4, MemberKind::PropertyGet, "is_label", Kind::String},
      {5, MemberKind::PropertyGet, "il_calls", Kind::Long},   {6, MemberKind::PropertyGet, "is_code", Kind::String},
      {7, MemberKind::Method, "of_touch", Kind::Long},        {8, MemberKind::Method, "of_absent", Kind::Long},
      {9, MemberKind::Method, "of_item", Kind::String},       {10, MemberKind::Method, "of_object", Kind::String},
  };
  const auto& members = probe_described::static_class().interface_members();
  ASSERT_EQ(members.size(), std::size(expected));
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].dispid, expected[i].dispid) << i;
    EXPECT_EQ(members[i].kind, expected[i].kind) << i;
    EXPECT_EQ(members[i].name, expected[i].name) << i;
    EXPECT_EQ(members[i].result, expected[i].result) << i;
  }
  const InterfaceMember& absent = members[12 - 1];
  ASSERT_EQ(absent.params.size(), 2u);
  EXPECT_EQ(absent.params[0].kind, Kind::String);
  EXPECT_EQ(absent.params[0].mode, ArgMode::ByReference);
  EXPECT_EQ(absent.params[1].kind, Kind::Double);
  EXPECT_EQ(members[1 - 1].params.at(0).kind, Kind::Long) << "a put takes the property's kind";
}

TEST(ClassDescription, DeclaredOnlyMembersAreMissingOnTheObject) {
  auto s = session();
  auto o = s->create<probe_described>();
  EXPECT_FALSE(o->has_property("ib_trace"));
  EXPECT_FALSE(o->has_property("is_code"));
  EXPECT_FALSE(o->has_function("of_absent"));
  EXPECT_THROW(o->get_property("ib_trace"), RuntimeError);
  EXPECT_THROW(o->set_property("ib_trace", Value::boolean(true)), RuntimeError);
  std::vector<Argument> args{{Value::string("x"), ArgMode::ByReference}, {Value::double_(1), ArgMode::ByValue}};
  EXPECT_THROW(o->invoke("of_absent", std::span<Argument>(args)), RuntimeError);
  EXPECT_EQ(o->invoke("of_touch", {}).as_long(), 1) << "the real members still answer";
}

TEST(ClassDescription, SettersRefuseValuesAndTheObjectKeepsItsOwn) {
  auto s = session();
  auto o = s->create<probe_described>();
  struct Case {
    const char* property;
    Value value;
    bool taken;
    const char* after;  // the property's text afterwards
  };
  const Case cases[] = {
      {"il_level", Value::long_(5), true, "5"},          {"il_level", Value::long_(-1), false, "5"},  // false
      {"il_tries", Value::long_(2), true, "2"},          {"il_tries", Value::long_(9), false, "2"},   // negative
      {"is_label", Value::string("novo"), true, "novo"}, {"is_label", Value::string(""), false, "novo"},  // error
      {"il_level", Value::string("7"), true, "7"},  // converted to the property's kind
  };
  for (const Case& c : cases) {
    if (c.taken)
      EXPECT_NO_THROW(o->set_property(c.property, c.value)) << c.property;
    else
      EXPECT_THROW(o->set_property(c.property, c.value), RuntimeError) << c.property;
    EXPECT_EQ(o->get_property(c.property).to_string(), c.after) << c.property;
  }
  // Read-only to callers, changed by the object's own code.
  EXPECT_THROW(o->set_property("il_calls", Value::long_(9)), RuntimeError);
  o->of_touch();
  o->of_touch();
  EXPECT_EQ(o->get_property("il_calls").as_long(), 2);
}

TEST(ClassDescription, ObjectParametersKnowTheirClass) {
  auto s = session();
  const FunctionDef* f = probe_described::static_class().sole_function("of_item");
  ASSERT_TRUE(f);
  const ParamDef& p = f->params.at(0);
  ASSERT_TRUE(p.accepts);
  EXPECT_STREQ(p.object_class, "probe_item");
  EXPECT_TRUE(p.accepts(*s->create<probe_item>()));
  EXPECT_FALSE(p.accepts(*s->create<probe_other>()));
  // Any object fits a parameter of the root class.
  EXPECT_FALSE(probe_described::static_class().sole_function("of_object")->params.at(0).accepts);
}

// ---- methods bound to their function -------------------------------------------------------

class probe_bound_base : public Object {
  QUORIN_DECLARE_CLASS(probe_bound_base)

 public:
  std::int32_t of_over(std::int32_t a) { return a; }
  std::string of_base(const std::string& as) { return "base " + as; }
};

class probe_bound : public probe_bound_base {
  QUORIN_DECLARE_CLASS(probe_bound)

 public:
  std::int32_t of_over(std::int32_t a) { return -a; }
  // Where the text it was given lives: the argument's own storage when it is not copied.
  std::int64_t of_where(const std::string& as) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&as)); }
  std::string of_copy(std::string as) {
    as += "!";
    return as;
  }
  std::int32_t of_grow(std::string& as, std::int32_t& al) {
    as += "+";
    al += 1;
    if (al > 10) throw RuntimeError("grande demais");
    return al;
  }
  std::string of_kind(const Value& v) { return std::string(kind_name(v.kind())); }
};

QUORIN_CLASS(probe_bound_base, Object) {
  c.function("of_over", &probe_bound_base::of_over, {"al"});
  c.function("of_base", &probe_bound_base::of_base, {"as"});
}

QUORIN_CLASS(probe_bound, probe_bound_base) {
  c.function("of_over", &probe_bound::of_over, {"al"});
  c.function("of_where", &probe_bound::of_where, {"as"});
  c.function("of_copy", &probe_bound::of_copy, {"as"});
  c.function("of_grow", &probe_bound::of_grow, {"as", "al"});
  c.function("of_kind", &probe_bound::of_kind, {"aa"});
  c.declared_function<std::int32_t(std::int32_t)>("of_declared", {"al"});
}

const InterfaceMember& member_named(const ClassDef& def, std::string_view name) {
  for (const InterfaceMember& m : def.interface_members())
    if (m.name == name) return m;
  throw std::runtime_error("no member " + std::string(name));
}

TEST(BoundMethods, EachMethodIsBoundToTheOneFunctionOfItsName) {
  const ClassDef& def = probe_bound::static_class();
  struct Case {
    const char* name;
    const FunctionDef* expected;
    const char* why;
  };
  const Case cases[] = {
      {"of_base", probe_bound_base::static_class().sole_function("of_base"), "inherited, bound to the ancestor's"},
      {"of_where", def.sole_function("of_where"), "the class's own"},
      {"of_over", nullptr, "an override: two functions of that name, resolved per call by name"},
      {"of_declared", nullptr, "declared only: the object lacks it"},
  };
  for (const Case& c : cases) EXPECT_EQ(member_named(def, c.name).function, c.expected) << c.why;
  EXPECT_TRUE(member_named(def, "of_base").function);
  for (const InterfaceMember& m : def.interface_members())
    if (m.kind != MemberKind::Method) {
      EXPECT_FALSE(m.function) << m.name;
    }
}

TEST(BoundMethods, ABoundCallIsTheCallByName) {
  auto r = std::make_shared<ClassRegistry>();
  r->add(probe_bound::static_class());
  Session s(r);
  ObjectRef o = s.create("probe_bound");
  const ClassDef& def = o->class_def();
  auto call = [&](const char* name, std::vector<Argument> args) {
    return o->invoke_bound(*member_named(def, name).function, args);
  };
  // A text already of the parameter's type is handed over where it is; a by-value parameter
  // gets its own copy and the caller's value stays.
  std::vector<Argument> where{{Value::string("um texto longo o bastante para o heap"), ArgMode::ByValue}};
  EXPECT_EQ(o->invoke_bound(*member_named(def, "of_where").function, where).as_longlong(),
            static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&where[0].value.as_string())));
  std::vector<Argument> copy{{Value::string("abc"), ArgMode::ByValue}};
  EXPECT_EQ(o->invoke_bound(*member_named(def, "of_copy").function, copy).as_string(), "abc!");
  EXPECT_EQ(copy[0].value.as_string(), "abc");
  // A value of another kind is converted, as by name.
  EXPECT_EQ(call("of_copy", {{Value::long_(42), ArgMode::ByValue}}).as_string(), "42!");
  EXPECT_EQ(call("of_base", {{Value::string("x"), ArgMode::ByValue}}).as_string(), "base x");
  EXPECT_EQ(call("of_kind", {{Value::string("x"), ArgMode::ByValue}}).as_string(), "string");
  // By-reference arguments come back after a normal return, and stay as they were after an error.
  std::vector<Argument> grow{{Value::string("a"), ArgMode::ByReference}, {Value::long_(1), ArgMode::ByReference}};
  EXPECT_EQ(o->invoke_bound(*member_named(def, "of_grow").function, grow).as_long(), 2);
  EXPECT_EQ(grow[0].value.as_string(), "a+");
  EXPECT_EQ(grow[1].value.as_long(), 2);
  std::vector<Argument> big{{Value::string("b"), ArgMode::ByReference}, {Value::long_(10), ArgMode::ByReference}};
  EXPECT_THROW(o->invoke_bound(*member_named(def, "of_grow").function, big), RuntimeError);
  EXPECT_EQ(big[0].value.as_string(), "b");
  EXPECT_EQ(big[1].value.as_long(), 10);
  // The argument count is checked, with the function's name in the message.
  try {
    call("of_copy", {});
    ADD_FAILURE() << "no error for a missing argument";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("of_copy"), std::string::npos) << e.what();
  }
  // The override is still reached by name, the most derived first.
  EXPECT_EQ(o->invoke("of_over", {Value::long_(3)}).as_long(), -3);
}


// ---- interfaces a module shapes ------------------------------------------------------------

class probe_shaped_base : public Object {
  QUORIN_DECLARE_CLASS(probe_shaped_base)

 public:
  std::string i_keep, i_drop;
  std::int32_t of_drop() { return 1; }
  std::int32_t of_keep() { return 2; }
};

class probe_shaped : public probe_shaped_base {
  QUORIN_DECLARE_CLASS(probe_shaped)

 public:
  std::string i_own;
  std::int32_t of_two(const std::string&) { return 1; }
  std::int32_t of_two2(const std::string&, const std::string&) { return 2; }
  std::int32_t of_mine() { return 3; }
};

QUORIN_CLASS(probe_shaped_base, Object) {
  c.property("i_keep", &probe_shaped_base::i_keep);
  c.property("i_drop", &probe_shaped_base::i_drop);
  c.function("of_drop", &probe_shaped_base::of_drop, {});
  c.function("of_keep", &probe_shaped_base::of_keep, {});
}

QUORIN_CLASS(probe_shaped, probe_shaped_base) {
  c.property("i_own", &probe_shaped::i_own);
  c.function("of_two", &probe_shaped::of_two, {"as_a"});
  c.function("of_two", &probe_shaped::of_two2, {"as_a", "as_b"});
  c.function("of_mine", &probe_shaped::of_mine, {});
}

// "put i_keep 1" ..., one line per member, to compare interfaces whole.
std::vector<std::string> listing(const std::vector<InterfaceMember>& members) {
  std::vector<std::string> out;
  for (const InterfaceMember& m : members) {
    const char* kind = m.kind == MemberKind::Method ? "method" : m.kind == MemberKind::PropertyGet ? "get" : "put";
    out.push_back(std::string(kind) + " " + m.name + "/" + std::to_string(m.params.size()) + " " +
                  std::to_string(m.dispid));
  }
  return out;
}

TEST(ShapedInterface, LeavesOutAndExposesAsAskedWithDispidsWithoutGaps) {
  const ClassDef& def = probe_shaped::static_class();
  using Lines = std::vector<std::string>;
  struct Case {
    InterfaceShape shape;
    Lines expected;
    const char* what;
  };
  const Case cases[] = {
      {{},
       {"put i_keep/1 1", "get i_keep/0 1", "put i_drop/1 2", "get i_drop/0 2", "put i_own/1 3", "get i_own/0 3",
        "method of_mine/0 4", "method of_drop/0 5", "method of_keep/0 6"},
       "no shape: the class's own interface, the overload hidden"},
      {{{"I_DROP", "of_drop"}, {}},
       {"put i_keep/1 1", "get i_keep/0 1", "put i_own/1 2", "get i_own/0 2", "method of_mine/0 3",
        "method of_keep/0 4"},
       "members left out by name in any letter case, inherited ones too; the rest close up"},
      {{{}, {{"probe_shaped", "of_two", 2}}},
       {"put i_keep/1 1", "get i_keep/0 1", "put i_drop/1 2", "get i_drop/0 2", "put i_own/1 3", "get i_own/0 3",
        "method of_two/2 4", "method of_mine/0 5", "method of_drop/0 6", "method of_keep/0 7"},
       "the two-argument form exposed at its place among the class's own"},
      {{{}, {{"probe_shaped", "of_two", 3}, {"probe_shaped_base", "of_two", 1}}},
       {"put i_keep/1 1", "get i_keep/0 1", "put i_drop/1 2", "get i_drop/0 2", "put i_own/1 3", "get i_own/0 3",
        "method of_mine/0 4", "method of_drop/0 5", "method of_keep/0 6"},
       "a form with another count, or named for another class, exposes nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(listing(shaped_interface(def, c.shape)), c.expected) << c.what;
  EXPECT_EQ(listing(shaped_interface(def, {})), listing(def.interface_members())) << "the same rules as unshaped";
}

TEST(ShapedInterface, AnExposedFormCallsThatForm) {
  auto r = std::make_shared<ClassRegistry>();
  r->add(probe_shaped::static_class());
  Session s(r);
  ObjectRef o = s.create("probe_shaped");
  const auto members = shaped_interface(o->class_def(), {{}, {{"probe_shaped", "of_two", 2}}});
  for (const InterfaceMember& m : members) {
    if (m.name == "of_two") {
      ASSERT_TRUE(m.function);
      std::vector<Argument> args{{Value::string("a"), ArgMode::ByValue}, {Value::string("b"), ArgMode::ByValue}};
      EXPECT_EQ(o->invoke_bound(*m.function, args).as_long(), 2);
    } else if (m.name == "of_keep") {
      EXPECT_EQ(m.function, o->class_def().sole_function("of_keep")) << "other methods keep their binding";
    }
  }
}

}  // namespace
}  // namespace platform::rt
