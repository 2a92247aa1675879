// The DataStore over a system object by name (system_store.h).
#include "messages/system_store.h"

#include <optional>
#include <string>

#include "objects/system_library.h"
#include "platform/runtime/error.h"
#include "platform/runtime/library.h"
#include "platform/runtime/session.h"

namespace quorin {

namespace dw = platform::dw;
namespace rt = platform::rt;

std::unique_ptr<dw::DataStore> system_object_store(rt::Object& owner, std::string_view owner_name,
                                                   std::string_view object) {
  auto ds = std::make_unique<dw::DataStore>();
  std::optional<rt::LibraryList> own;
  if (owner.has_session()) {
    ds->set_library_list(&owner.session().library_list());
  } else {
    own = system_library_list();
    ds->set_library_list(&*own);
  }
  const int loaded = ds->set_dataobject(std::string(object));
  ds->set_library_list(nullptr);  // these stores have no child DataWindows
  if (loaded != 1)
    throw rt::RuntimeError(std::string(owner_name) + ": " + std::string(object) + ": " + ds->last_error());
  return ds;
}

}  // namespace quorin
