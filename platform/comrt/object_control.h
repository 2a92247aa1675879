// The object-control adapter: the IObjectControl that COM+ asks of an object, relaying Activate
// and Deactivate to the business object's activate and deactivate events. Made by the COM runtime
// for one COM object on its first request and freed with it.
#pragma once

#include "platform/automation/interfaces.h"
#include "platform/runtime/object.h"
#include "platform/runtime/session.h"

namespace platform::comrt {

// A new adapter (one reference) for the COM object `owner` (not referenced: the adapter lives
// inside it), its session and its business object. Null when it cannot be made.
automation::IObjectControl* create_object_control(automation::IUnknown* owner, rt::Session& session,
                                                  rt::ObjectRef business_object);
// Gives the adapter's reference back.
void free_object_control(automation::IObjectControl* adapter);

}  // namespace platform::comrt
