// Conversions between automation values and runtime values.
#include "platform/comrt/conversion.h"

#include "platform/automation/date.h"
#include "platform/automation/variant.h"
#include "platform/comrt/foreign_object.h"
#include "platform/comrt/object_dispatch.h"

namespace platform::comrt {

using namespace automation;

// {8E2D5C61-3A94-4F07-B1C8-6D0E2A7F9B35}
const IID IID_IRuntimeObject{0x8E2D5C61, 0x3A94, 0x4F07, {0xB1, 0xC8, 0x6D, 0x0E, 0x2A, 0x7F, 0x9B, 0x35}};

namespace {

HRESULT object_from(IDispatch* d, rt::Value* out) {
  if (!d) {
    *out = rt::Value::null(rt::Kind::Object);
    return S_OK;
  }
  ComPtr<IRuntimeObject> ours;
  if (FAILED(d->QueryInterface(IID_IRuntimeObject, reinterpret_cast<void**>(ours.out()))) || !ours) {
    // An automation object from elsewhere: business code calls it late bound, by name.
    try {
      *out = rt::Value::object(make_foreign_object(d));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  *out = rt::Value::object(ours->runtime_object());
  return S_OK;
}

HRESULT object_to(const rt::Value& v, IDispatch** out) {
  if (v.is_null()) {
    *out = nullptr;
    return S_OK;
  }
  if (v.kind() != rt::Kind::Object) return DISP_E_TYPEMISMATCH;
  if (IDispatch* foreign = foreign_dispatch(*v.as_object())) {  // goes back out as itself
    foreign->AddRef();
    *out = foreign;
    return S_OK;
  }
  ComPtr<IDispatch> d = make_object_dispatch(v.as_object());
  *out = d.detach();
  return S_OK;
}

HRESULT date_to(const rt::Value& v, bool with_time, DATE* out) {
  std::optional<DATE> d;
  try {
    if (v.is_null()) return DISP_E_TYPEMISMATCH;
    if (with_time) {
      d = to_automation_date(v.convert_to(rt::Kind::DateTime).as_datetime());
    } else {
      d = to_automation_date(v.convert_to(rt::Kind::Date).as_date());
    }
  } catch (const rt::RuntimeError&) {
    return DISP_E_TYPEMISMATCH;
  }
  if (!d) return DISP_E_OVERFLOW;
  *out = *d;
  return S_OK;
}

const rt::Value* typed(const void* src, rt::Kind k) {
  auto v = static_cast<const rt::Value*>(src);
  return v->is_null() || v->kind() == k ? v : nullptr;
}

}  // namespace

HRESULT convert(ConversionContext& context, int code, void* dest, const void* src) {
  if (!dest || !src) return E_INVALIDARG;
  try {
    switch (code) {
      case convert_string_in:
        *static_cast<rt::Value*>(dest) = rt::Value::string(bstr_to_utf8(*static_cast<const BSTR*>(src)));
        return S_OK;
      case convert_string_ref_in: {
        BSTR* ref = *static_cast<BSTR* const*>(src);
        *static_cast<rt::Value*>(dest) = rt::Value::string(ref ? bstr_to_utf8(*ref) : std::string());
        return S_OK;
      }
      case convert_string_out: {
        const rt::Value& v = *static_cast<const rt::Value*>(src);
        BSTR* out = static_cast<BSTR*>(dest);
        if (v.is_null()) {
          *out = nullptr;
          return S_OK;
        }
        // A text is read where it is (a conditional of it and a fresh text would copy it).
        *out = v.kind() == rt::Kind::String ? bstr_from_utf8(v.as_string()) : bstr_from_utf8(v.to_string());
        return *out ? S_OK : E_OUTOFMEMORY;
      }
      case convert_boolean_in:
        *static_cast<rt::Value*>(dest) = rt::Value::boolean(*static_cast<const VARIANT_BOOL*>(src) != VARIANT_FALSE);
        return S_OK;
      case convert_boolean_out: {
        const rt::Value* v = typed(src, rt::Kind::Boolean);
        if (!v) return DISP_E_TYPEMISMATCH;
        *static_cast<VARIANT_BOOL*>(dest) = !v->is_null() && v->as_boolean() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
      case convert_date_out:
        return date_to(*static_cast<const rt::Value*>(src), false, static_cast<DATE*>(dest));
      case convert_datetime_out:
        return date_to(*static_cast<const rt::Value*>(src), true, static_cast<DATE*>(dest));
      case convert_string_array_in: {
        std::vector<std::string> texts;
        if (SAFEARRAY* sa = *static_cast<SAFEARRAY* const*>(src)) {
          if (HRESULT hr = read_string_array(sa, &texts); FAILED(hr)) return hr;
        }
        *static_cast<rt::Value*>(dest) = rt::Value::string_array(std::move(texts));
        return S_OK;
      }
      case convert_string_array_back: {
        const rt::Value* v = typed(src, rt::Kind::StringArray);
        if (!v) return DISP_E_TYPEMISMATCH;
        SafeArrayPtr fresh = make_string_array(v->is_null() ? std::vector<std::string>{} : v->as_string_array());
        if (!fresh) return E_OUTOFMEMORY;
        SAFEARRAY** target = static_cast<SAFEARRAY**>(dest);
        if (*target) SafeArrayDestroy(*target);
        *target = fresh.release();
        return S_OK;
      }
      case convert_blob_in: {
        std::vector<std::uint8_t> bytes;
        if (SAFEARRAY* sa = *static_cast<SAFEARRAY* const*>(src)) {
          if (HRESULT hr = read_byte_array(sa, &bytes); FAILED(hr)) return hr;
        }
        *static_cast<rt::Value*>(dest) = rt::Value::blob(std::move(bytes));
        return S_OK;
      }
      case convert_blob_out: {
        const rt::Value* v = typed(src, rt::Kind::Blob);
        if (!v) return DISP_E_TYPEMISMATCH;
        static const rt::Blob empty;
        SafeArrayPtr fresh = make_byte_array(v->is_null() ? empty : v->as_blob());
        if (!fresh) return E_OUTOFMEMORY;
        *static_cast<SAFEARRAY**>(dest) = fresh.release();
        return S_OK;
      }
      case convert_object_in: {
        auto* out = static_cast<rt::Value*>(dest);
        if (HRESULT hr = object_from(*static_cast<IDispatch* const*>(src), out); FAILED(hr)) return hr;
        // An object coming back into its own session needs no hold on that session: kept in the
        // session's state, such a hold would keep the session alive for ever.
        if (!out->is_null() && out->as_object()->has_session() && &out->as_object()->session() == &context.session())
          *out = rt::Value::object(out->as_object()->shared_from_this());
        return S_OK;
      }
      case convert_object_out:
        return object_to(*static_cast<const rt::Value*>(src), static_cast<IDispatch**>(dest));
      default:
        return E_INVALIDARG;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const rt::RuntimeError&) {
    return DISP_E_TYPEMISMATCH;
  }
}

HRESULT variant_to_value(const VARIANT& in, rt::Kind kind, rt::Value* out) {
  if (!out) return E_POINTER;
  Variant plain;
  if (HRESULT hr = VariantCopyInd(plain.get(), &in); FAILED(hr)) return hr;
  const VARIANT& v = *plain.get();
  rt::Value value;
  try {
    switch (v.vt) {
      case VT_EMPTY:
      case VT_NULL: *out = rt::Value::null(kind); return S_OK;
      case VT_I2: value = rt::Value::integer(v.iVal); break;
      case VT_I4: value = rt::Value::long_(v.lVal); break;
      case VT_UI1: value = rt::Value::integer(v.bVal); break;
      case VT_UI4: value = rt::Value::ulong(v.ulVal); break;
      case VT_I8: value = rt::Value::longlong(v.llVal); break;
      case VT_R4: value = rt::Value::real(v.fltVal); break;
      case VT_R8: value = rt::Value::double_(v.dblVal); break;
      case VT_BOOL: value = rt::Value::boolean(v.boolVal != VARIANT_FALSE); break;
      case VT_BSTR: value = rt::Value::string(bstr_to_utf8(v.bstrVal)); break;
      case VT_DATE: {
        auto dt = to_rt_datetime(v.date);
        if (!dt) return DISP_E_OVERFLOW;
        value = rt::Value::datetime(*dt);
        break;
      }
      case VT_DISPATCH:
        if (HRESULT hr = object_from(v.pdispVal, &value); FAILED(hr)) return hr;
        break;
      case VT_ARRAY | VT_UI1: {
        rt::Blob b;
        if (HRESULT hr = read_byte_array(v.parray, &b); FAILED(hr)) return hr;
        value = rt::Value::blob(std::move(b));
        break;
      }
      case VT_ARRAY | VT_BSTR: {
        std::vector<std::string> s;
        if (HRESULT hr = read_string_array(v.parray, &s); FAILED(hr)) return hr;
        value = rt::Value::string_array(std::move(s));
        break;
      }
      default: return DISP_E_TYPEMISMATCH;
    }
    *out = kind == rt::Kind::Any ? std::move(value) : value.convert_to(kind);
    return S_OK;
  } catch (const rt::RuntimeError&) {
    return DISP_E_TYPEMISMATCH;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT value_to_variant(const rt::Value& value, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  if (value.is_null()) {
    out->vt = VT_NULL;
    return S_OK;
  }
  switch (value.kind()) {
    case rt::Kind::Integer: out->vt = VT_I2, out->iVal = value.as_integer(); return S_OK;
    case rt::Kind::Long: out->vt = VT_I4, out->lVal = value.as_long(); return S_OK;
    case rt::Kind::ULong: out->vt = VT_UI4, out->ulVal = value.as_ulong(); return S_OK;
    case rt::Kind::LongLong: out->vt = VT_I8, out->llVal = value.as_longlong(); return S_OK;
    case rt::Kind::Real: out->vt = VT_R4, out->fltVal = value.as_real(); return S_OK;
    case rt::Kind::Double: out->vt = VT_R8, out->dblVal = value.as_double(); return S_OK;
    case rt::Kind::Boolean: out->vt = VT_BOOL, out->boolVal = value.as_boolean() ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
    case rt::Kind::String:
    case rt::Kind::Decimal:
    case rt::Kind::Any: {
      BSTR b = bstr_from_utf8(value.to_string());
      if (!b) return E_OUTOFMEMORY;
      out->vt = VT_BSTR, out->bstrVal = b;
      return S_OK;
    }
    case rt::Kind::Date:
    case rt::Kind::Time:
    case rt::Kind::DateTime: {
      std::optional<DATE> d;
      if (value.kind() == rt::Kind::Date) d = to_automation_date(value.as_date());
      else if (value.kind() == rt::Kind::Time) d = to_automation_date(value.as_time());
      else d = to_automation_date(value.as_datetime());
      if (!d) return DISP_E_OVERFLOW;
      out->vt = VT_DATE, out->date = *d;
      return S_OK;
    }
    case rt::Kind::Blob: {
      SafeArrayPtr sa = make_byte_array(value.as_blob());
      if (!sa) return E_OUTOFMEMORY;
      out->vt = VT_ARRAY | VT_UI1, out->parray = sa.release();
      return S_OK;
    }
    case rt::Kind::StringArray: {
      SafeArrayPtr sa = make_string_array(value.as_string_array());
      if (!sa) return E_OUTOFMEMORY;
      out->vt = VT_ARRAY | VT_BSTR, out->parray = sa.release();
      return S_OK;
    }
    case rt::Kind::Object: {
      IDispatch* d = nullptr;
      if (HRESULT hr = object_to(value, &d); FAILED(hr)) return hr;
      out->vt = VT_DISPATCH, out->pdispVal = d;
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace platform::comrt
