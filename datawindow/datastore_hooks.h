// The points where other subsystems take part in the work of an nv_datastore: the SQL rewriting
// and slow-query log, the DataStore's service classes, the audit trail, the data rules, the
// stored DataWindow objects and the printers. Each is an interface whose default answers
// "nothing to do"; a subsystem that builds one installs it in the session's datastore_hooks
// (service classes go to one DataStore: nv_datastore::set_services). Not the work itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dw/events.h"
#include "platform/dw/print.h"
#include "platform/runtime/session.h"

namespace quorin {

class nv_datastore;
struct stc_audit;

// SQL rewriting at preview, the one-part-at-a-time retrieval and the slow-query log.
class datastore_sql_rewriting {
 public:
  virtual ~datastore_sql_rewriting() = default;
  // Before a retrieval (the start time is noted here). True: the retrieval appends its rows.
  virtual bool retrievestart(nv_datastore& /*ds*/) { return false; }
  // Rewrites and records the statement about to be sent. 1 stop, 2 skip, else 0.
  virtual long sqlpreview(nv_datastore& /*ds*/, platform::dw::SqlPreview& /*preview*/) { return 0; }
  // After the service classes saw the statement: the one-part-at-a-time step. 1 stop, 2 skip, 0.
  virtual long sqlpreview_end(nv_datastore& /*ds*/, platform::dw::SqlPreview& /*preview*/) {
    return 0;
  }
  // After a successful retrieval (the slow-query log).
  virtual void retrieveend(nv_datastore& /*ds*/, long /*rowcount*/) {}
};

// The service classes of one DataStore, as one walk over them that combines their answers.
class datastore_services {
 public:
  virtual ~datastore_services() = default;
  // 1: no retrieval; 2: rows kept and appended; else 0.
  virtual long retrievestart(nv_datastore& /*ds*/) { return 0; }
  // 1 stop, 2 skip this statement, else 0.
  virtual long sqlpreview(nv_datastore& /*ds*/, platform::dw::SqlPreview& /*preview*/) { return 0; }
  virtual void retrieveend(nv_datastore& /*ds*/, long /*rowcount*/) {}
  // gravar_start for every modified row, then updatestart, class by class. 1: no update.
  virtual long updatestart(nv_datastore& /*ds*/) { return 0; }
  virtual void updateend(nv_datastore& /*ds*/, long /*inserted*/, long /*updated*/, long /*deleted*/) {}
  virtual void dberror(nv_datastore& /*ds*/, const platform::dw::DbErrorInfo& /*error*/) {}
  // Negative: the insertion is refused.
  virtual long novo_start(nv_datastore& /*ds*/) { return 1; }
  // htmlcontextapplied of every class, for a browser action. 1: the action is not applied.
  virtual long htmlcontextapplied(nv_datastore& /*ds*/, const std::string& /*action*/) { return 0; }
  virtual void novo_end(nv_datastore& /*ds*/, long /*row*/) {}
  // A statement the audit trail captured, with its new record: the classes may fill the texts
  // and the patient of the record's event-log row. True: the event-log row is written.
  virtual bool audit(nv_datastore& /*ds*/, long /*row*/, platform::dw::Buffer /*buffer*/,
                     platform::dw::SqlType /*sqltype*/, stc_audit& /*record*/) {
    return false;
  }
  // Negative: the deletion is refused.
  virtual long excluir_start(nv_datastore& /*ds*/) { return 1; }
  // `row` is the deleted row's position in the delete buffer. Negative: the row went back.
  virtual long excluir_end(nv_datastore& /*ds*/, long /*row*/) { return 1; }
};

// The audit trail: switches and capture of audited statements.
class datastore_audit {
 public:
  virtual ~datastore_audit() = default;
  virtual void capture(nv_datastore& /*ds*/, const platform::dw::SqlPreview& /*preview*/) {}
  virtual void updatestart(nv_datastore& /*ds*/) {}
  // The records captured during the update are emptied (after the service classes).
  virtual void updatestart_end(nv_datastore& /*ds*/) {}
  // Writes the audit rows once every statement of the update succeeded, in the update's unit of
  // work. False: they could not be written, the error is in the DataStore's error text and the
  // update fails (its unit of work rolled back).
  virtual bool updateend(nv_datastore& /*ds*/) { return true; }
  // A statement failed, or was not sent: its row's record is dropped.
  virtual void dberror(nv_datastore& /*ds*/, platform::dw::Buffer /*buffer*/, long /*row*/) {}
};

// The data rules of the object ("web_" + object name).
class datastore_data_rules {
 public:
  virtual ~datastore_data_rules() = default;
  // The save check, once for every modified row. False: the update is refused.
  virtual bool save_check(nv_datastore& /*ds*/) { return true; }
  // Rules of kind DWE before a deletion. Negative: refused.
  virtual long excluir_start(nv_datastore& /*ds*/, long /*row*/) { return 1; }
  // Rules of kinds DWI and DWV after an insertion. Negative: a rule refused the new row and
  // discarded it, so the insertion answers failure.
  virtual long novo_end(nv_datastore& /*ds*/, long /*row*/) { return 1; }
  // The drop-downs and the customisation-mode header before a save to the export folder.
  virtual void savetempas(nv_datastore& /*ds*/) {}
  // The drop-downs and layout changes before the HTML is generated.
  virtual void generate_start(nv_datastore& /*ds*/) {}
  // The browser-side scripts that follow the generated HTML (re-typing, then reasons).
  virtual std::string generate_scripts(nv_datastore& /*ds*/) { return {}; }
};

// The DataWindow objects stored in the table dwo.
class datastore_stored_objects {
 public:
  virtual ~datastore_stored_objects() = default;
  // Replaces the object by the stored version for the request's login; the version's dwo_id, or
  // nullopt when there is none (the object unchanged). A version that is kept but not used as an
  // object leaves its source in `kept_source`.
  virtual std::optional<long> check_dwo(nv_datastore& /*ds*/, std::string& /*kept_source*/) { return std::nullopt; }
};

// The machine's printers.
class datastore_printers {
 public:
  virtual ~datastore_printers() = default;
  virtual std::vector<std::string> installed() { return {}; }
  virtual std::string default_printer() { return {}; }
  // False when the default cannot be changed.
  virtual bool set_default_printer(const std::string& /*printer*/) { return false; }
  // What the engine's PDF! saves and prints go through (not owned); null: PDF! answers -1.
  virtual platform::dw::PrintServices* print_services() { return nullptr; }
};

// The system's SQL rewriting (ds_sql_rewrite.h), every session's default.
std::shared_ptr<datastore_sql_rewriting> make_sql_rewriting();
// The system's stored-object lookup (dwo_store.h), every session's default.
std::shared_ptr<datastore_stored_objects> make_stored_objects();
// The system's audit trail (ds_audit.h), every session's default.
std::shared_ptr<datastore_audit> make_audit_trail();

// The session's hooks; every nv_datastore of the session goes through them.
struct datastore_hooks {
  std::shared_ptr<datastore_sql_rewriting> rewriting = make_sql_rewriting();
  std::shared_ptr<datastore_audit> audit = make_audit_trail();
  std::shared_ptr<datastore_data_rules> rules = std::make_shared<datastore_data_rules>();
  std::shared_ptr<datastore_stored_objects> stored = make_stored_objects();
  std::shared_ptr<datastore_printers> printers = std::make_shared<datastore_printers>();
};

inline datastore_hooks& hooks_of(platform::rt::Session& session) { return session.state<datastore_hooks>(); }

}  // namespace quorin
