// install_printing: the session's DataStore layer prints through the printer store of its drive.
#include "printing/printing_setup.h"

#include "base/session_drive.h"

namespace quorin {

void install_printing(platform::rt::Session& session) {
  hooks_of(session).printers = std::make_shared<store_datastore_printers>(session_drive(session));
}

}  // namespace quorin
