// Arguments of a late-bound call prepared for a member's implementation: each mapped argument
// (dispatch_args.h) converted to its parameter's declared type, and for [in, out] parameters the
// way back into the caller's storage. Script callers pass variables as VT_BYREF | VT_VARIANT;
// typed callers as VT_BYREF | the type (VT_BYREF | VT_BSTR for a BSTR*); a value passed to an
// [in, out] parameter is accepted and its change is dropped, as script languages do for
// expressions. Not the invocation itself.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/automation/dispatch_args.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/typedesc.h"

namespace platform::automation {

class PreparedArgument {
 public:
  // The argument as a value of the declared type (without VT_BYREF): VT_BSTR for a BSTR or
  // BSTR* parameter, VT_ARRAY | VT_BSTR for a string array, and so on; a VT_VARIANT parameter
  // gets the caller's value as it is. VT_EMPTY when an optional parameter was left out.
  const Variant& value() const { return value_; }
  bool omitted() const { return omitted_; }
  // Whether a write_back reaches the caller.
  bool is_by_reference() const { return target_ != nullptr; }

  // Stores a new value for an [in, out] parameter: converted to the declared type first, and
  // only then put in place of the caller's old value (which is freed), so a failed conversion
  // leaves the caller's value as it was. S_OK and nothing happens when the caller passed a value.
  HRESULT write_back(const Variant& new_value);

 private:
  friend HRESULT prepare_argument(VARIANT* arg, const ParamDesc& param, PreparedArgument* out);
  Variant value_;
  VARTYPE declared_ = VT_EMPTY;
  VARIANT* target_ = nullptr;  // the caller's VT_BYREF variant
  bool omitted_ = false;
};

// Prepares one argument; `arg` null means an omitted optional parameter (also an argument of
// VT_ERROR DISP_E_PARAMNOTFOUND, which is how callers mark one). DISP_E_TYPEMISMATCH /
// DISP_E_OVERFLOW when the value does not convert; DISP_E_TYPEMISMATCH for a by-reference
// argument whose referenced type is neither the declared one nor a VARIANT.
HRESULT prepare_argument(VARIANT* arg, const ParamDesc& param, PreparedArgument* out);

// All arguments of a mapped call, in declaration order. On failure *arg_err (when not null)
// receives the failing argument's index in params->rgvarg.
HRESULT prepare_arguments(const FuncDesc& member, const DISPPARAMS* params,
                          const MappedArguments& mapped, std::vector<PreparedArgument>* out,
                          std::uint32_t* arg_err);

}  // namespace platform::automation
