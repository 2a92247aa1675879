// The web data rules of a DataWindow object: rows of the table `dce` named "web_" + object name,
// applied by nv_datastore's row events through its data-rule hook. New-row checks and default
// values (DWI, DWV), the save check (DWG), the delete check (DWE), the generation-time
// drop-downs and layout changes (DWD, DWM) and the browser-side lists (DWF re-typing, the reason
// list of "(J)" columns). Not the evaluation of one rule text (f_dce_from_dw.h).
#pragma once

#include <cstdint>
#include <string>

#include "datawindow/datastore_hooks.h"
#include "platform/runtime/session.h"

namespace quorin {

class nv_datastore;

// The checks' outcome classes that record the message and let the operation go on.
bool dce_outcome_lets_go_on(const std::string& outcome);

class web_data_rules : public datastore_data_rules {
 public:
  bool save_check(nv_datastore& ds) override;
  long excluir_start(nv_datastore& ds, long row) override;
  long novo_end(nv_datastore& ds, long row) override;
  void savetempas(nv_datastore& ds) override;
  void generate_start(nv_datastore& ds) override;
  std::string generate_scripts(nv_datastore& ds) override;
};

// Installs web_data_rules in the session's DataStore hooks.
void install_data_rules(platform::rt::Session& session);

// The DWD and DWM rules of the DataStore's object (before HTML generation and exports).
void uof_tratar_dddw_modify_from_dce(nv_datastore& ds);
// The DWD rules of `ds` as the Web DataWindow server applies them: no exemption, no tokens.
void uof_tratar_dddw_from_dce(nv_datastore& ds);
// The re-typing list and the reason list as script blocks ("" when there is none).
std::string uof_redigitacao_from_dce(nv_datastore& ds);
std::string uof_motivo_from_dce(nv_datastore& ds);
// One empty row in every empty drop-down of the DataStore.
void uof_tratar_dddw(nv_datastore& ds);

}  // namespace quorin
