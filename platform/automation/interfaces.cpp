// Helpers that belong with the interface declarations.
#include "platform/automation/interfaces.h"

namespace platform::automation {

void clear_excepinfo(EXCEPINFO* info) {
  if (!info) return;
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

}  // namespace platform::automation
