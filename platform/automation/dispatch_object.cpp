// Table-driven IDispatch and late-bound calls by name.
#include "platform/automation/dispatch_object.h"

#include "platform/automation/dispatch_args.h"
#include "platform/automation/utf16.h"

namespace platform::automation {

HRESULT DispatchObject::QueryInterface(const IID& riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT DispatchObject::GetTypeInfoCount(std::uint32_t* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(std::uint32_t, LCID, ITypeInfo** out) {
  if (out) *out = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT DispatchObject::GetIDsOfNames(const IID&, const OLECHAR* const* names, std::uint32_t count,
                                      LCID, DISPID* ids) {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_INVALIDARG;
  HRESULT hr = S_OK;
  for (std::uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const std::u16string_view name = names[0] ? std::u16string_view(names[0]) : u"";
  for (const Member& m : members_) {
    if (names_equal(m.name, name)) {
      ids[0] = m.id;
      break;
    }
  }
  if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;  // no named parameters
  return hr;
}

HRESULT DispatchObject::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags,
                               DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                               std::uint32_t* arg_err) {
  const Member* m = nullptr;
  for (const Member& candidate : members_) {
    if (candidate.id == member) {
      m = &candidate;
      break;
    }
  }
  if (!m) return DISP_E_MEMBERNOTFOUND;
  static const DISPPARAMS kNone{};
  const DISPPARAMS& dp = params ? *params : kNone;
  if (dp.cNamedArgs > dp.cArgs || (dp.cArgs && !dp.rgvarg) ||
      (dp.cNamedArgs && !dp.rgdispidNamedArgs))
    return E_INVALIDARG;
  DispatchCall call;
  call.flags = flags;
  std::uint32_t named = 0;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (dp.cNamedArgs != 1 || dp.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_PARAMNOTFOUND;
    call.put_value = &dp.rgvarg[0];
    named = 1;
  } else if (dp.cNamedArgs) {
    if (arg_err) *arg_err = 0;
    return DISP_E_NONAMEDARGS;
  }
  for (std::uint32_t k = dp.cArgs; k > named; --k) call.args.push_back(&dp.rgvarg[k - 1]);
  VARIANT scratch{};
  VARIANT* out = result ? result : &scratch;
  if (result) VariantInit(result);
  const HRESULT hr = m->handler(call, out);
  VariantClear(&scratch);
  return hr;
}

HRESULT DispatchObject::call(std::string_view name, std::uint16_t flags, std::vector<Variant> args,
                             Variant* result) {
  return invoke_by_name(this, name, flags, std::move(args), result);
}

DISPID DispatchObject::add_member(std::string name, DispatchHandler handler, DISPID id) {
  if (id == DISPID_UNKNOWN) id = next_id_++;
  members_.push_back(Member{std::move(name), id, std::move(handler)});
  return id;
}

HRESULT invoke_by_name(IDispatch* target, std::string_view name, std::uint16_t flags,
                       std::vector<Variant> args, Variant* result) {
  if (!target) return E_POINTER;
  const std::u16string wide = utf8_to_utf16(name);
  const OLECHAR* names[] = {wide.c_str()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // rgvarg is in reverse order; the variants stay owned by `args`.
  std::vector<VARIANT> raw;
  raw.reserve(args.size());
  for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(*it->get());
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS dp;
  dp.rgvarg = raw.empty() ? nullptr : raw.data();
  dp.cArgs = static_cast<std::uint32_t>(raw.size());
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !raw.empty()) {
    dp.rgdispidNamedArgs = &put_id;
    dp.cNamedArgs = 1;
  }
  VARIANT out{};
  EXCEPINFO excep{};
  std::uint32_t arg_err = 0;
  hr = target->Invoke(id, IID_NULL, 0, flags, &dp, result ? &out : nullptr, &excep, &arg_err);
  clear_excepinfo(&excep);
  if (result) *result = Variant::attach(out);
  return hr;
}

}  // namespace platform::automation
