// Member lookup, name resolution and argument mapping for late-bound calls.
#include "platform/automation/dispatch_args.h"

namespace platform::automation {

namespace {

char16_t fold(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

bool is_put(std::uint16_t flags) {
  return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
}

}  // namespace

bool names_equal(std::string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(b[i])) return false;
  return true;
}

bool names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

HRESULT find_member(std::span<const FuncDesc> members, DISPID memid, std::uint16_t flags,
                    std::size_t* index) {
  if (!index) return E_POINTER;
  if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT |
                 DISPATCH_PROPERTYPUTREF)))
    return E_INVALIDARG;
  auto find = [&](InvokeKind kind) -> bool {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].memid == memid && members[i].kind == kind) {
        *index = i;
        return true;
      }
    }
    return false;
  };
  if (flags & DISPATCH_PROPERTYPUT) {
    if (find(InvokeKind::property_put)) return S_OK;
  } else if (flags & DISPATCH_PROPERTYPUTREF) {
    if (find(InvokeKind::property_putref)) return S_OK;
  } else {
    if ((flags & DISPATCH_METHOD) && find(InvokeKind::method)) return S_OK;
    if ((flags & DISPATCH_PROPERTYGET) && find(InvokeKind::property_get)) return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT ids_of_names(std::span<const FuncDesc> members, const OLECHAR* const* names,
                     std::uint32_t count, DISPID* ids) {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_INVALIDARG;
  auto view = [](const OLECHAR* s) {
    return s ? std::u16string_view(s) : std::u16string_view();
  };
  const FuncDesc* member = nullptr;
  for (const FuncDesc& f : members) {
    if (names_equal(f.name, view(names[0]))) {
      member = &f;
      break;
    }
  }
  HRESULT hr = S_OK;
  ids[0] = member ? member->memid : DISPID_UNKNOWN;
  if (!member) hr = DISP_E_UNKNOWNNAME;
  for (std::uint32_t i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (member) {
      // Parameter names may be spread over the member's entries (a property's get and put);
      // the first entry that names it wins.
      for (const FuncDesc& f : members) {
        if (f.memid != member->memid) continue;
        for (std::size_t p = 0; p < f.arg_count(); ++p) {
          if (!f.params[p].name.empty() && names_equal(f.params[p].name, view(names[i]))) {
            ids[i] = static_cast<DISPID>(p);
            break;
          }
        }
        if (ids[i] != DISPID_UNKNOWN) break;
      }
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

namespace {

// map_arguments into `slots` (n null entries on entry), which holds the mapping on success.
HRESULT map_into(const FuncDesc& member, std::uint16_t flags, const DISPPARAMS* params,
                 std::span<VARIANT*> slots, std::uint32_t* arg_err) {
  static const DISPPARAMS kNone{};
  const DISPPARAMS& dp = params ? *params : kNone;
  if (dp.cNamedArgs > dp.cArgs) return E_INVALIDARG;
  if ((dp.cArgs && !dp.rgvarg) || (dp.cNamedArgs && !dp.rgdispidNamedArgs)) return E_INVALIDARG;

  const std::size_t n = member.arg_count();
  if (!is_put(flags) && dp.cNamedArgs == 0 && dp.cArgs == n) {  // the usual call: every argument, in order
    for (std::size_t k = 0; k < n; ++k) slots[k] = &dp.rgvarg[n - 1 - k];
    return S_OK;
  }
  auto fail = [&](HRESULT hr, std::uint32_t index) {
    if (arg_err) *arg_err = index;
    return hr;
  };

  std::uint32_t named_first = 0;  // rgvarg entries before this one are already placed
  if (is_put(flags)) {
    // The value is the named argument DISPID_PROPERTYPUT and goes to the last parameter.
    if (dp.cNamedArgs == 0 || dp.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      for (std::uint32_t i = 0; i < dp.cNamedArgs; ++i)
        if (dp.rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) return fail(DISP_E_BADPARAMCOUNT, i);
      return DISP_E_PARAMNOTFOUND;
    }
    if (dp.cNamedArgs != 1) return fail(DISP_E_BADPARAMCOUNT, 1);
    if (n == 0) return DISP_E_BADPARAMCOUNT;
    slots[n - 1] = &dp.rgvarg[0];
    named_first = 1;
  } else if (dp.cNamedArgs && n == 0) {
    return fail(DISP_E_NONAMEDARGS, 0);
  }

  const std::uint32_t positional = dp.cArgs - dp.cNamedArgs;
  const std::size_t room = is_put(flags) ? n - 1 : n;  // parameters positional args may fill
  if (positional + (dp.cNamedArgs - named_first) > room) return DISP_E_BADPARAMCOUNT;
  // Positional arguments: the first is the last entry of rgvarg.
  for (std::uint32_t k = 0; k < positional; ++k) slots[k] = &dp.rgvarg[dp.cArgs - 1 - k];
  for (std::uint32_t i = named_first; i < dp.cNamedArgs; ++i) {
    const DISPID id = dp.rgdispidNamedArgs[i];
    if (id == DISPID_PROPERTYPUT) return fail(DISP_E_PARAMNOTFOUND, i);
    if (id < 0 || static_cast<std::size_t>(id) >= room || slots[static_cast<std::size_t>(id)])
      return fail(DISP_E_PARAMNOTFOUND, i);
    slots[static_cast<std::size_t>(id)] = &dp.rgvarg[i];
  }
  // Every parameter not given must be optional. When nothing after it was given either, the call
  // simply passed too few arguments.
  std::size_t last_given = 0;
  for (std::size_t p = 0; p < n; ++p)
    if (slots[p]) last_given = p + 1;
  for (std::size_t p = 0; p < n; ++p) {
    if (slots[p] || member.params[p].is_optional()) continue;
    return p < last_given ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
  }
  return S_OK;
}

}  // namespace

HRESULT map_arguments(const FuncDesc& member, std::uint16_t flags, const DISPPARAMS* params,
                      MappedArguments* out, std::uint32_t* arg_err) {
  if (!out) return E_POINTER;
  try {
    out->args.resize(member.arg_count());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = map_into(member, flags, params, out->args.span(), arg_err);
  if (FAILED(hr)) out->args.resize(0);  // nothing mapped on a failure
  return hr;
}

}  // namespace platform::automation
