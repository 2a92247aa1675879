// VARIANT ownership (clear, copy, byref) and the coercion table. Run under AddressSanitizer:
// a leak or double free in any case fails the run.
#include "platform/automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/automation/coerce.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/safearray.h"

namespace platform::automation {
namespace {

// An object whose default member answers a fixed value; it counts its own destruction.
class ValueObject : public DispatchObject {
 public:
  ValueObject(Variant value, int* destroyed) : value_(std::move(value)), destroyed_(destroyed) {
    add_member("Value", [this](const DispatchCall&, VARIANT* out) {
      return VariantCopy(out, value_.get());
    }, DISPID_VALUE);
  }
  ~ValueObject() override { ++*destroyed_; }

 private:
  Variant value_;
  int* destroyed_;
};

TEST(Variant, ClearReleasesWhatItOwns) {
  int destroyed = 0;
  {
    auto obj = make_com<ValueObject>(Variant::i4(1), &destroyed);
    VARIANT v{};
    v.vt = VT_DISPATCH;
    v.pdispVal = obj.get();
    obj->AddRef();
    EXPECT_EQ(obj->ref_count(), 2u);
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(obj->ref_count(), 1u);
  }
  EXPECT_EQ(destroyed, 1);
  VARIANT s{};
  s.vt = VT_BSTR;
  s.bstrVal = SysAllocString(u"freed by clear");
  EXPECT_EQ(VariantClear(&s), S_OK);
  VARIANT a{};
  a.vt = VT_ARRAY | VT_BSTR;
  a.parray = make_string_array({"x", "y"}).release();
  EXPECT_EQ(VariantClear(&a), S_OK);
}

TEST(Variant, ByrefOwnsNothing) {
  BSTR target = SysAllocString(u"kept");
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &target;
  EXPECT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(bstr_view(target), u"kept");
  // VariantCopy copies the reference, VariantCopyInd the value.
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &target;
  Variant shallow, deep;
  ASSERT_EQ(VariantCopy(shallow.get(), &ref), S_OK);
  EXPECT_EQ(shallow.raw().pbstrVal, &target);
  ASSERT_EQ(VariantCopyInd(deep.get(), &ref), S_OK);
  EXPECT_EQ(deep.vt(), VT_BSTR);
  EXPECT_NE(deep.raw().bstrVal, target);
  EXPECT_EQ(bstr_view(deep.raw().bstrVal), u"kept");
  // In place: the byref variant becomes an owned copy.
  ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);
  EXPECT_EQ(ref.vt, VT_BSTR);
  EXPECT_NE(ref.bstrVal, target);
  VariantClear(&ref);
  SysFreeString(target);
}

TEST(Variant, CopyIsIndependent) {
  int destroyed = 0;
  auto obj = make_com<ValueObject>(Variant::string("v"), &destroyed);
  const Variant originals[] = {Variant::string("texto"), Variant::dispatch(obj.get()),
                               Variant::array(make_byte_array(std::vector<std::uint8_t>{1, 2, 3}).release()),
                               Variant::r8(2.5), Variant::null()};
  for (const Variant& o : originals) {
    Variant c = o;
    EXPECT_EQ(c.vt(), o.vt());
    if (o.vt() == VT_BSTR) {
      EXPECT_NE(c.raw().bstrVal, o.raw().bstrVal);
    }
    if (o.vt() & VT_ARRAY) {
      EXPECT_NE(c.raw().parray, o.raw().parray);
    }
    Variant assigned;
    assigned = c;
    Variant& alias = assigned;
    assigned = alias;  // self-assignment keeps the value
    EXPECT_EQ(assigned.vt(), o.vt());
  }
  EXPECT_EQ(obj->ref_count(), 2u) << "the variant in the originals holds one reference";
  Variant moved = Variant::string("m");
  Variant target = std::move(moved);
  EXPECT_TRUE(moved.is_empty());
  EXPECT_EQ(*target.to_text(), "m");
  EXPECT_EQ(VariantCopy(target.get(), target.get()), S_OK);
  EXPECT_EQ(*target.to_text(), "m");
}

TEST(Variant, UnknownTagIsRefused) {
  VARIANT v{};
  v.vt = 0x7F;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  Variant d;
  EXPECT_EQ(VariantCopy(d.get(), &v), DISP_E_BADVARTYPE);
  v.vt = VT_VARIANT;  // a variant holds another one only by reference
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

// One coercion: source, target type, expected status and, on success, the text of the result
// (for a VT_BSTR result its text, otherwise the result converted back to text).
struct CoerceCase {
  Variant src;
  VARTYPE vt;
  HRESULT hr;
  const char* text;
  const char* what;
};

TEST(Coerce, Table) {
  const CoerceCase cases[] = {
      {Variant::string(" 42 "), VT_I4, S_OK, "42", "text with blanks to long"},
      {Variant::string("-32768"), VT_I2, S_OK, "-32768", "lowest integer"},
      {Variant::string("32768"), VT_I2, DISP_E_OVERFLOW, nullptr, "integer overflow"},
      {Variant::string("2.5"), VT_I4, S_OK, "2", "half to even, down"},
      {Variant::string("3.5"), VT_I4, S_OK, "4", "half to even, up"},
      {Variant::string("-2.5"), VT_I4, S_OK, "-2", "negative half to even"},
      {Variant::string("1e3"), VT_I4, S_OK, "1000", "exponent"},
      {Variant::string("abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr, "not a number"},
      {Variant::string(""), VT_I4, DISP_E_TYPEMISMATCH, nullptr, "empty text is no number"},
      {Variant::string("12abc"), VT_R8, DISP_E_TYPEMISMATCH, nullptr, "trailing garbage"},
      {Variant::string("1e999"), VT_R8, DISP_E_OVERFLOW, nullptr, "double overflow"},
      {Variant::string("2147483648"), VT_I4, DISP_E_OVERFLOW, nullptr, "long overflow"},
      {Variant::string("4294967295"), VT_UI4, S_OK, "4294967295", "highest ulong"},
      {Variant::string("-1"), VT_UI4, DISP_E_OVERFLOW, nullptr, "negative to ulong"},
      {Variant::string("-9223372036854775808"), VT_I8, S_OK, "-9223372036854775808", "lowest i8"},
      {Variant::string("256"), VT_UI1, DISP_E_OVERFLOW, nullptr, "byte overflow"},
      {Variant::string("0.1"), VT_R8, S_OK, "0.1", "decimal fraction"},
      {Variant::r8(1e20), VT_BSTR, S_OK, "1E+20", "large double prints with exponent"},
      {Variant::r8(1.0 / 3), VT_BSTR, S_OK, "0.333333333333333", "15 significant digits"},
      {Variant::r4(0.1f), VT_BSTR, S_OK, "0.1", "7 significant digits for floats"},
      {Variant::r8(-0.0), VT_BSTR, S_OK, "0", "negative zero"},
      {Variant::r8(3e9), VT_I4, DISP_E_OVERFLOW, nullptr, "double to long overflow"},
      {Variant::r8(NAN), VT_I4, DISP_E_OVERFLOW, nullptr, "NaN to integer"},
      {Variant::r8(1e39), VT_R4, DISP_E_OVERFLOW, nullptr, "double to float overflow"},
      {Variant::i4(70000), VT_I2, DISP_E_OVERFLOW, nullptr, "long to integer overflow"},
      {Variant::boolean(true), VT_BSTR, S_OK, "-1", "bool to text"},
      {Variant::boolean(false), VT_BSTR, S_OK, "0", "false to text"},
      {Variant::boolean(true), VT_I4, S_OK, "-1", "bool to long"},
      {Variant::boolean(true), VT_UI1, S_OK, "255", "bool to byte: the bits of -1"},
      {Variant::string("True"), VT_BOOL, S_OK, "-1", "word true"},
      {Variant::string("FALSE"), VT_BOOL, S_OK, "0", "word false, any case"},
      {Variant::string("verdadeiro"), VT_BOOL, S_OK, "-1", "Portuguese word"},
      {Variant::string("0"), VT_BOOL, S_OK, "0", "zero text is false"},
      {Variant::string("2"), VT_BOOL, S_OK, "-1", "other numbers are true"},
      {Variant::string("talvez"), VT_BOOL, DISP_E_TYPEMISMATCH, nullptr, "no boolean"},
      {Variant::i4(0), VT_BOOL, S_OK, "0", "zero is false"},
      {Variant::r8(0.5), VT_BOOL, S_OK, "-1", "a fraction is true"},
      {Variant::string("2024-02-29 18:00:00"), VT_DATE, S_OK, "2024-02-29 18:00:00", "text date"},
      {Variant::string("36526"), VT_DATE, S_OK, "2000-01-01", "a number is a day count"},
      {Variant::string("31/02/2024"), VT_DATE, DISP_E_TYPEMISMATCH, nullptr, "no such day"},
      {Variant::date(45351.75), VT_BSTR, S_OK, "2024-02-29 18:00:00", "date to text"},
      {Variant::date(45351.75), VT_R8, S_OK, "45351.75", "date to double"},
      {Variant::r8(3e6), VT_DATE, DISP_E_OVERFLOW, nullptr, "beyond 9999"},
      {Variant::i4(7), VT_BSTR, S_OK, "7", "long to text"},
      {Variant::ui4(4000000000u), VT_BSTR, S_OK, "4000000000", "ulong to text"},
      {Variant(), VT_BSTR, S_OK, "", "empty to text"},
      {Variant(), VT_I4, S_OK, "0", "empty to long"},
      {Variant(), VT_BOOL, S_OK, "0", "empty to bool"},
      {Variant::null(), VT_BSTR, DISP_E_TYPEMISMATCH, nullptr, "null converts to nothing"},
      {Variant::null(), VT_I4, DISP_E_TYPEMISMATCH, nullptr, "null to long"},
      {Variant::error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, nullptr, "error value"},
      {Variant::i4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, nullptr, "number to object"},
      {Variant::array(make_byte_array(std::vector<std::uint8_t>{1}).release()), VT_BSTR,
       DISP_E_TYPEMISMATCH, nullptr, "array to text"},
      {Variant::i4(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, nullptr, "byref target"},
      {Variant::i4(1), VT_DECIMAL, DISP_E_BADVARTYPE, nullptr, "decimal unsupported"},
  };
  for (const auto& c : cases) {
    Variant out = Variant::string("previous");
    const HRESULT hr = VariantChangeType(out.get(), c.src.get(), 0, c.vt);
    EXPECT_EQ(hr, c.hr) << c.what;
    if (FAILED(hr)) {
      EXPECT_EQ(*out.to_text(), "previous") << c.what << ": a failure leaves dest unchanged";
      continue;
    }
    EXPECT_EQ(out.vt(), c.vt) << c.what;
    auto text = out.to_text();
    ASSERT_TRUE(text) << c.what;
    EXPECT_EQ(*text, c.text) << c.what;
  }
}

TEST(Coerce, AlphaBoolAndInPlace) {
  Variant b = Variant::boolean(true);
  Variant t;
  ASSERT_EQ(VariantChangeType(t.get(), b.get(), VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(*t.to_text(), "True");
  EXPECT_EQ(*Variant::boolean(false).to_text(VARIANT_ALPHABOOL), "False");
  Variant s = Variant::string("12");
  ASSERT_EQ(VariantChangeType(s.get(), s.get(), 0, VT_I2), S_OK);  // dest == src
  EXPECT_EQ(s.vt(), VT_I2);
  EXPECT_EQ(s.raw().iVal, 12);
}

TEST(Coerce, ByrefSourceIsRead) {
  std::int32_t n = 123;
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &n;
  Variant out;
  ASSERT_EQ(VariantChangeType(out.get(), &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(*out.to_text(), "123");
  Variant inner = Variant::string("7");
  VARIANT vref{};
  vref.vt = VT_BYREF | VT_VARIANT;
  vref.pvarVal = inner.get();
  ASSERT_EQ(VariantChangeType(out.get(), &vref, 0, VT_I4), S_OK);
  EXPECT_EQ(out.raw().lVal, 7);
}

TEST(Coerce, ObjectsGiveTheirDefaultValue) {
  int destroyed = 0;
  {
    auto obj = make_com<ValueObject>(Variant::string("15"), &destroyed);
    Variant v = Variant::dispatch(obj.get());
    Variant out;
    ASSERT_EQ(VariantChangeType(out.get(), v.get(), 0, VT_I4), S_OK);
    EXPECT_EQ(out.raw().lVal, 15);
    EXPECT_EQ(VariantChangeType(out.get(), v.get(), VARIANT_NOVALUEPROP, VT_I4),
              DISP_E_TYPEMISMATCH);
    Variant unk = Variant::unknown(obj.get());
    ASSERT_EQ(VariantChangeType(out.get(), unk.get(), 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.raw().pdispVal, static_cast<IDispatch*>(obj.get()));
    EXPECT_EQ(obj->ref_count(), 4u);
  }
  EXPECT_EQ(destroyed, 1) << "every reference taken by the conversions was given back";
  Variant none = Variant::dispatch(nullptr);
  Variant out;
  EXPECT_EQ(VariantChangeType(out.get(), none.get(), 0, VT_BSTR), DISP_E_TYPEMISMATCH);
}

}  // namespace
}  // namespace platform::automation
