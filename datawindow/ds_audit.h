// The audit trail of nv_datastore updates: an object that carries a text control `pad` holding
// the number of an audited program is audited by the switches of that program in `pad`. While the
// update runs, every INSERT, UPDATE and DELETE the switches ask for is captured with a readable
// description of its row; once every statement succeeded the records go to `aud`, in the
// update's own unit of work, with the reason the page gave to the service classes. A record that
// cannot be written fails the whole update. Not the audit records of programs' own statements
// (util/audit/f_registrar_aud.h) nor the event log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datawindow/datastore_hooks.h"
#include "platform/dw/item.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/value.h"

namespace quorin {

// One audit record, and (as the DataStore's `auditoria`) the switches with the record being built.
struct stc_audit {
  std::optional<std::string> snome;  // pad_nome of the audited program; null when not audited
  std::string ssqlsyntax;            // the statement as the engine made it (see audit_statement_text)
  std::string sdados;                // the description of an update's row; empty otherwise
  bool bauditar = false;             // the record is to be written
  std::string stipoauditado;         // "I" insertion, "D" deletion, "A" update
  std::int32_t npadnum = -1;         // the program (0 or less: no audit)
  std::string sdwsyntax;             // always empty
  std::int32_t naudnum = 0;          // the aud row written for the record
  std::int32_t naudserie = 0;
  platform::rt::DateTime dthoje{};   // server date and time of the capture
  bool incluir = false, excluir = false, alterar = false;  // the program's three switches
  platform::dw::Buffer buffer = platform::dw::Buffer::Primary;
  std::int32_t nrow = 0;
  std::string evt_processo, evt_registro;  // texts of the event-log row, set by a service class
  bool gerar_evt = false;                  // write an event-log row for the record
  std::int32_t pac_del_origem = 0;         // patient of the event-log row
  std::optional<std::string> chave_valor;  // key text of aud_chave
  std::string chave;                       // the column whose value is the key (set by the caller)
};

// The audit fields of one DataStore.
struct ds_audit_fields {
  stc_audit auditoria;
  std::vector<stc_audit> audit_ocorrencias;  // the records captured by the current update
  std::int32_t nocorrencias = 0;
};

// What aud_sqlsyntax holds for a statement: its text with the "?" markers as the engine sent it
// and, when it has values, a line "-- valores: " with each bound value in marker order, rendered
// as the row descriptions render them. The values are never spliced into the statement, so the
// record shows exactly what ran.
std::string audit_statement_text(const std::string& statement, const std::vector<platform::rt::Value>& values);

// A value as the descriptions write it: "null"; dates and times as 'yyyy-mm-dd hh:mm:ss'; texts
// in quotes (a quote inside doubled); numbers in their plain form.
std::string audit_value_text(const platform::rt::Value& v, const std::string& coltype);

// The reason of a change found in message texts (the XML of the service classes' incoming lists):
// the text after "@#motivocod" and after "@#motivoobs", each up to the next "<" (XML entities
// read back); the last of each kind wins.
struct audit_reason {
  std::optional<std::string> code;
  std::string note;
};
audit_reason find_audit_reason(const std::vector<std::string>& messages);

// The session-wide audit hook (the default of every session's datastore_hooks).
class ds_audit_trail : public datastore_audit {
 public:
  void capture(nv_datastore& ds, const platform::dw::SqlPreview& preview) override;
  void updatestart(nv_datastore& ds) override;
  void updatestart_end(nv_datastore& ds) override;
  bool updateend(nv_datastore& ds) override;
  void dberror(nv_datastore& ds, platform::dw::Buffer buffer, long row) override;
  // The description of a row ("I" insertion, "A" update, "D" deletion) as the records hold it.
  static std::string description(nv_datastore& ds, long row, const std::string& kind, platform::dw::Buffer buffer);
};

}  // namespace quorin
