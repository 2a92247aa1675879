// The member wrappers as a page reaches them: objects of the probe module created by ProgID and
// called late bound through IDispatch::Invoke. By-reference arguments of every kind, through typed
// references and script variables; members the interface lists and the object lacks; properties
// whose setter refuses a value or that pages only read; object arguments of the wrong class.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "frame/status.h"
#include "platform/automation/date.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/safearray.h"
#include "platform/automation/utf16.h"
#include "platform/comrt/activation.h"

namespace quorin::frame {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace comrt = platform::comrt;
using namespace platform::automation;

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = fs::temp_directory_path() / ("quorin-wrappers-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(drive_);
    fs::create_directories(drive_);
    ::setenv("QUORIN_DRIVE", drive_.c_str(), 1);
    const comrt::LoadedModule* m = nullptr;
    std::string error;
    ASSERT_EQ(comrt::load_module(QUORIN_PROBE_MODULE, &m, &error), S_OK) << error;
    ASSERT_EQ(m->register_server(), S_OK);
    ASSERT_EQ(comrt::create_by_progid("probe11.probe_members", IID_IDispatch, members_.out_void()), S_OK);
    ASSERT_EQ(comrt::create_by_progid("probe11.probe_component", IID_IDispatch, component_.out_void()), S_OK);
  }
  void TearDown() override {
    members_.reset();
    component_.reset();
    fs::remove_all(drive_);
  }

  HRESULT call(IDispatch* o, const char* name, std::uint16_t flags, std::vector<Variant> args, Variant* r = nullptr) {
    Variant ignored;
    return invoke_by_name(o, name, flags, std::move(args), r ? r : &ignored);
  }

  fs::path drive_;
  ComPtr<IDispatch> members_, component_;
};

// A typed reference (VT_BYREF | T) to storage that holds `value`'s union.
struct TypedRef {
  explicit TypedRef(const Variant& value) {
    VariantCopy(&storage, value.get());
    ref.get()->vt = static_cast<VARTYPE>(VT_BYREF | storage.vt);
    ref.get()->byref = &storage.llVal;
  }
  ~TypedRef() { VariantClear(&storage); }
  VARIANT storage{};
  Variant ref;
};

// A script variable passed by reference (VT_BYREF | VT_VARIANT).
struct ScriptRef {
  explicit ScriptRef(const Variant& value) : variable(value) {
    ref.get()->vt = VT_BYREF | VT_VARIANT;
    ref.get()->pvarVal = variable.get();
  }
  Variant variable;
  Variant ref;
};

DATE day(int y, int m, int d) { return *to_automation_date(rt::Date{y, m, d}); }
DATE moment(int y, int m, int d, int h, int min) { return *to_automation_date(rt::DateTime{{y, m, d}, {h, min, 0, 0}}); }
DATE time_of_day(int h, int min) { return *to_automation_date(rt::Time{h, min, 0, 0}); }

std::string text_of(const VARIANT& v) {
  if (v.vt == (VT_ARRAY | VT_UI1)) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(read_byte_array(v.parray, &bytes), S_OK);
    std::string out;
    for (std::uint8_t b : bytes) out += std::to_string(b) + ";";
    return out;
  }
  Variant copy;
  VariantCopy(copy.get(), &v);
  return copy.to_text().value_or("(sem texto)");
}

TEST_F(WrapperTest, ByReferenceArgumentsOfEveryKindGoBothWays) {
  struct Case {
    const char* member;
    Variant before;
    Variant after;  // what the caller holds afterwards, of the declared type
  };
  const Case cases[] = {
      {"of_ref_integer", Variant::i2(41), Variant::i2(42)},
      {"of_ref_long", Variant::i4(21), Variant::i4(42)},
      {"of_ref_ulong", Variant::ui4(4000000000u), Variant::ui4(4000000001u)},
      {"of_ref_longlong", Variant::i8(5), Variant::i8(5000)},
      {"of_ref_real", Variant::r4(1.5f), Variant::r4(3.0f)},
      {"of_ref_double", Variant::r8(1.0), Variant::r8(0.25)},
      {"of_ref_boolean", Variant::boolean(true), Variant::boolean(false)},
      {"of_ref_date", Variant::date(day(2024, 2, 28)), Variant::date(day(2024, 2, 29))},
      {"of_ref_datetime", Variant::date(moment(2024, 2, 28, 23, 30)), Variant::date(moment(2024, 2, 29, 0, 30))},
      {"of_ref_time", Variant::date(time_of_day(10, 15)), Variant::date(time_of_day(10, 16))},
      {"of_ref_decimal", Variant::string("10.50"), Variant::string("10.51")},
      {"of_ref_blob", Variant::array(make_byte_array(std::vector<std::uint8_t>{1, 2, 3}).release()),
       Variant::array(make_byte_array(std::vector<std::uint8_t>{3, 2, 1}).release())},
  };
  for (const Case& c : cases) {
    {
      TypedRef typed(c.before);
      Variant r;
      ASSERT_EQ(call(members_.get(), c.member, DISPATCH_METHOD, {typed.ref}, &r), S_OK) << c.member;
      EXPECT_EQ(typed.storage.vt, c.after.vt()) << c.member;
      EXPECT_EQ(text_of(typed.storage), text_of(c.after.raw())) << c.member << " through a typed reference";
    }
    {
      ScriptRef script(c.before);
      ASSERT_EQ(call(members_.get(), c.member, DISPATCH_METHOD, {script.ref}), S_OK) << c.member;
      EXPECT_EQ(script.variable.vt(), c.after.vt()) << c.member;
      EXPECT_EQ(text_of(script.variable.raw()), text_of(c.after.raw())) << c.member << " through a script variable";
    }
    // Passed by value, the argument is the function's own: the caller's value does not change.
    Variant literal = c.before;
    EXPECT_EQ(call(members_.get(), c.member, DISPATCH_METHOD, {literal}), S_OK) << c.member;
    EXPECT_EQ(text_of(literal.raw()), text_of(c.before.raw())) << c.member;
  }

  // An untyped argument by reference: the script variable takes what the function left.
  ScriptRef any(Variant::string("x"));
  ASSERT_EQ(call(members_.get(), "of_ref_any", DISPATCH_METHOD, {any.ref}), S_OK);
  EXPECT_EQ(text_of(any.variable.raw()), "[x]");
  // An object by reference: the caller's reference is replaced by the new object.
  TypedRef child(Variant::dispatch(nullptr));
  ASSERT_EQ(call(members_.get(), "of_ref_child", DISPATCH_METHOD, {child.ref}), S_OK);
  ASSERT_EQ(child.storage.vt, VT_DISPATCH);
  ASSERT_TRUE(child.storage.pdispVal);
  Variant name;
  ASSERT_EQ(call(child.storage.pdispVal, "of_name", DISPATCH_METHOD, {}, &name), S_OK);
  EXPECT_EQ(name.to_text(), "nenhum+");
  ASSERT_EQ(call(members_.get(), "of_ref_child", DISPATCH_METHOD, {child.ref}), S_OK);
  ASSERT_EQ(call(child.storage.pdispVal, "of_name", DISPATCH_METHOD, {}, &name), S_OK);
  EXPECT_EQ(name.to_text(), "nenhum++") << "the previous object went in, its reference released";
  // A null text comes back as the empty text.
  TypedRef null_text(Variant::string("abc"));
  ASSERT_EQ(call(members_.get(), "of_ref_null_text", DISPATCH_METHOD, {null_text.ref}), S_OK);
  EXPECT_EQ(text_of(null_text.storage), "");

  // A function that changes its argument and then fails leaves the caller's value as it was.
  TypedRef typed(Variant::i4(5));
  EXPECT_EQ(call(members_.get(), "of_ref_fail", DISPATCH_METHOD, {typed.ref}), status_invoke);
  EXPECT_EQ(typed.storage.lVal, 5);
  ScriptRef script(Variant::i4(5));
  EXPECT_EQ(call(members_.get(), "of_ref_fail", DISPATCH_METHOD, {script.ref}), status_invoke);
  EXPECT_EQ(script.variable.raw().lVal, 5);
  // A script variable that does not convert to the declared type is refused before the call.
  ScriptRef word(Variant::string("palavra"));
  EXPECT_EQ(call(members_.get(), "of_ref_long", DISPATCH_METHOD, {word.ref}), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(word.variable.to_text(), "palavra");
}

TEST_F(WrapperTest, ScriptArraysBindToByReferenceTextArrays) {
  SafeArrayPtr script(SafeArrayCreateVector(VT_VARIANT, 0, 2));
  Variant a = Variant::string("a"), b = Variant::i4(2);
  std::int32_t i = 0;
  SafeArrayPutElement(script.get(), &i, a.get());
  i = 1;
  SafeArrayPutElement(script.get(), &i, b.get());
  ScriptRef items(Variant::array(script.release()));
  Variant r;
  ASSERT_EQ(call(members_.get(), "of_ref_count", DISPATCH_METHOD, {items.ref}, &r), S_OK);
  EXPECT_EQ(r.raw().lVal, 2);
  ScriptRef parts{Variant()};  // an uninitialised variable
  ASSERT_EQ(call(component_.get(), "of_split", DISPATCH_METHOD, {Variant::string("x,y,z"), parts.ref}, &r), S_OK);
  ASSERT_EQ(parts.variable.vt(), VT_ARRAY | VT_BSTR);
  std::vector<std::string> texts;
  ASSERT_EQ(read_string_array(parts.variable.raw().parray, &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(WrapperTest, DeclaredOnlyMembersAnswerTheMissingMemberStatus) {
  // ib_trace takes its DISPID in declaration order, after il_percent.
  const std::u16string name = u"ib_trace";
  const OLECHAR* names[] = {name.c_str()};
  DISPID id = 0;
  ASSERT_EQ(members_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 2);
  struct Case {
    const char* member;
    std::uint16_t flags;
    HRESULT expected;
  };
  const Case cases[] = {
      {"ib_trace", DISPATCH_PROPERTYGET, status_property_lookup},
      {"ib_trace", DISPATCH_PROPERTYPUT, status_property_set},
      {"is_code", DISPATCH_PROPERTYGET, status_property_lookup},
      {"is_code", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},  // listed with a get only
      {"of_missing", DISPATCH_METHOD, status_invoke},
  };
  for (const Case& c : cases) {
    TypedRef text(Variant::string("antes"));
    std::vector<Variant> args;
    if (c.flags == DISPATCH_PROPERTYPUT) args = {Variant::boolean(true)};
    if (c.flags == DISPATCH_METHOD) args = {text.ref, Variant::i4(1)};
    EXPECT_EQ(call(members_.get(), c.member, c.flags, args), c.expected) << c.member << " " << c.flags;
    EXPECT_EQ(text_of(text.storage), "antes") << c.member;
  }
  Variant r;
  EXPECT_EQ(call(members_.get(), "il_percent", DISPATCH_PROPERTYGET, {}, &r), S_OK) << "the object stays usable";
}

TEST_F(WrapperTest, SettersRefuseValuesAndReadOnlyPropertiesFollowTheObject) {
  struct Case {
    const char* property;
    Variant value;
    HRESULT expected;
    const char* after;
  };
  const Case cases[] = {
      {"il_percent", Variant::i4(50), S_OK, "50"},
      {"il_percent", Variant::i4(150), status_property_set, "50"},  // the setter answers false
      {"il_percent", Variant::string("70"), S_OK, "70"},             // converted to the declared long
      {"is_name", Variant::string("maria"), S_OK, "maria"},
      {"is_name", Variant::string(""), status_property_set, "maria"},  // the setter raises an error
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(members_.get(), c.property, DISPATCH_PROPERTYPUT, {c.value}), c.expected) << c.property;
    Variant r;
    ASSERT_EQ(call(members_.get(), c.property, DISPATCH_PROPERTYGET, {}, &r), S_OK) << c.property;
    EXPECT_EQ(r.to_text(), c.after) << c.property;
  }
  // il_changes counts the values taken; pages only read it.
  Variant r;
  ASSERT_EQ(call(members_.get(), "il_changes", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.vt(), VT_I4);
  EXPECT_EQ(r.raw().lVal, 3);
  EXPECT_EQ(call(members_.get(), "il_changes", DISPATCH_PROPERTYPUT, {Variant::i4(0)}), DISP_E_MEMBERNOTFOUND);
}

TEST_F(WrapperTest, AnObjectOfAnotherClassIsAConversionFailure) {
  Variant r;
  EXPECT_EQ(call(component_.get(), "of_child_name", DISPATCH_METHOD, {Variant::dispatch(members_.get())}, &r),
            status_argument_convert);
  TypedRef wrong(Variant::dispatch(component_.get()));
  EXPECT_EQ(call(members_.get(), "of_ref_child", DISPATCH_METHOD, {wrong.ref}), status_argument_convert);
  EXPECT_EQ(wrong.storage.pdispVal, component_.get()) << "the caller keeps its reference";
  // A null object and an object of the declared class still go in.
  ASSERT_EQ(call(component_.get(), "of_child_name", DISPATCH_METHOD, {Variant::dispatch(nullptr)}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "(nulo)");
  Variant child;
  ASSERT_EQ(call(component_.get(), "of_child", DISPATCH_METHOD, {Variant::string("ana")}, &child), S_OK);
  ASSERT_EQ(call(component_.get(), "of_child_name", DISPATCH_METHOD, {child}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "ana");
}

}  // namespace
}  // namespace quorin::frame
