// Ownership of VARIANTs: init, clear, copy, and the Variant owner.
#include "platform/automation/variant.h"

#include <utility>

#include "platform/automation/coerce.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/safearray.h"

namespace platform::automation {

bool is_supported_vartype(VARTYPE vt) {
  if (vt & VT_ARRAY) {
    if (vt & ~(VT_ARRAY | VT_BYREF | VT_TYPEMASK)) return false;
    return is_array_element_type(vt & VT_TYPEMASK);
  }
  const VARTYPE base = vt & ~VT_BYREF;
  switch (base) {
    case VT_EMPTY: case VT_NULL:
      return !(vt & VT_BYREF);
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE: case VT_BSTR: case VT_DISPATCH:
    case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1: case VT_UI2:
    case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    case VT_VARIANT:
      return (vt & VT_BYREF) != 0;  // a VARIANT holds another one only by reference
    default:
      return false;
  }
}

void VariantInit(VARIANT* v) {
  if (v) *v = VARIANT{};
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!is_supported_vartype(v->vt)) return DISP_E_BADVARTYPE;
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayDestroy(v->parray);
      if (FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if (v->vt == VT_UNKNOWN) {
      if (v->punkVal) v->punkVal->Release();
    } else if (v->vt == VT_DISPATCH) {
      if (v->pdispVal) v->pdispVal->Release();
    }
  }
  *v = VARIANT{};
  return S_OK;
}

namespace {

// Copies the owned parts of `src` into a fresh variant `out` (not yet owning anything).
HRESULT copy_owned(VARIANT* out, const VARIANT& src) {
  VARIANT tmp = src;
  if (!(src.vt & VT_BYREF)) {
    if (src.vt & VT_ARRAY) {
      tmp.parray = nullptr;
      if (src.parray) {
        const HRESULT hr = SafeArrayCopy(src.parray, &tmp.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (src.vt == VT_BSTR) {
      if (src.bstrVal) {
        tmp.bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
        if (!tmp.bstrVal) return E_OUTOFMEMORY;
      }
    } else if (src.vt == VT_UNKNOWN) {
      if (src.punkVal) src.punkVal->AddRef();
    } else if (src.vt == VT_DISPATCH) {
      if (src.pdispVal) src.pdispVal->AddRef();
    }
  }
  *out = tmp;
  return S_OK;
}

// The value a VT_BYREF variant refers to, as a non-owning VARIANT (BSTRs, arrays and interfaces
// still belong to the referenced storage).
HRESULT dereference(const VARIANT& src, VARIANT* out) {
  if (!(src.vt & VT_BYREF)) {
    *out = src;
    return S_OK;
  }
  if (!src.byref) return E_INVALIDARG;
  const VARTYPE base = src.vt & ~VT_BYREF;
  VARIANT v{};
  v.vt = base;
  if (base & VT_ARRAY) {
    v.parray = *src.pparray;
    *out = v;
    return S_OK;
  }
  switch (base) {
    case VT_VARIANT:
      // A reference to a variant: one level of indirection, which itself must not be a
      // reference to a variant again.
      if (src.pvarVal->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
      return dereference(*src.pvarVal, out);
    case VT_I2: v.iVal = *src.piVal; break;
    case VT_BOOL: v.boolVal = *src.pboolVal; break;
    case VT_UI2: v.uiVal = *reinterpret_cast<std::uint16_t*>(src.byref); break;
    case VT_I4: case VT_INT: v.lVal = *src.plVal; break;
    case VT_ERROR: v.scode = *src.pscode; break;
    case VT_UI4: case VT_UINT: v.ulVal = *src.pulVal; break;
    case VT_R4: v.fltVal = *src.pfltVal; break;
    case VT_R8: v.dblVal = *src.pdblVal; break;
    case VT_DATE: v.date = *src.pdate; break;
    case VT_BSTR: v.bstrVal = *src.pbstrVal; break;
    case VT_UNKNOWN: v.punkVal = *src.ppunkVal; break;
    case VT_DISPATCH: v.pdispVal = *src.ppdispVal; break;
    case VT_I1: v.cVal = *reinterpret_cast<std::int8_t*>(src.byref); break;
    case VT_UI1: v.bVal = *src.pbVal; break;
    case VT_I8: case VT_UI8: v.llVal = *src.pllVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  *out = v;
  return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!is_supported_vartype(src->vt)) return DISP_E_BADVARTYPE;
  if (dest == src) return S_OK;
  VARIANT fresh{};
  const HRESULT hr = copy_owned(&fresh, *src);
  if (FAILED(hr)) return hr;
  const HRESULT clear = VariantClear(dest);
  if (FAILED(clear)) {
    VariantClear(&fresh);
    return clear;
  }
  *dest = fresh;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!is_supported_vartype(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT value{};
  HRESULT hr = dereference(*src, &value);
  if (FAILED(hr)) return hr;
  VARIANT fresh{};
  hr = copy_owned(&fresh, value);
  if (FAILED(hr)) return hr;
  // `dest` may be the very byref variant we read from; it owns nothing, so clearing it is safe
  // now that the value has been copied.
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&fresh);
    return hr;
  }
  *dest = fresh;
  return S_OK;
}

Variant::Variant(const Variant& o) {
  // A failed copy (out of memory) leaves VT_EMPTY rather than a half-owned value.
  if (FAILED(VariantCopy(&v_, &o.v_))) v_ = VARIANT{};
}

Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    Variant copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    VariantClear(&v_);
    v_ = o.v_;
    o.v_ = VARIANT{};
  }
  return *this;
}

namespace {
Variant make(VARTYPE vt, auto assign) {
  VARIANT v{};
  v.vt = vt;
  assign(v);
  return Variant::attach(v);
}
}  // namespace

Variant Variant::null() { return make(VT_NULL, [](VARIANT&) {}); }
Variant Variant::i2(std::int16_t x) { return make(VT_I2, [x](VARIANT& v) { v.iVal = x; }); }
Variant Variant::i4(std::int32_t x) { return make(VT_I4, [x](VARIANT& v) { v.lVal = x; }); }
Variant Variant::ui1(std::uint8_t x) { return make(VT_UI1, [x](VARIANT& v) { v.bVal = x; }); }
Variant Variant::ui4(std::uint32_t x) { return make(VT_UI4, [x](VARIANT& v) { v.ulVal = x; }); }
Variant Variant::i8(std::int64_t x) { return make(VT_I8, [x](VARIANT& v) { v.llVal = x; }); }
Variant Variant::r4(float x) { return make(VT_R4, [x](VARIANT& v) { v.fltVal = x; }); }
Variant Variant::r8(double x) { return make(VT_R8, [x](VARIANT& v) { v.dblVal = x; }); }
Variant Variant::boolean(bool x) {
  return make(VT_BOOL, [x](VARIANT& v) { v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; });
}
Variant Variant::date(DATE x) { return make(VT_DATE, [x](VARIANT& v) { v.date = x; }); }
Variant Variant::error(SCODE x) { return make(VT_ERROR, [x](VARIANT& v) { v.scode = x; }); }
Variant Variant::string(std::string_view utf8) { return bstr(Bstr(utf8)); }
Variant Variant::bstr(Bstr text) {
  BSTR b = text.release();
  return make(VT_BSTR, [b](VARIANT& v) { v.bstrVal = b; });
}
Variant Variant::dispatch(IDispatch* p) {
  if (p) p->AddRef();
  return make(VT_DISPATCH, [p](VARIANT& v) { v.pdispVal = p; });
}
Variant Variant::unknown(IUnknown* p) {
  if (p) p->AddRef();
  return make(VT_UNKNOWN, [p](VARIANT& v) { v.punkVal = p; });
}
Variant Variant::array(SAFEARRAY* owned) {
  if (!owned) return Variant();
  return make(static_cast<VARTYPE>(VT_ARRAY | owned->vt), [owned](VARIANT& v) { v.parray = owned; });
}
Variant Variant::attach(VARIANT& raw) {
  Variant r;
  r.v_ = raw;
  raw = VARIANT{};
  return r;
}

std::optional<std::string> Variant::to_text(std::uint16_t flags) const {
  VARIANT text{};
  if (FAILED(VariantChangeType(&text, &v_, flags, VT_BSTR))) return std::nullopt;
  std::string s = bstr_to_utf8(text.bstrVal);
  VariantClear(&text);
  return s;
}

}  // namespace platform::automation
