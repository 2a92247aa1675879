// Conversion of mapped arguments to their declared types, and the write-back of [in, out] ones.
#include "platform/automation/call_args.h"

#include "platform/automation/coerce.h"
#include "platform/automation/safearray.h"

namespace platform::automation {

namespace {

// `src` (not byref) converted to `declared` into `out`. Arrays of strings also accept arrays of
// variants (script arrays), element by element.
HRESULT convert_to(const VARIANT& src, VARTYPE declared, Variant* out) {
  if (declared == VT_VARIANT) return VariantCopyInd(out->get(), &src);
  if (declared == (VT_ARRAY | VT_BSTR) && src.vt == (VT_ARRAY | VT_VARIANT)) {
    std::vector<std::string> texts;
    const HRESULT hr = read_string_array(src.parray, &texts);
    if (FAILED(hr)) return hr;
    SafeArrayPtr sa = make_string_array(texts);
    if (!sa) return E_OUTOFMEMORY;
    *out = Variant::array(sa.release());
    return S_OK;
  }
  if ((declared & VT_ARRAY) && src.vt == VT_EMPTY) {
    // An uninitialised script variable passed for an array: an empty array.
    SafeArrayPtr sa(SafeArrayCreateVector(declared & VT_TYPEMASK, 0, 0));
    if (!sa) return DISP_E_TYPEMISMATCH;
    *out = Variant::array(sa.release());
    return S_OK;
  }
  Variant result;
  const HRESULT hr = VariantChangeType(result.get(), &src, 0, declared);
  if (FAILED(hr)) return hr;
  *out = std::move(result);
  return S_OK;
}

}  // namespace

HRESULT prepare_argument(VARIANT* arg, const ParamDesc& param, PreparedArgument* out) {
  if (!out) return E_POINTER;
  *out = PreparedArgument();
  out->declared_ = static_cast<VARTYPE>(param.vt & ~VT_BYREF);
  if (!arg || (arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND)) {
    if (!param.is_optional()) return DISP_E_PARAMNOTOPTIONAL;
    out->omitted_ = true;
    return S_OK;
  }
  const bool in_out = param.is_out() && !param.is_retval();
  if (in_out && (arg->vt & VT_BYREF)) {
    const VARTYPE referenced = static_cast<VARTYPE>(arg->vt & ~VT_BYREF);
    if (referenced != out->declared_ && referenced != VT_VARIANT && out->declared_ != VT_VARIANT)
      return DISP_E_TYPEMISMATCH;
    if (!arg->byref) return E_INVALIDARG;
    out->target_ = arg;
  }
  VARIANT value{};
  HRESULT hr = VariantCopyInd(&value, arg);
  if (FAILED(hr)) return hr;
  Variant owned = Variant::attach(value);
  return convert_to(owned.raw(), out->declared_, &out->value_);
}

HRESULT PreparedArgument::write_back(const Variant& new_value) {
  if (!target_) return S_OK;
  Variant converted;
  HRESULT hr = convert_to(new_value.raw(), declared_, &converted);
  if (FAILED(hr)) return hr;
  const VARTYPE referenced = static_cast<VARTYPE>(target_->vt & ~VT_BYREF);
  if (referenced == VT_VARIANT) {
    // The caller's variant takes the new value; VariantCopy frees its old one.
    hr = VariantCopy(target_->pvarVal, converted.get());
    if (SUCCEEDED(hr)) value_ = std::move(converted);
    return hr;
  }
  // A typed reference: the slot holds exactly the declared type.
  VARIANT fresh = converted.detach();
  switch (referenced) {
    case VT_BSTR: SysFreeString(*target_->pbstrVal); *target_->pbstrVal = fresh.bstrVal; break;
    case VT_I2: *target_->piVal = fresh.iVal; break;
    case VT_BOOL: *target_->pboolVal = fresh.boolVal; break;
    case VT_I4: *target_->plVal = fresh.lVal; break;
    case VT_UI4: *target_->pulVal = fresh.ulVal; break;
    case VT_UI1: *target_->pbVal = fresh.bVal; break;
    case VT_I8: *target_->pllVal = fresh.llVal; break;
    case VT_R4: *target_->pfltVal = fresh.fltVal; break;
    case VT_R8: *target_->pdblVal = fresh.dblVal; break;
    case VT_DATE: *target_->pdate = fresh.date; break;
    case VT_DISPATCH:
      if (*target_->ppdispVal) (*target_->ppdispVal)->Release();
      *target_->ppdispVal = fresh.pdispVal;
      break;
    case VT_UNKNOWN:
      if (*target_->ppunkVal) (*target_->ppunkVal)->Release();
      *target_->ppunkVal = fresh.punkVal;
      break;
    default:
      if (referenced & VT_ARRAY) {
        SafeArrayDestroy(*target_->pparray);
        *target_->pparray = fresh.parray;
        break;
      }
      VariantClear(&fresh);
      return DISP_E_BADVARTYPE;
  }
  // Keep value() current: a copy of what the caller now holds.
  VARIANT now{};
  now.vt = referenced;
  now.llVal = fresh.llVal;  // the whole union: whichever member `referenced` names
  Variant copy;
  if (SUCCEEDED(VariantCopy(copy.get(), &now))) value_ = std::move(copy);
  return S_OK;
}

HRESULT prepare_arguments(const FuncDesc& member, const DISPPARAMS* params,
                          const MappedArguments& mapped, std::vector<PreparedArgument>* out,
                          std::uint32_t* arg_err) {
  if (!out) return E_POINTER;
  out->clear();
  if (mapped.args.size() > member.params.size()) return E_INVALIDARG;
  std::vector<PreparedArgument> prepared(mapped.args.size());
  for (std::size_t i = 0; i < mapped.args.size(); ++i) {
    const HRESULT hr = prepare_argument(mapped.args[i], member.params[i], &prepared[i]);
    if (FAILED(hr)) {
      if (arg_err && params && mapped.args[i] && params->rgvarg)
        *arg_err = static_cast<std::uint32_t>(mapped.args[i] - params->rgvarg);
      return hr;
    }
  }
  *out = std::move(prepared);
  return S_OK;
}

}  // namespace platform::automation
