// The conversion routines by code and the whole-VARIANT conversions.
#include "platform/comrt/conversion.h"

#include <gtest/gtest.h>

#include "platform/automation/date.h"
#include "platform/automation/variant.h"

namespace platform::comrt {
namespace {

using namespace automation;

class ConversionTest : public ::testing::Test {
 protected:
  rt::Session session{nullptr};
  ConversionContext ctx{session};
};

TEST_F(ConversionTest, TextsInAndOut) {
  Bstr text("ação \"x\"");
  BSTR raw = text.get();
  rt::Value v;
  ASSERT_EQ(convert(ctx, convert_string_in, &v, &raw), S_OK);
  EXPECT_EQ(v.as_string(), "ação \"x\"");
  BSTR null_bstr = nullptr;
  ASSERT_EQ(convert(ctx, convert_string_in, &v, &null_bstr), S_OK);
  EXPECT_EQ(v.as_string(), "");  // a null BSTR reads as empty
  BSTR* ref = &raw;
  ASSERT_EQ(convert(ctx, convert_string_ref_in, &v, &ref), S_OK);
  EXPECT_EQ(v.as_string(), "ação \"x\"");

  rt::Value out = rt::Value::string("olá");
  BSTR b = nullptr;
  ASSERT_EQ(convert(ctx, convert_string_out, &b, &out), S_OK);
  EXPECT_EQ(bstr_to_utf8(b), "olá");
  SysFreeString(b);
  rt::Value null_text = rt::Value::null(rt::Kind::String);
  ASSERT_EQ(convert(ctx, convert_string_out, &b, &null_text), S_OK);
  EXPECT_EQ(b, nullptr);
  rt::Value dec = rt::Value::decimal(*rt::Decimal::parse("12.3400"));
  ASSERT_EQ(convert(ctx, convert_string_out, &b, &dec), S_OK);
  EXPECT_EQ(bstr_to_utf8(b), "12.3400");  // decimals cross as their exact text
  SysFreeString(b);
}

TEST_F(ConversionTest, BooleansDatesArraysAndRefusals) {
  VARIANT_BOOL t = VARIANT_TRUE;
  rt::Value v;
  ASSERT_EQ(convert(ctx, convert_boolean_in, &v, &t), S_OK);
  EXPECT_TRUE(v.as_boolean());
  VARIANT_BOOL back = VARIANT_FALSE;
  ASSERT_EQ(convert(ctx, convert_boolean_out, &back, &v), S_OK);
  EXPECT_EQ(back, VARIANT_TRUE);
  rt::Value text = rt::Value::string("x");
  EXPECT_EQ(convert(ctx, convert_boolean_out, &back, &text), DISP_E_TYPEMISMATCH);

  rt::Value dt = rt::Value::datetime(*rt::DateTime::parse("2024-02-29 06:00:00"));
  DATE d = 0;
  ASSERT_EQ(convert(ctx, convert_datetime_out, &d, &dt), S_OK);
  EXPECT_DOUBLE_EQ(d, *to_automation_date(*rt::DateTime::parse("2024-02-29 06:00:00")));
  ASSERT_EQ(convert(ctx, convert_date_out, &d, &dt), S_OK);
  EXPECT_DOUBLE_EQ(d, *to_automation_date(*rt::Date::parse("2024-02-29")));

  rt::Value parts = rt::Value::string_array({"a", "", "ç"});
  SAFEARRAY* sa = nullptr;
  ASSERT_EQ(convert(ctx, convert_string_array_back, &sa, &parts), S_OK);
  ASSERT_EQ(convert(ctx, convert_string_array_back, &sa, &parts), S_OK);  // replaces, no leak
  ASSERT_EQ(convert(ctx, convert_string_array_in, &v, &sa), S_OK);
  EXPECT_EQ(v.as_string_array(), (rt::StringArray{"a", "", "ç"}));
  SafeArrayDestroy(sa);

  rt::Value blob = rt::Value::blob({0, 255, 7});
  ASSERT_EQ(convert(ctx, convert_blob_out, &sa, &blob), S_OK);
  ASSERT_EQ(convert(ctx, convert_blob_in, &v, &sa), S_OK);
  EXPECT_EQ(v.as_blob(), (rt::Blob{0, 255, 7}));
  SafeArrayDestroy(sa);

  EXPECT_EQ(convert(ctx, 99, &v, &blob), E_INVALIDARG);
  IDispatch* foreign = nullptr;
  ASSERT_EQ(convert(ctx, convert_object_in, &v, &foreign), S_OK);
  EXPECT_TRUE(v.is_null());
}

TEST_F(ConversionTest, WholeVariantsBothWays) {
  struct Case {
    rt::Value value;
    VARTYPE vt;
  };
  const Case cases[] = {
      {rt::Value::integer(-3), VT_I2},
      {rt::Value::long_(70000), VT_I4},
      {rt::Value::double_(1.25), VT_R8},
      {rt::Value::boolean(true), VT_BOOL},
      {rt::Value::string("só"), VT_BSTR},
      {rt::Value::datetime(*rt::DateTime::parse("2001-02-03 04:05:06.007")), VT_DATE},
      {rt::Value::blob({1, 2}), static_cast<VARTYPE>(VT_ARRAY | VT_UI1)},
      {rt::Value::string_array({"x", "y"}), static_cast<VARTYPE>(VT_ARRAY | VT_BSTR)},
      {rt::Value::null(rt::Kind::String), VT_NULL},
  };
  for (const Case& c : cases) {
    Variant v;
    ASSERT_EQ(value_to_variant(c.value, v.get()), S_OK);
    EXPECT_EQ(v.vt(), c.vt);
    rt::Value back;
    ASSERT_EQ(variant_to_value(*v.get(), c.value.kind(), &back), S_OK);
    EXPECT_EQ(back, c.value) << c.value.to_string();
  }
  rt::Value out;
  Variant text = Variant::string("not a number");
  EXPECT_EQ(variant_to_value(*text.get(), rt::Kind::Long, &out), DISP_E_TYPEMISMATCH);
}

}  // namespace
}  // namespace platform::comrt
