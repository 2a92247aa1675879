// The coercion rules of VariantChangeType (see coerce.h).
#include "platform/automation/coerce.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/automation/date.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/safearray.h"

namespace platform::automation {

namespace {

// A value on its way between types: every number passes through one of these.
struct Number {
  enum Kind { integer, real } kind = integer;
  std::int64_t i = 0;
  double d = 0;
  double as_double() const { return kind == integer ? static_cast<double>(i) : d; }
};

std::string ascii_lower(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x80) return {};  // no keyword has non-ASCII letters
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return out;
}

// Decimal text with blanks, sign, fraction and exponent.
HRESULT parse_number(BSTR text, Number& out) {
  std::u16string_view s = bstr_view(text);
  auto blank = [](char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string a;
  for (char16_t c : s) {
    if (c >= 0x80) return DISP_E_TYPEMISMATCH;
    a.push_back(static_cast<char>(c));
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < a.size() && (a[i] == '+' || a[i] == '-')) negative = a[i++] == '-';
  const std::size_t body = i;
  std::size_t digits = 0;
  while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++digits;
  bool integral = true;
  if (i < a.size() && a[i] == '.') {
    integral = false;
    ++i;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  if (i < a.size() && (a[i] == 'e' || a[i] == 'E')) {
    integral = false;
    ++i;
    if (i < a.size() && (a[i] == '+' || a[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return DISP_E_TYPEMISMATCH;
  }
  if (i != a.size()) return DISP_E_TYPEMISMATCH;
  const char* first = a.data() + body;
  const char* last = a.data() + a.size();
  if (integral) {
    std::int64_t v = 0;
    // Parse the magnitude as unsigned so that the most negative value fits.
    std::uint64_t mag = 0;
    auto [p, ec] = std::from_chars(first, last, mag);
    if (ec == std::errc() && p == last &&
        mag <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + negative) {
      v = negative ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
      out = Number{Number::integer, v, 0};
      return S_OK;
    }
  }
  double d = 0;
  auto [p, ec] = std::from_chars(first, last, d);
  if (ec == std::errc::result_out_of_range) {
    // Overflow to infinity is an overflow; underflow to zero is a value.
    if (std::fabs(d) > 1.0 || d == 0.0) {
      std::string_view mantissa(first, static_cast<std::size_t>(last - first));
      const auto e = mantissa.find_first_of("eE");
      if (e != std::string_view::npos && mantissa[e + 1] == '-') {
        out = Number{Number::real, 0, negative ? -0.0 : 0.0};
        return S_OK;
      }
      return DISP_E_OVERFLOW;
    }
  } else if (ec != std::errc() || p != last) {
    return DISP_E_TYPEMISMATCH;
  }
  if (!std::isfinite(d)) return DISP_E_OVERFLOW;
  out = Number{Number::real, 0, negative ? -d : d};
  return S_OK;
}

// Round half to even, then check the range [lo, hi].
HRESULT to_integer(const Number& n, std::int64_t lo, std::uint64_t hi, std::int64_t& out,
                   std::uint64_t& uout) {
  if (n.kind == Number::integer) {
    if (n.i < lo || (n.i >= 0 && static_cast<std::uint64_t>(n.i) > hi)) return DISP_E_OVERFLOW;
    out = n.i;
    uout = static_cast<std::uint64_t>(n.i);
    return S_OK;
  }
  if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
  const double r = std::nearbyint(n.d);  // default rounding mode: to nearest, ties to even
  if (r < static_cast<double>(lo) || r >= std::ldexp(static_cast<double>(hi / 2 + 1), 1))
    return DISP_E_OVERFLOW;
  if (r < 0) {
    out = static_cast<std::int64_t>(r);
    uout = static_cast<std::uint64_t>(out);
  } else {
    uout = static_cast<std::uint64_t>(r);
    if (uout > hi) return DISP_E_OVERFLOW;
    out = static_cast<std::int64_t>(uout);
  }
  return S_OK;
}

std::string format_double(double d, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", digits, d);
  std::string s = buf;
  if (s == "-0") s = "0";
  return s;
}

HRESULT text_variant(VARIANT& out, const std::string& s) {
  BSTR b = bstr_from_utf8(s);
  if (!b) return E_OUTOFMEMORY;
  out = VARIANT{};
  out.vt = VT_BSTR;
  out.bstrVal = b;
  return S_OK;
}

// Reads a plain (non-object, non-array, non-byref) source as a number.
HRESULT number_of(const VARIANT& v, Number& n) {
  switch (v.vt) {
    case VT_EMPTY: n = {}; return S_OK;
    case VT_I1: n = {Number::integer, v.cVal, 0}; return S_OK;
    case VT_I2: n = {Number::integer, v.iVal, 0}; return S_OK;
    case VT_BOOL: n = {Number::integer, v.boolVal ? -1 : 0, 0}; return S_OK;
    case VT_I4: case VT_INT: n = {Number::integer, v.lVal, 0}; return S_OK;
    case VT_I8: n = {Number::integer, v.llVal, 0}; return S_OK;
    case VT_UI1: n = {Number::integer, v.bVal, 0}; return S_OK;
    case VT_UI2: n = {Number::integer, v.uiVal, 0}; return S_OK;
    case VT_UI4: case VT_UINT: n = {Number::integer, v.ulVal, 0}; return S_OK;
    case VT_UI8:
      if (v.ullVal > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        n = {Number::real, 0, static_cast<double>(v.ullVal)};
      else
        n = {Number::integer, static_cast<std::int64_t>(v.ullVal), 0};
      return S_OK;
    case VT_R4: n = {Number::real, 0, v.fltVal}; return S_OK;
    case VT_R8: n = {Number::real, 0, v.dblVal}; return S_OK;
    case VT_DATE: n = {Number::real, 0, v.date}; return S_OK;
    case VT_BSTR: return parse_number(v.bstrVal, n);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Conversion between plain types; `src` is neither byref, object nor array.
HRESULT convert_plain(const VARIANT& src, std::uint16_t flags, VARTYPE vt, VARIANT& out) {
  out = VARIANT{};
  if (src.vt == VT_NULL) {
    if (vt == VT_NULL) {
      out.vt = VT_NULL;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (src.vt == VT_ERROR || vt == VT_ERROR) {
    if (src.vt == VT_ERROR && vt == VT_ERROR) {
      out = src;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (vt == VT_EMPTY) return S_OK;

  if (vt == VT_BSTR) {
    switch (src.vt) {
      case VT_EMPTY: return text_variant(out, "");
      case VT_BSTR: {
        BSTR b = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
        if (!b) return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        out.bstrVal = b;
        return S_OK;
      }
      case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL) return text_variant(out, src.boolVal ? "True" : "False");
        return text_variant(out, src.boolVal ? "-1" : "0");
      case VT_R4: return text_variant(out, format_double(src.fltVal, 7));
      case VT_R8: return text_variant(out, format_double(src.dblVal, 15));
      case VT_DATE: {
        auto s = format_automation_date(src.date);
        if (!s) return DISP_E_OVERFLOW;
        return text_variant(out, *s);
      }
      case VT_UI8: return text_variant(out, std::to_string(src.ullVal));
      default: {
        Number n;
        const HRESULT hr = number_of(src, n);
        if (FAILED(hr)) return hr;
        return text_variant(out, std::to_string(n.i));
      }
    }
  }

  if (vt == VT_BOOL) {
    bool value = false;
    if (src.vt == VT_BSTR) {
      const std::string word = ascii_lower(bstr_view(src.bstrVal));
      std::string_view w = word;
      while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
      while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
      if (w == "true" || w == "verdadeiro") {
        value = true;
      } else if (w == "false" || w == "falso") {
        value = false;
      } else {
        Number n;
        const HRESULT hr = parse_number(src.bstrVal, n);
        if (FAILED(hr)) return hr;
        value = n.as_double() != 0;
      }
    } else {
      Number n;
      const HRESULT hr = number_of(src, n);
      if (FAILED(hr)) return hr;
      value = n.kind == Number::integer ? n.i != 0 : n.d != 0;
    }
    out.vt = VT_BOOL;
    out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  if (vt == VT_DATE) {
    double d = 0;
    if (src.vt == VT_BSTR) {
      auto parsed = parse_automation_date(bstr_to_utf8(src.bstrVal));
      if (parsed) {
        d = *parsed;
      } else {
        // A plain number is a day count, as in OLE.
        Number n;
        if (FAILED(parse_number(src.bstrVal, n))) return DISP_E_TYPEMISMATCH;
        d = n.as_double();
      }
    } else {
      Number n;
      const HRESULT hr = number_of(src, n);
      if (FAILED(hr)) return hr;
      d = n.as_double();
    }
    if (!to_rt_datetime(d)) return DISP_E_OVERFLOW;
    out.vt = VT_DATE;
    out.date = d;
    return S_OK;
  }

  Number n;
  HRESULT hr = number_of(src, n);
  if (FAILED(hr)) return hr;
  if (vt == VT_R8) {
    out.vt = VT_R8;
    out.dblVal = n.as_double();
    return S_OK;
  }
  if (vt == VT_R4) {
    const double d = n.as_double();
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
    out.vt = VT_R4;
    out.fltVal = static_cast<float>(d);
    return S_OK;
  }
  std::int64_t i = 0;
  std::uint64_t u = 0;
  // VT_BOOL sources are -1; OLE stores them into unsigned targets bit for bit.
  const bool bool_bits = src.vt == VT_BOOL && src.boolVal;
  switch (vt) {
    case VT_I1: hr = to_integer(n, INT8_MIN, INT8_MAX, i, u); out.cVal = static_cast<std::int8_t>(i); break;
    case VT_I2: hr = to_integer(n, INT16_MIN, INT16_MAX, i, u); out.iVal = static_cast<std::int16_t>(i); break;
    case VT_I4: case VT_INT: hr = to_integer(n, INT32_MIN, INT32_MAX, i, u); out.lVal = static_cast<std::int32_t>(i); break;
    case VT_I8: hr = to_integer(n, INT64_MIN, INT64_MAX, i, u); out.llVal = i; break;
    case VT_UI1:
      if (bool_bits) { out.bVal = 0xFF; break; }
      hr = to_integer(n, 0, UINT8_MAX, i, u); out.bVal = static_cast<std::uint8_t>(u); break;
    case VT_UI2:
      if (bool_bits) { out.uiVal = 0xFFFF; break; }
      hr = to_integer(n, 0, UINT16_MAX, i, u); out.uiVal = static_cast<std::uint16_t>(u); break;
    case VT_UI4: case VT_UINT:
      if (bool_bits) { out.ulVal = 0xFFFFFFFFu; break; }
      hr = to_integer(n, 0, UINT32_MAX, i, u); out.ulVal = static_cast<std::uint32_t>(u); break;
    case VT_UI8:
      if (bool_bits) { out.ullVal = UINT64_MAX; break; }
      hr = to_integer(n, 0, UINT64_MAX, i, u); out.ullVal = u; break;
    default: return DISP_E_BADVARTYPE;
  }
  if (FAILED(hr)) {
    out = VARIANT{};
    return hr;
  }
  out.vt = vt;
  return S_OK;
}

bool is_plain_target(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE:
    case VT_BSTR: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// The conversion of a non-byref source into a fresh variant `out`.
HRESULT convert(const VARIANT& src, std::uint16_t flags, VARTYPE vt, VARIANT& out, int depth) {
  out = VARIANT{};
  if (vt == VT_VARIANT || vt == src.vt) return VariantCopy(&out, &src);
  if ((src.vt & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    IUnknown* unk = src.vt == VT_DISPATCH ? static_cast<IUnknown*>(src.pdispVal) : src.punkVal;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
      if (!unk) {
        out.vt = vt;
        return S_OK;
      }
      void* p = nullptr;
      const HRESULT hr = unk->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
      if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
      out.vt = vt;
      out.byref = p;
      if (vt == VT_DISPATCH)
        out.pdispVal = static_cast<IDispatch*>(p);
      else
        out.punkVal = static_cast<IUnknown*>(p);
      return S_OK;
    }
    if (!is_plain_target(vt)) return DISP_E_BADVARTYPE;
    if ((flags & VARIANT_NOVALUEPROP) || !unk || depth > 4) return DISP_E_TYPEMISMATCH;
    // The object's default property.
    void* p = nullptr;
    if (FAILED(unk->QueryInterface(IID_IDispatch, &p)) || !p) return DISP_E_TYPEMISMATCH;
    auto* disp = static_cast<IDispatch*>(p);
    DISPPARAMS none{};
    VARIANT value{};
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                              nullptr, nullptr);
    disp->Release();
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    hr = convert(value, flags, vt, out, depth + 1);
    VariantClear(&value);
    return hr;
  }
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (src.vt == VT_EMPTY) {
      out.vt = vt;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (!is_plain_target(vt)) return DISP_E_BADVARTYPE;
  return convert_plain(src, flags, vt, out);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!is_supported_vartype(src->vt)) return DISP_E_BADVARTYPE;
  if (vt & VT_BYREF) return DISP_E_BADVARTYPE;
  if ((vt & VT_ARRAY) ? !is_array_element_type(vt & VT_TYPEMASK)
                      : !(is_plain_target(vt) || vt == VT_DISPATCH || vt == VT_UNKNOWN ||
                          vt == VT_VARIANT))
    return DISP_E_BADVARTYPE;
  // Read through a reference first; the copy owns what it holds.
  VARIANT value{};
  HRESULT hr = VariantCopyInd(&value, src);
  if (FAILED(hr)) return hr;
  VARIANT result{};
  hr = convert(value, flags, vt, result, 0);
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

}  // namespace platform::automation
