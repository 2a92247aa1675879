// The generic automation face of runtime objects: by-reference arguments written back into typed
// references and script variables of every kind (arrays and null texts included), and object
// arguments of the wrong class refused as a type mismatch before the call; members the class
// lists and the object lacks answer as missing members.
#include "platform/comrt/object_dispatch.h"

#include <gtest/gtest.h>

#include "platform/automation/dispatch_object.h"
#include "platform/automation/safearray.h"
#include "platform/runtime/classdef.h"

namespace platform::comrt {
namespace {

using namespace automation;

class probe_face_item : public rt::Object {
  QUORIN_DECLARE_CLASS(probe_face_item)
};

class probe_face : public rt::Object {
  QUORIN_DECLARE_CLASS(probe_face)

 public:
  std::int32_t calls = 0;
  std::int32_t of_items(rt::StringArray& as_items) {
    ++calls;
    as_items.push_back("novo");
    return static_cast<std::int32_t>(as_items.size());
  }
  std::int32_t of_clear(std::optional<std::string>& as_text) {
    ++calls;
    as_text.reset();
    return 1;
  }
  std::int32_t of_next_day(rt::Date& ad_day) {
    ++calls;
    ad_day = ad_day.add_days(1);
    return 1;
  }
  std::int32_t of_item(const std::shared_ptr<probe_face_item>& ao_item) {
    ++calls;
    return ao_item ? 1 : 0;
  }
};

QUORIN_CLASS(probe_face_item, rt::Object) {}
QUORIN_CLASS(probe_face, rt::Object) {
  c.function("of_items", &probe_face::of_items, {"as_items"});
  c.function("of_clear", &probe_face::of_clear, {"as_text"});
  c.function("of_next_day", &probe_face::of_next_day, {"ad_day"});
  c.function("of_item", &probe_face::of_item, {"ao_item"});
  c.declared_property<bool>("ib_trace");
  c.declared_function<std::int32_t(std::int32_t&)>("of_absent", {"al_n"});
}

class ObjectDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = std::make_shared<rt::ClassRegistry>();
    registry->add(probe_face::static_class());
    registry->add(probe_face_item::static_class());
    session_ = std::make_shared<rt::Session>(registry);
    object_ = session_->create<probe_face>();
    face_ = make_object_dispatch(object_);
  }
  void TearDown() override {
    face_.reset();
    object_.reset();
  }
  std::shared_ptr<rt::Session> session_;
  std::shared_ptr<probe_face> object_;
  ComPtr<IDispatch> face_;
};

Variant reference_to(VARTYPE vt, void* storage) {
  Variant ref;
  ref.get()->vt = static_cast<VARTYPE>(VT_BYREF | vt);
  ref.get()->byref = storage;
  return ref;
}

TEST_F(ObjectDispatchTest, ByReferenceArgumentsOfEveryKindAreWrittenBack) {
  Variant r;
  // A typed reference to an array of texts, and a script variable holding one.
  SAFEARRAY* items = make_string_array({"a"}).release();
  ASSERT_EQ(invoke_by_name(face_.get(), "of_items", DISPATCH_METHOD, {reference_to(VT_ARRAY | VT_BSTR, &items)}, &r), S_OK);
  std::vector<std::string> texts;
  ASSERT_EQ(read_string_array(items, &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "novo"}));
  SafeArrayDestroy(items);
  Variant variable = Variant::array(make_string_array({"b", "c"}).release());
  ASSERT_EQ(invoke_by_name(face_.get(), "of_items", DISPATCH_METHOD, {reference_to(VT_VARIANT, variable.get())}, &r), S_OK);
  ASSERT_EQ(read_string_array(variable.raw().parray, &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "c", "novo"}));
  // A null text reaches a typed text reference as the empty text.
  BSTR text = SysAllocString(u"antes");
  ASSERT_EQ(invoke_by_name(face_.get(), "of_clear", DISPATCH_METHOD, {reference_to(VT_BSTR, &text)}, &r), S_OK);
  EXPECT_EQ(bstr_to_utf8(text), "");
  SysFreeString(text);
  // A date by reference.
  DATE day = 45000;
  ASSERT_EQ(invoke_by_name(face_.get(), "of_next_day", DISPATCH_METHOD, {reference_to(VT_DATE, &day)}, &r), S_OK);
  EXPECT_EQ(day, 45001);
  EXPECT_EQ(object_->calls, 4);
}

TEST_F(ObjectDispatchTest, AnObjectOfAnotherClassIsATypeMismatchBeforeTheCall) {
  Variant r;
  ComPtr<IDispatch> other = make_object_dispatch(session_->create<probe_face>());
  EXPECT_EQ(invoke_by_name(face_.get(), "of_item", DISPATCH_METHOD, {Variant::dispatch(other.get())}, &r),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(object_->calls, 0) << "the function was not called";
  ComPtr<IDispatch> item = make_object_dispatch(session_->create<probe_face_item>());
  ASSERT_EQ(invoke_by_name(face_.get(), "of_item", DISPATCH_METHOD, {Variant::dispatch(item.get())}, &r), S_OK);
  EXPECT_EQ(r.raw().lVal, 1);
  ASSERT_EQ(invoke_by_name(face_.get(), "of_item", DISPATCH_METHOD, {Variant::dispatch(nullptr)}, &r), S_OK);
  EXPECT_EQ(r.raw().lVal, 0);
}

TEST_F(ObjectDispatchTest, DeclaredOnlyMembersAreMissing) {
  Variant r;
  EXPECT_EQ(invoke_by_name(face_.get(), "ib_trace", DISPATCH_PROPERTYGET, {}, &r), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(invoke_by_name(face_.get(), "ib_trace", DISPATCH_PROPERTYPUT, {Variant::boolean(true)}, &r),
            DISP_E_MEMBERNOTFOUND);
  std::int32_t n = 3;
  EXPECT_EQ(invoke_by_name(face_.get(), "of_absent", DISPATCH_METHOD, {reference_to(VT_I4, &n)}, &r),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace platform::comrt
