// Run modes and application globals.
#include "base/app_globals.h"

namespace quorin {

bool f_is_assync(platform::rt::Session& session) {
  return session.application_name() == worker_application_name;
}

}  // namespace quorin
