// The by-reference rules of late-bound calls: conversion to declared types, binding of [in, out]
// parameters to the caller's storage (typed references, script variables, plain values), and the
// write-back into every kind of typed reference.
#include "platform/automation/call_args.h"

#include <gtest/gtest.h>

#include "platform/automation/safearray.h"

namespace platform::automation {
namespace {

std::vector<std::string> texts_of(SAFEARRAY* sa) {
  std::vector<std::string> out;
  EXPECT_EQ(read_string_array(sa, &out), S_OK);
  return out;
}

TEST(ConvertArgument, DeclaredTypesScriptArraysAndEmptyVariables) {
  Variant out;
  ASSERT_EQ(convert_argument(Variant::string("41").raw(), VT_I4, out.get()), S_OK);
  EXPECT_EQ(out.vt(), VT_I4);
  EXPECT_EQ(out.raw().lVal, 41);
  EXPECT_EQ(convert_argument(Variant::string("x").raw(), VT_I4, out.get()), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(out.raw().lVal, 41) << "a failed conversion leaves the output as it was";
  // A script variable is read through its reference.
  Variant inner = Variant::string("12");
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = inner.get();
  ASSERT_EQ(convert_argument(ref, VT_I4, out.get()), S_OK);
  EXPECT_EQ(out.raw().lVal, 12);
  ASSERT_EQ(convert_argument(ref, VT_VARIANT, out.get()), S_OK);
  EXPECT_EQ(out.vt(), VT_BSTR) << "an untyped parameter takes the value as it is";
  // A script array of variants becomes an array of texts; an Empty variable an empty array.
  SafeArrayPtr script(SafeArrayCreateVector(VT_VARIANT, 0, 2));
  Variant a = Variant::string("a"), b = Variant::i4(2);
  std::int32_t i = 0;
  SafeArrayPutElement(script.get(), &i, a.get());
  i = 1;
  SafeArrayPutElement(script.get(), &i, b.get());
  Variant arr = Variant::array(script.release());
  ASSERT_EQ(convert_argument(arr.raw(), VT_ARRAY | VT_BSTR, out.get()), S_OK);
  ASSERT_EQ(out.vt(), VT_ARRAY | VT_BSTR);
  EXPECT_EQ(texts_of(out.raw().parray), (std::vector<std::string>{"a", "2"}));
  ASSERT_EQ(convert_argument(Variant().raw(), VT_ARRAY | VT_BSTR, out.get()), S_OK);
  EXPECT_TRUE(texts_of(out.raw().parray).empty());
}

TEST(BindReference, CallersStorageScriptVariablesAndCopies) {
  // A typed reference of the declared type: the caller's own storage.
  std::int32_t n = 5;
  VARIANT typed{};
  typed.vt = VT_BYREF | VT_I4;
  typed.plVal = &n;
  Variant copy;
  VARIANT bound{};
  ASSERT_EQ(bind_reference(&typed, VT_I4, copy.get(), &bound), S_OK);
  EXPECT_EQ(bound.vt, VT_BYREF | VT_I4);
  EXPECT_EQ(bound.plVal, &n);
  // A script variable is converted in place and then bound: the caller sees the change.
  Variant variable = Variant::string("7");
  VARIANT script{};
  script.vt = VT_BYREF | VT_VARIANT;
  script.pvarVal = variable.get();
  ASSERT_EQ(bind_reference(&script, VT_I4, copy.get(), &bound), S_OK);
  EXPECT_EQ(variable.vt(), VT_I4);
  *bound.plVal = 8;
  EXPECT_EQ(variable.raw().lVal, 8);
  Variant empty;
  script.pvarVal = empty.get();
  ASSERT_EQ(bind_reference(&script, VT_BSTR, copy.get(), &bound), S_OK);
  EXPECT_EQ(empty.vt(), VT_BSTR) << "an uninitialised variable becomes an empty text";
  // A value, or a reference of another type: a converted copy, the caller's storage untouched.
  Variant literal = Variant::string("3");
  ASSERT_EQ(bind_reference(literal.get(), VT_I4, copy.get(), &bound), S_OK);
  EXPECT_EQ(bound.plVal, &copy.get()->lVal);
  EXPECT_EQ(*bound.plVal, 3);
  ASSERT_EQ(bind_reference(&typed, VT_BSTR, copy.get(), &bound), S_OK);
  EXPECT_EQ(bstr_to_utf8(*bound.pbstrVal), "5");
  Variant word = Variant::string("palavra");
  EXPECT_EQ(bind_reference(word.get(), VT_DATE, copy.get(), &bound), DISP_E_TYPEMISMATCH);
  // An untyped parameter is bound to a whole variant.
  ASSERT_EQ(bind_reference(literal.get(), VT_VARIANT, copy.get(), &bound), S_OK);
  EXPECT_EQ(bound.vt, VT_BYREF | VT_VARIANT);
  EXPECT_EQ(bound.pvarVal->vt, VT_BSTR);
  ASSERT_EQ(bind_reference(&script, VT_VARIANT, copy.get(), &bound), S_OK);
  EXPECT_EQ(bound.pvarVal, empty.get());
}

TEST(WriteReference, EveryTypedReferenceTakesTheValueConverted) {
  // Storage of every plain kind behind a typed reference, written with a value of another type
  // where the kind allows it.
  std::int16_t i2 = 1;
  std::int32_t i4 = 1;
  std::uint32_t ui4 = 1;
  std::int64_t i8 = 1;
  float r4 = 1;
  double r8 = 1;
  VARIANT_BOOL b = VARIANT_FALSE;
  DATE d = 0;
  BSTR text = SysAllocString(u"antes");
  SAFEARRAY* arr = make_string_array({"velho"}).release();
  Variant variable = Variant::i4(1);
  struct Case {
    VARTYPE vt;
    void* storage;
    Variant value;
  };
  const Case cases[] = {
      {VT_I2, &i2, Variant::string("-3")},     {VT_I4, &i4, Variant::r8(41.0)},
      {VT_UI4, &ui4, Variant::i4(7)},          {VT_I8, &i8, Variant::string("9000000000")},
      {VT_R4, &r4, Variant::i4(2)},            {VT_R8, &r8, Variant::string("0.25")},
      {VT_BOOL, &b, Variant::i4(1)},           {VT_DATE, &d, Variant::r8(45000.5)},
      {VT_BSTR, &text, Variant::i4(12)},       {VT_ARRAY | VT_BSTR, &arr, Variant::array(make_string_array({"x", "y"}).release())},
      {VT_VARIANT, variable.get(), Variant::string("livre")},
  };
  for (const Case& c : cases) {
    VARIANT target{};
    target.vt = static_cast<VARTYPE>(VT_BYREF | c.vt);
    target.byref = c.storage;
    EXPECT_EQ(write_reference(target, c.value.raw()), S_OK) << c.vt;
  }
  EXPECT_EQ(i2, -3);
  EXPECT_EQ(i4, 41);
  EXPECT_EQ(ui4, 7u);
  EXPECT_EQ(i8, 9000000000);
  EXPECT_EQ(r4, 2.0f);
  EXPECT_EQ(r8, 0.25);
  EXPECT_EQ(b, VARIANT_TRUE);
  EXPECT_EQ(d, 45000.5);
  EXPECT_EQ(bstr_to_utf8(text), "12") << "old text freed (ASan checks), new one in place";
  EXPECT_EQ(texts_of(arr), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(*variable.to_text(), "livre");

  // Null writes the empty value of the type; a value that does not convert leaves the old one.
  VARIANT target{};
  target.vt = VT_BYREF | VT_BSTR;
  target.pbstrVal = &text;
  ASSERT_EQ(write_reference(target, Variant::null().raw()), S_OK);
  EXPECT_EQ(bstr_to_utf8(text), "");
  ASSERT_EQ(write_reference(target, Variant::string("depois").raw()), S_OK);
  EXPECT_EQ(write_reference(target, Variant::array(make_string_array({"x"}).release()).raw()), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bstr_to_utf8(text), "depois");
  target.vt = VT_BYREF | VT_I4;
  target.plVal = &i4;
  ASSERT_EQ(write_reference(target, Variant::null().raw()), S_OK);
  EXPECT_EQ(i4, 0);
  EXPECT_EQ(write_reference(target, Variant::string("x").raw()), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(write_reference(Variant::i4(1).raw(), Variant::i4(2).raw()), E_INVALIDARG) << "not a reference";
  SysFreeString(text);
  SafeArrayDestroy(arr);
}

}  // namespace
}  // namespace platform::automation
