// Preparing mapped arguments: conversion to declared types, omitted optionals, and the write-back
// of [in, out] arguments into typed and script (VARIANT) references.
#include "platform/automation/call_args.h"

#include <gtest/gtest.h>

#include "platform/automation/safearray.h"

namespace platform::automation {
namespace {

const ParamDesc kInLong{"n", VT_I4, PARAMFLAG_FIN};
const ParamDesc kInString{"s", VT_BSTR, PARAMFLAG_FIN};
const ParamDesc kInOutString{"s", VT_BYREF | VT_BSTR, PARAMFLAG_FIN | PARAMFLAG_FOUT};
const ParamDesc kInOutArray{"a", VT_BYREF | VT_ARRAY | VT_BSTR, PARAMFLAG_FIN | PARAMFLAG_FOUT};
const ParamDesc kOptional{"o", VT_BOOL, PARAMFLAG_FIN | PARAMFLAG_FOPT};

TEST(PrepareArgument, ConvertsToTheDeclaredType) {
  Variant text = Variant::string("41");
  PreparedArgument p;
  ASSERT_EQ(prepare_argument(text.get(), kInLong, &p), S_OK);
  EXPECT_EQ(p.value().vt(), VT_I4);
  EXPECT_EQ(p.value().raw().lVal, 41);
  EXPECT_FALSE(p.is_by_reference());
  Variant bad = Variant::string("x");
  EXPECT_EQ(prepare_argument(bad.get(), kInLong, &p), DISP_E_TYPEMISMATCH);
  Variant number = Variant::i4(7);
  ASSERT_EQ(prepare_argument(number.get(), kInString, &p), S_OK);
  EXPECT_EQ(*p.value().to_text(), "7");
  // A script variable (byref variant) for an [in] parameter is read.
  Variant inner = Variant::string("12");
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = inner.get();
  ASSERT_EQ(prepare_argument(&ref, kInLong, &p), S_OK);
  EXPECT_EQ(p.value().raw().lVal, 12);
}

TEST(PrepareArgument, OmittedOptional) {
  PreparedArgument p;
  ASSERT_EQ(prepare_argument(nullptr, kOptional, &p), S_OK);
  EXPECT_TRUE(p.omitted());
  Variant missing = Variant::error(DISP_E_PARAMNOTFOUND);
  ASSERT_EQ(prepare_argument(missing.get(), kOptional, &p), S_OK);
  EXPECT_TRUE(p.omitted());
  EXPECT_EQ(prepare_argument(missing.get(), kInLong, &p), DISP_E_PARAMNOTOPTIONAL);
}

TEST(PrepareArgument, InOutStringThroughBstrPointer) {
  BSTR caller = SysAllocString(u"antes");
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &caller;
  PreparedArgument p;
  ASSERT_EQ(prepare_argument(&ref, kInOutString, &p), S_OK);
  EXPECT_TRUE(p.is_by_reference());
  EXPECT_EQ(*p.value().to_text(), "antes");
  EXPECT_NE(p.value().raw().bstrVal, caller) << "the value is a copy";
  ASSERT_EQ(p.write_back(Variant::string("depois")), S_OK);
  EXPECT_EQ(bstr_to_utf8(caller), "depois") << "old string freed (ASan checks), new one in place";
  EXPECT_EQ(*p.value().to_text(), "depois");
  // A value that does not convert leaves the caller's string as it was.
  SafeArrayPtr arr = make_string_array({"x"});
  EXPECT_EQ(p.write_back(Variant::array(arr.release())), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bstr_to_utf8(caller), "depois");
  SysFreeString(caller);
  // A byref of another type is refused.
  std::int32_t n = 0;
  VARIANT wrong{};
  wrong.vt = VT_BYREF | VT_I4;
  wrong.plVal = &n;
  EXPECT_EQ(prepare_argument(&wrong, kInOutString, &p), DISP_E_TYPEMISMATCH);
}

TEST(PrepareArgument, InOutStringThroughScriptVariable) {
  Variant var;  // an uninitialised script variable: Empty
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = var.get();
  PreparedArgument p;
  ASSERT_EQ(prepare_argument(&ref, kInOutString, &p), S_OK);
  EXPECT_EQ(*p.value().to_text(), "");
  ASSERT_EQ(p.write_back(Variant::string("novo")), S_OK);
  EXPECT_EQ(var.vt(), VT_BSTR);
  EXPECT_EQ(*var.to_text(), "novo");
  ASSERT_EQ(p.write_back(Variant::i4(5)), S_OK) << "converted to the declared type";
  EXPECT_EQ(var.vt(), VT_BSTR);
  EXPECT_EQ(*var.to_text(), "5");
}

TEST(PrepareArgument, InOutByValueDropsTheChange) {
  Variant literal = Variant::string("literal");
  PreparedArgument p;
  ASSERT_EQ(prepare_argument(literal.get(), kInOutString, &p), S_OK);
  EXPECT_FALSE(p.is_by_reference());
  EXPECT_EQ(p.write_back(Variant::string("lost")), S_OK);
  EXPECT_EQ(*literal.to_text(), "literal");
}

TEST(PrepareArgument, StringArrays) {
  // A script array of variants becomes an array of BSTR; the write-back replaces the array.
  SafeArrayPtr script(SafeArrayCreateVector(VT_VARIANT, 0, 2));
  Variant a = Variant::string("a"), b = Variant::i4(2);
  std::int32_t i = 0;
  SafeArrayPutElement(script.get(), &i, a.get());
  i = 1;
  SafeArrayPutElement(script.get(), &i, b.get());
  Variant var = Variant::array(script.release());
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = var.get();
  PreparedArgument p;
  ASSERT_EQ(prepare_argument(&ref, kInOutArray, &p), S_OK);
  ASSERT_EQ(p.value().vt(), VT_ARRAY | VT_BSTR);
  std::vector<std::string> texts;
  ASSERT_EQ(read_string_array(p.value().raw().parray, &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "2"}));
  ASSERT_EQ(p.write_back(Variant::array(make_string_array({"x", "y", "z"}).release())), S_OK);
  ASSERT_EQ(var.vt(), VT_ARRAY | VT_BSTR);
  ASSERT_EQ(read_string_array(var.raw().parray, &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "y", "z"}));
  // Typed reference to an array.
  SAFEARRAY* typed = make_string_array({"old"}).release();
  VARIANT tref{};
  tref.vt = VT_BYREF | VT_ARRAY | VT_BSTR;
  tref.pparray = &typed;
  ASSERT_EQ(prepare_argument(&tref, kInOutArray, &p), S_OK);
  ASSERT_EQ(p.write_back(Variant::array(make_string_array({"new"}).release())), S_OK);
  ASSERT_EQ(read_string_array(typed, &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"new"}));
  SafeArrayDestroy(typed);
}

TEST(PrepareArguments, ReportsTheFailingRgvargIndex) {
  const FuncDesc f{7, "f", InvokeKind::method, {kInLong, kInString}, ""};
  std::vector<VARIANT> rgvarg(2);
  rgvarg[0].vt = VT_I4;  // the second argument: fine as text
  rgvarg[0].lVal = 1;
  rgvarg[1].vt = VT_NULL;  // the first argument: Null is no long
  DISPPARAMS dp{rgvarg.data(), nullptr, 2, 0};
  MappedArguments mapped;
  ASSERT_EQ(map_arguments(f, DISPATCH_METHOD, &dp, &mapped, nullptr), S_OK);
  std::vector<PreparedArgument> prepared;
  std::uint32_t err = 99;
  EXPECT_EQ(prepare_arguments(f, &dp, mapped, &prepared, &err), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(err, 1u);
  rgvarg[1].vt = VT_I2;
  rgvarg[1].iVal = 3;
  ASSERT_EQ(prepare_arguments(f, &dp, mapped, &prepared, &err), S_OK);
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_EQ(prepared[0].value().raw().lVal, 3);
  EXPECT_EQ(*prepared[1].value().to_text(), "1");
}

}  // namespace
}  // namespace platform::automation
