// f_laudo_engine: which runtime generation the report engine and the asynchronous worker use,
// from the setting WEB / LDO_ENGINE. Not the choice of the worker program (invoke_exchange.h).
#pragma once

#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The setting WEB / LDO_ENGINE (table first, then the settings file, no default), or "9" when
// it is empty: "9" is the older generation, "19" the newer report engine and worker.
std::string f_laudo_engine(platform::rt::Session& session);

}  // namespace quorin
