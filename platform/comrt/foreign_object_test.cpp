// Automation objects from outside held in runtime values: business code takes the ASP Request's
// Form collection as a Value and reads it by name, by index and its Count; the reference is
// counted; by-reference arguments come back; refusals become runtime errors; the object goes out
// again as itself.
#include "platform/comrt/foreign_object.h"

#include <gtest/gtest.h>

#include "platform/asp/dispatch_objects.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"
#include "platform/comrt/conversion.h"
#include "platform/runtime/classdef.h"

namespace platform::comrt {
namespace {

using namespace automation;

// Business code that walks a collection it is given, as the system's request cleaning does.
class form_reader : public rt::Object {
  QUORIN_DECLARE_CLASS(form_reader)

 public:
  std::string of_read(const rt::Value& aa_form) {
    const rt::ObjectRef& form = aa_form.as_object();
    std::string out = "count=" + form->get_property("Count").to_string();
    out += " nome=" + form->invoke("Item", {rt::Value::string("NOME")}).to_string();  // any letter case
    out += " key1=" + form->invoke("Key", {rt::Value::long_(1)}).to_string();
    out += " item2=" + form->invoke("Item", {rt::Value::long_(2)}).to_string();
    return out;
  }
};

QUORIN_CLASS(form_reader, rt::Object) { c.function("of_read", &form_reader::of_read, {"aa_form"}); }

std::uint32_t refs(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

TEST(ForeignObjects, BusinessCodeReadsTheRequestFormByNameAndCount) {
  auto request = std::make_shared<asp::Request>();
  request->form().add("nome", "Ana");
  request->form().add("id", "7");
  request->form().add("id", "8");
  ComPtr<IDispatch> face = asp::request_dispatch(request);
  Variant form;
  ASSERT_EQ(invoke_by_name(face.get(), "Form", DISPATCH_PROPERTYGET, {}, &form), S_OK);
  ASSERT_EQ(form.vt(), VT_DISPATCH);
  IDispatch* collection = form.get()->pdispVal;
  const std::uint32_t before = refs(collection);

  rt::Value value;
  ASSERT_EQ(variant_to_value(*form.get(), rt::Kind::Any, &value), S_OK);
  ASSERT_EQ(value.kind(), rt::Kind::Object);
  EXPECT_EQ(refs(collection), before + 1);  // the value holds its own reference
  EXPECT_EQ(value.as_object()->class_name(), "oleobject");

  rt::Session session(nullptr);
  auto reader = session.make<form_reader>();
  EXPECT_EQ(reader->invoke("of_read", {value}).as_string(), "count=2 nome=Ana key1=nome item2=7, 8");

  // Back out through automation it is the same object, not a wrapper around it.
  Variant back;
  ASSERT_EQ(value_to_variant(value, back.get()), S_OK);
  EXPECT_EQ(back.get()->pdispVal, collection);
  back = Variant();
  value = rt::Value();
  EXPECT_EQ(refs(collection), before);

  // The conversion routine of the member wrappers brings it in the same way.
  ConversionContext ctx(session);
  ASSERT_EQ(convert(ctx, convert_object_in, &value, &collection), S_OK);
  EXPECT_EQ(foreign_dispatch(*value.as_object()), collection);
  EXPECT_EQ(foreign_dispatch(*reader), nullptr);
}

// A small automation object of someone else's: a by-reference member, a refusal, a property.
class Counter : public DispatchObject {
 public:
  Counter() {
    add_member("Twice", [](const DispatchCall& call, VARIANT* result) {
      if (call.args.size() != 1 || call.args[0]->vt != (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
      VARIANT* v = call.args[0]->pvarVal;
      if (v->vt != VT_I4) return DISP_E_TYPEMISMATCH;
      v->lVal *= 2;
      if (result) *result = Variant::boolean(true).detach();
      return S_OK;
    });
    add_member("Refuse", [](const DispatchCall&, VARIANT*) { return E_FAIL; });
    add_member("Total", [this](const DispatchCall& call, VARIANT* result) {
      if (call.is_put()) {
        if (call.put_value->vt != VT_I4) return DISP_E_TYPEMISMATCH;
        total_ = call.put_value->lVal;
        return S_OK;
      }
      if (result) *result = Variant::i4(total_).detach();
      return S_OK;
    });
  }

 private:
  std::int32_t total_ = 0;
};

TEST(ForeignObjects, ReferencesRefusalsAndProperties) {
  ComPtr<Counter> counter = make_com<Counter>();
  rt::ObjectRef o = make_foreign_object(counter.get());
  std::vector<rt::Argument> args{{rt::Value::long_(21), rt::ArgMode::ByReference}};
  EXPECT_TRUE(o->invoke("twice", args).as_boolean());
  EXPECT_EQ(args[0].value.kind(), rt::Kind::Long);
  EXPECT_EQ(args[0].value.as_long(), 42);
  std::vector<rt::Argument> by_value{{rt::Value::long_(5), rt::ArgMode::ByValue}};
  EXPECT_THROW(o->invoke("Twice", by_value), rt::RuntimeError);  // the object wants a reference
  EXPECT_THROW(o->invoke("Refuse", {}), rt::RuntimeError);
  EXPECT_THROW(o->invoke("NoSuchMember", {}), rt::RuntimeError);
  o->set_property("Total", rt::Value::long_(9));
  EXPECT_EQ(o->get_property("Total").as_long(), 9);
  EXPECT_EQ(make_foreign_object(nullptr), nullptr);
}

}  // namespace
}  // namespace platform::comrt
