// The by-reference rules of late-bound calls, in one place: how a caller's argument is converted
// to a parameter's declared type, how an [in, out] parameter is bound to the caller's storage,
// and how a new value is written back into it. Script callers pass variables as
// VT_BYREF | VT_VARIANT; typed callers as VT_BYREF | the type (VT_BYREF | VT_I4 for a long*); a
// value passed to an [in, out] parameter, or a reference of another type, is bound to a converted
// copy whose change the caller does not see, as with by-value arguments. Not the invocation
// itself, nor the mapping of DISPPARAMS to parameters (dispatch_args.h).
#pragma once

#include "platform/automation/variant.h"

namespace platform::automation {

// `src` (a reference is followed) converted to `declared` (never VT_BYREF) into `out`, which
// takes what it holds. Besides VariantChangeType's rules: VT_VARIANT takes the value as it is, an
// array of variants (a script array) becomes an array of texts element by element, and Empty (an
// uninitialised script variable) becomes an empty array. DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW
// when the value does not convert; `out` is left as it was then.
HRESULT convert_argument(const VARIANT& src, VARTYPE declared, VARIANT* out);

// Binds an argument to an [in, out] parameter of type `declared`: `bound` becomes
// VT_BYREF | declared, pointing at the caller's own storage when the caller passed a reference of
// that type or a script variable (whose value is first converted in place), else at `copy`, which
// receives a converted copy. With declared VT_VARIANT, `bound` points at a whole VARIANT.
HRESULT bind_reference(VARIANT* arg, VARTYPE declared, VARIANT* copy, VARIANT* bound);

// Writes `value` (not a reference; any type) into the storage that `target`
// (VT_BYREF | T) points at: converted to T first (Null as Empty: "", 0, False, day 0), then put in
// place of the old value, which is freed; VT_BYREF | VT_VARIANT takes the value as it is. A
// failed conversion leaves the caller's value as it was. `value` stays the caller's.
HRESULT write_reference(const VARIANT& target, const VARIANT& value);

}  // namespace platform::automation
