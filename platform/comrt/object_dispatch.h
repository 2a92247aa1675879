// ObjectDispatch: a runtime object (a result set, a DataStore, any object a member returns that
// is not itself one of a module's classes) presented to automation callers late bound, through
// the interface that its class description derives. Members are found by name, arguments
// converted to the declared kinds, and the object's functions and properties called by name.
#pragma once

#include "platform/automation/com_ptr.h"
#include "platform/comrt/conversion.h"

namespace platform::comrt {

// A new automation object for `object` (null for a null reference).
automation::ComPtr<IDispatch> make_object_dispatch(rt::ObjectRef object);

}  // namespace platform::comrt
