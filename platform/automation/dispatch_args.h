// The late-binding rules that sit between IDispatch and a member description: finding the member
// entry for a DISPID and invoke flags, resolving names to DISPIDs (case-insensitive, parameter
// names to their positions), and checking a call's DISPPARAMS against the member's parameters,
// giving the arguments back in declaration order. It converts no value: callers coerce each
// argument to its declared type themselves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/automation/interfaces.h"
#include "platform/automation/typedesc.h"
#include "platform/runtime/inline_array.h"

namespace platform::automation {

// Whether two names are equal ignoring ASCII letter case (automation names are ASCII).
bool names_equal(std::string_view a, std::u16string_view b);
bool names_equal(std::string_view a, std::string_view b);

// Index of the member entry that answers `memid` for these Invoke flags: a property put for
// DISPATCH_PROPERTYPUT, a putref for DISPATCH_PROPERTYPUTREF, otherwise a method when
// DISPATCH_METHOD is set or a property get when DISPATCH_PROPERTYGET is set (script callers set
// both). DISP_E_MEMBERNOTFOUND when no entry fits; E_INVALIDARG for flags with none of the four.
HRESULT find_member(std::span<const FuncDesc> members, DISPID memid, std::uint16_t flags,
                    std::size_t* index);

// names[0] is a member name, names[1..] names of its parameters. Writes one DISPID per name (the
// member's memid, then each parameter's 0-based position) and DISPID_UNKNOWN for each name it
// does not know; then answers DISP_E_UNKNOWNNAME. Names compare ignoring ASCII case; the first
// entry of a name (the put of a property, or its get) gives the DISPID, which both share.
HRESULT ids_of_names(std::span<const FuncDesc> members, const OLECHAR* const* names,
                     std::uint32_t count, DISPID* ids);

// The arguments of one call, in declaration order (the retval parameter excluded). Each entry
// points into the caller's rgvarg, or is null for an optional parameter the caller left out.
// For a property put the value is the last entry. Held inline for the usual handful of
// arguments, so that mapping a call allocates nothing.
struct MappedArguments {
  rt::InlineArray<VARIANT*> args;
};

// Checks `params` against `member` for a call with these Invoke flags:
// - a property put / putref must carry exactly one named argument, DISPID_PROPERTYPUT, which is
//   the value (its last parameter): DISP_E_PARAMNOTFOUND when it is missing, DISP_E_BADPARAMCOUNT
//   when other named arguments come with it;
// - other named arguments give a parameter by its position (as ids_of_names answered);
//   a member without parameters refuses them with DISP_E_NONAMEDARGS; a position out of range,
//   or one already given, is DISP_E_PARAMNOTFOUND;
// - more arguments than parameters, or fewer than the parameters without PARAMFLAG_FOPT, is
//   DISP_E_BADPARAMCOUNT; a required parameter left out between given ones is
//   DISP_E_PARAMNOTOPTIONAL;
// - a malformed DISPPARAMS (null arrays with counts, more named than total) is E_INVALIDARG.
// On a failure that concerns one argument, *arg_err (when not null) receives its rgvarg index.
HRESULT map_arguments(const FuncDesc& member, std::uint16_t flags, const DISPPARAMS* params,
                      MappedArguments* out, std::uint32_t* arg_err);

}  // namespace platform::automation
