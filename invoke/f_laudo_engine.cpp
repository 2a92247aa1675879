// f_laudo_engine (f_laudo_engine.h).
#include "invoke/f_laudo_engine.h"

#include "base/settings_lookup.h"

namespace quorin {

std::string f_laudo_engine(platform::rt::Session& session) {
  std::string engine = f_busca_dupla_ini(session, "WEB", "LDO_ENGINE", "WEB", "LDO_ENGINE", "");
  return engine.empty() ? "9" : engine;
}

}  // namespace quorin
