// Conversion, binding and write-back of late-bound call arguments.
#include "platform/automation/call_args.h"

#include <cstring>

#include "platform/automation/coerce.h"
#include "platform/automation/safearray.h"

namespace platform::automation {

namespace {

// The bytes a value of a plain type occupies in the VARIANT union (and behind a reference).
std::size_t storage_size(VARTYPE vt) {
  if (vt & VT_ARRAY) return sizeof(SAFEARRAY*);
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_R8:
    case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_DISPATCH: return sizeof(IDispatch*);
    case VT_UNKNOWN: return sizeof(IUnknown*);
    default: return 0;
  }
}

}  // namespace

HRESULT convert_argument(const VARIANT& src, VARTYPE declared, VARIANT* out) {
  if (!out) return E_POINTER;
  Variant plain;
  if (HRESULT hr = VariantCopyInd(plain.get(), &src); FAILED(hr)) return hr;
  Variant result;
  if (declared == VT_VARIANT) {
    result = std::move(plain);
  } else if (declared == (VT_ARRAY | VT_BSTR) && plain.vt() == (VT_ARRAY | VT_VARIANT)) {
    std::vector<std::string> texts;
    if (HRESULT hr = read_string_array(plain.raw().parray, &texts); FAILED(hr)) return DISP_E_TYPEMISMATCH;
    SafeArrayPtr sa = make_string_array(texts);
    if (!sa) return E_OUTOFMEMORY;
    result = Variant::array(sa.release());
  } else if ((declared & VT_ARRAY) && plain.vt() == VT_EMPTY) {
    SafeArrayPtr sa(SafeArrayCreateVector(static_cast<VARTYPE>(declared & VT_TYPEMASK), 0, 0));
    if (!sa) return DISP_E_TYPEMISMATCH;
    result = Variant::array(sa.release());
  } else if (HRESULT hr = VariantChangeType(result.get(), plain.get(), 0, declared); FAILED(hr)) {
    return hr;
  }
  VariantClear(out);
  *out = result.detach();
  return S_OK;
}

HRESULT bind_reference(VARIANT* arg, VARTYPE declared, VARIANT* copy, VARIANT* bound) {
  if (!arg || !copy || !bound) return E_POINTER;
  VariantInit(bound);
  bound->vt = static_cast<VARTYPE>(VT_BYREF | declared);
  if (arg->vt == (VT_BYREF | declared)) {
    if (!arg->byref) return E_INVALIDARG;
    bound->byref = arg->byref;
    return S_OK;
  }
  VARIANT* variable = arg->vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : nullptr;
  if (variable && (variable->vt & VT_BYREF) == 0) {
    if (variable->vt != declared) {
      Variant converted;
      if (HRESULT hr = convert_argument(*variable, declared, converted.get()); FAILED(hr)) return hr;
      VariantClear(variable);
      *variable = converted.detach();
    }
    bound->byref = &variable->llVal;  // the union's first member: where every type's value lives
    return S_OK;
  }
  if (declared == VT_VARIANT) {
    if (HRESULT hr = VariantCopyInd(copy, arg); FAILED(hr)) return hr;
    bound->pvarVal = copy;
    return S_OK;
  }
  if (HRESULT hr = convert_argument(*arg, declared, copy); FAILED(hr)) return hr;
  bound->byref = &copy->llVal;
  return S_OK;
}

HRESULT write_reference(const VARIANT& target, const VARIANT& value) {
  if (!(target.vt & VT_BYREF) || !target.byref) return E_INVALIDARG;
  const VARTYPE referenced = static_cast<VARTYPE>(target.vt & ~VT_BYREF);
  if (referenced == VT_VARIANT) return VariantCopyInd(target.pvarVal, &value);
  const std::size_t size = storage_size(referenced);
  if (size == 0) return DISP_E_BADVARTYPE;
  VARIANT empty{};
  Variant fresh;
  if (HRESULT hr = convert_argument(value.vt == VT_NULL ? empty : value, referenced, fresh.get()); FAILED(hr))
    return hr;
  // The old value is freed through a variant that owns it, then the new one takes its place.
  VARIANT old{};
  old.vt = referenced;
  std::memcpy(&old.llVal, target.byref, size);
  VariantClear(&old);
  VARIANT raw = fresh.detach();
  std::memcpy(target.byref, &raw.llVal, size);
  return S_OK;
}

}  // namespace platform::automation
