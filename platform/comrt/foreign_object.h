// ForeignObject: an automation object that is not ours (an ASP collection, an object of another
// server) brought into the runtime as an rt::AutomationObject, so a Value can hold it and business
// code can call its members by name. It holds one counted reference to the IDispatch for as long
// as it lives. Our own automation objects are not wrapped: they bring in their runtime object.
#pragma once

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/runtime/object.h"

namespace platform::comrt {

// A runtime object for `dispatch` (null for a null pointer); takes a new reference.
rt::ObjectRef make_foreign_object(automation::IDispatch* dispatch);

// The IDispatch behind a runtime object made by make_foreign_object, null for any other object.
// No new reference.
automation::IDispatch* foreign_dispatch(const rt::Object& object);

}  // namespace platform::comrt
