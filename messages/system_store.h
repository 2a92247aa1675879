// A DataStore over one of the system's own DataWindow objects, for the message list and the
// parameter bag: found through the owner's session library list (so a folder that replaces the
// system library is honoured), or through the system's own libraries for an object made outside
// a session. Not for objects of the application's libraries.
#pragma once

#include <memory>
#include <string_view>

#include "platform/dw/datastore.h"
#include "platform/runtime/object.h"

namespace quorin {

// The store with `object` loaded; a runtime error naming `owner_name` and the object when it
// cannot be loaded.
std::unique_ptr<platform::dw::DataStore> system_object_store(platform::rt::Object& owner,
                                                             std::string_view owner_name,
                                                             std::string_view object);

}  // namespace quorin
