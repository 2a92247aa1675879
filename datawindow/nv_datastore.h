// nv_datastore: the DataStore every component of the system uses. It owns an engine DataStore
// and handles its events, and adds loading by kind of source, creation from syntax, item access
// by database column name, hooks around row insertion and deletion, an accumulated error text,
// saving to files and XML output. The SQL rewriting, service classes, audit trail, data rules
// and stored objects take part through datastore_hooks.h. The HTML generation and its fixes are
// in ds_html_fix.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datawindow/datastore_hooks.h"
#include "datawindow/ds_audit.h"
#include "datawindow/ds_sql_rewrite.h"
#include "messages/ucom_msg.h"
#include "platform/dw/datastore.h"
#include "platform/dw/exchange.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

class ds_service_classes;

class nv_datastore : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(nv_datastore)

 public:
  nv_datastore();
  ~nv_datastore() override;
  void constructor() override;

  // Public fields of the class that callers set directly.
  std::int32_t i_ndwoid = 0;
  std::int32_t i_nrlscod = 0;
  std::string i_srlstitulo;

  // --- loading and creation
  // 1 loaded, -1 not (another kind, a missing file, a library object without units, an empty or
  // invalid syntax file).
  std::int32_t setdwobject(const std::string& as_sourcefilename, const std::string& as_dwobjectname);
  bool uof_set_dataobject(const std::string& as_dataobject);
  bool uof_check_dwo();
  std::int32_t create(const std::string& s);
  std::int32_t create(const std::string& s, std::string& e);
  bool isolderversion() const { return ib_olderdw; }
  // DataObject by name (the session's library list), without the stored-object lookup.
  std::int32_t set_dataobject(const std::string& name);
  std::string dataobject() const { return ds_.dataobject(); }

  // --- rows and items
  std::int32_t insertrow(std::int32_t r);
  std::int32_t deleterow(std::int32_t r);
  // The browser's HTML actions; the engine has no HTML actions yet, so after the delete hook
  // this answers -1.
  std::int32_t sethtmlaction(const std::string& action, const std::string& context);
  // The engine's htmlcontextapplied event while it applies a browser action: the service
  // classes answer first, then for "InsertRow" the insert hook. 1 means the engine must not
  // apply the action (a refusal, or an exception of a hook); 0 lets it go on.
  std::int32_t htmlcontextapplied(const std::string& action);
  platform::rt::Value getitemdbname(const std::string& p_sdbname, std::int32_t row);
  std::int32_t setitemdbname(std::int32_t row, const std::string& p_sdbname, const platform::rt::Value& p_svalue);
  void uof_set_status_not_modified(std::int32_t p_nrow);
  void uof_set_status_data_modified(std::int32_t p_nrow);
  std::int32_t setfiltercumulative(const std::string& expr);
  void uof_set_required(const std::string& p_scols);
  void uof_set_protected(const std::string& p_scols);
  void of_get_campos(std::vector<std::string>& p_scampos, const std::string& p_stipo);
  std::int32_t getrowsinserted() const { return i_nrowsinserted; }
  std::int32_t getrowsupdated() const { return i_nrowsupdated; }
  std::int32_t getrowsdeleted() const { return i_nrowsdeleted; }
  // The series and number of the last audit record the last update wrote; false, with the
  // arguments unchanged, when it wrote none. The audit trail records each one it writes with
  // set_auditoria; every update starts with none.
  bool get_auditoria(std::int32_t& aud_serie, std::int32_t& aud_num) const;
  void set_auditoria(std::int32_t aud_serie, std::int32_t aud_num);

  // --- errors and output
  void adderrormessage(const std::string& as_errormsg, std::int32_t al_errorcode);
  std::string getlasterrorstring() const { return is_lasterrorstring; }
  std::int32_t getlasterror() const { return il_lasterror; }
  bool haderror() const { return ib_haderror; }
  // The exception event: an exception raised by a hook or a service class.
  void exception(const std::exception& ex);
  std::int32_t saveas(const std::string& f, platform::dw::SaveAsType t, bool i);
  std::int32_t savetempas(std::string& f, platform::dw::SaveAsType t, bool i);
  // In custom mode, a header compute naming the object, so that an export shows it at its top.
  void uof_check_modo_customizacao();
  std::string to_xml();
  // Switch the session's ib_trace on / off and open / close the component log file; the
  // DataStore itself writes nothing to it.
  void debugstart();
  void debugend();
  bool ib_trace();

  // --- the DataStore's own outgoing message list, made by the first message
  void uof_add_msg_erro_out(const std::optional<std::string>& p_smsg);
  void uof_add_msg_atencao_out(const std::optional<std::string>& p_smsg);
  // The list itself, null while no message was added.
  std::shared_ptr<ucom_msg> messages_out() const { return i_uomsgpbout; }

  // --- the engine's members that callers use (insertion and deletion only through the hooks)
  std::int32_t settransobject(platform::db::Transaction& t) { return ds_.set_trans_object(&t); }
  std::int32_t retrieve(const std::vector<platform::dw::RetrieveArg>& args = {}) {
    return static_cast<std::int32_t>(ds_.retrieve(args));
  }
  std::int32_t update(bool accept = true, bool reset_flags = true) { return ds_.update(accept, reset_flags); }
  std::string describe(const std::string& s) { return ds_.describe(s); }
  std::string modify(const std::string& s) { return ds_.modify(s); }
  std::int32_t rowcount() const { return static_cast<std::int32_t>(ds_.row_count()); }
  std::int32_t deletedcount() const { return static_cast<std::int32_t>(ds_.deleted_count()); }
  std::int32_t setfilter(const std::string& e) { return ds_.set_filter(e); }
  std::int32_t filter() { return ds_.filter(); }
  std::int32_t reset() { return ds_.reset(); }
  std::int32_t find(const std::string& e, std::int32_t start, std::int32_t end) {
    return static_cast<std::int32_t>(ds_.find(e, start, end));
  }
  std::int32_t rowsdiscard(std::int32_t start, std::int32_t end, platform::dw::Buffer b) {
    return ds_.rows_discard(start, end, b);
  }
  std::int32_t getnextmodified(std::int32_t row, platform::dw::Buffer b) const {
    return static_cast<std::int32_t>(ds_.get_next_modified(row, b));
  }
  // The child DataWindow of a drop-down column; 1, or -1 when the column has none.
  std::int32_t getchild(const std::string& column, platform::dw::DataStore*& child) {
    return ds_.get_child(column, child);
  }
  platform::rt::Value getitem(long row, platform::dw::ColumnRef c,
                              platform::dw::Buffer b = platform::dw::Buffer::Primary) const {
    return ds_.get_item(row, c, b);
  }
  std::int32_t setitem(long row, platform::dw::ColumnRef c, const platform::rt::Value& v) {
    return ds_.set_item(row, c, v);
  }
  // Every row of the delete buffer back in front of the primary buffer's first row, each keeping
  // its status: for a service class that turns a deletion into work of its own. 1 or -1.
  std::int32_t undelete_all() {
    const long n = ds_.deleted_count();
    return n == 0 ? 1 : ds_.rows_move(1, n, platform::dw::Buffer::Delete, ds_, 1, platform::dw::Buffer::Primary);
  }
  // Reading the engine's state; changes go through the members above.
  const platform::dw::DataStore& engine() const { return ds_; }
  // The engine for callers that forward its own operations (the Web DataWindow server's members);
  // insertion and deletion still go through insertrow and deleterow, for the hooks.
  platform::dw::DataStore& mutable_engine() { return ds_; }

  // The DataStore's service classes (none by default).
  void set_services(std::shared_ptr<datastore_services> services);
  datastore_services& services() { return *services_; }

  // --- the service classes by name (ds_service_classes.cpp)
  // Creates the classes of a ";"-separated list; 1 when all were created (they replace the
  // previous ones), -1 otherwise with each missing name and ";" in as_notfoundclasses (the
  // previous classes stay).
  std::int32_t setserviceclasses(const std::string& as_serviceclassnames, std::string& as_notfoundclasses);
  // The class names of the service objects joined by "; ".
  std::string getserviceclassesnames();
  // The service objects, in the order of their names (none without setserviceclasses).
  std::vector<platform::rt::ObjectRef> service_objects();
  // The service classes set by name; null when there are none (or set_services put others).
  ds_service_classes* service_classes();
  // The message members: called on the service objects directly, so a class without the member
  // raises a runtime error to the caller.
  void uof_set_msg_to_serv_class(const std::optional<std::string>& p_smsg);
  std::vector<std::string> uof_get_msg_to_serv_class();
  std::vector<std::string> uof_get_msg_from_serv_class();
  std::vector<std::shared_ptr<ucom_msg>> uof_get_msg_from_serv_class_obj();
  std::optional<std::string> uof_get_msg_dado_out(const std::optional<std::string>& p_smsgid);
  std::int32_t uof_add_msg_dado_in(const std::optional<std::string>& p_smsg, const std::optional<std::string>& p_smsgid);
  void uof_set_msg_from_serv_class(const std::string& p_smsg);

  // --- the HTML of the DataStore and its fix chain (ds_html_fix.cpp)
  // generate_start of the service classes, the data rules' changes, the service classes' HTML or
  // the engine's with the six fixes and the data rules' scripts, then generate_end.
  std::string generate();
  // The first non-null answer of the service classes' generate event; null when none answers.
  std::optional<std::string> generateservclass();
  void uof_fix_dw_pb11(std::string& as_generate);
  void uof_fix_comma_problem(std::string& p_shtmldw);
  void uof_fix_compute(std::string& p_shtmldw);
  void uof_remove_button_class(std::string& p_shtmldw);
  void uof_set_submit_button(std::string& p_shtmldw);
  void uof_fix_groove_border(std::string& p_shtmldw);
  void uof_span_to_div(std::string& as_generate);
  // Forgets the accumulated error text (the component's next unit of work starts clean).
  void uof_clear_errors() {
    is_lasterrorstring.clear();
    il_lasterror = 0;
    ib_haderror = false;
  }

  // --- the SQL rewriting at preview (ds_sql_rewrite.cpp)
  // The condition added to every WHERE of the next statement the rewriting changes ("AND" to one
  // already set); the same for the main WHERE of each UNION part, kept for every statement.
  void uof_add_query(const std::string& p_sclausula);
  void uof_add_query_main(const std::string& p_sclausula);
  // A replacement of the next statement: p_sorigem by p_sdestino at most p_nqtde times.
  void uof_replace(const std::string& p_sorigem, const std::string& p_sdestino, std::int32_t p_nqtde);
  std::string uof_get_last_query_executed() const { return sql_.i_slastqueryexecuted; }
  std::string uof_get_select() const { return sql_.is_select; }
  // The slow-query log row of the last retrieval, when it took more than 10 seconds.
  void uof_registra_rls_emissao();
  ds_sql_fields& sql_fields() { return sql_; }

  // --- the audit trail (ds_audit.cpp)
  // The switches of program p_npadnum into auditoria: a program without a `pad` row gets one
  // (name "?", every switch on); 0 or less: not audited. A `pad` row that cannot be written
  // raises "Erro no registro da auditoria. (PAD)".
  void set_auditoria(std::int32_t npadnum);
  ds_audit_fields& audit_fields() { return audit_; }

 protected:
  // A descendant whose statement preview or database-error reaction replaces the DataStore's
  // whole (hooks, service classes and error text included) answers them here; nullopt leaves
  // them to the DataStore.
  virtual std::optional<long> own_sqlpreview(platform::dw::SqlPreview& /*preview*/) { return std::nullopt; }
  virtual std::optional<long> own_dberror(const platform::dw::DbErrorInfo& /*error*/) { return std::nullopt; }

 private:
  friend class ds_audit_trail;
  // Captures one statement (its text and bound values as the engine made them).
  void _get_audit(platform::dw::SqlType sqltype, const std::string& sqlsyntax,
                  const std::vector<platform::rt::Value>& values, long row, platform::dw::Buffer buffer);
  // The description of a row: kind "I", "A" or "D".
  std::string _auditar_dados(long p_nrow, const std::string& p_stipo, platform::dw::Buffer p_buffer);
  // The key text and the patient of one row's record.
  void audit_key(stc_audit& record, long row, platform::dw::Buffer buffer);
  void _audit_clean(long row, platform::dw::Buffer buffer);
  // Writes the aud rows of the captured records; false (error text added, unit rolled back) when
  // one could not be written.
  bool _save_audit();
  ds_audit_fields audit_;
  void uof_fix_css_bug(std::string& as_generate);
  // Set when htmlcontextapplied answered 1 during the current sethtmlaction: nothing was applied.
  bool html_action_refused_ = false;
  std::string msg_from_serv_class_;  // kept, never read
  ds_sql_fields sql_;
  class Events;
  template <class F>
  long guarded(long on_exception, F&& f);
  datastore_hooks& hooks();
  void bind_session();
  // The columns (1-based) searched for a database name, per the table.column rule.
  std::vector<int> dbname_columns(const std::string& lowered);
  std::string column_prop(int column, const std::string& prop);
  void dberror_text(const platform::dw::DbErrorInfo& error);

  platform::dw::DataStore ds_;
  std::unique_ptr<Events> events_;
  std::shared_ptr<datastore_services> services_;
  std::shared_ptr<ucom_msg> i_uomsgpbout;
  std::string is_lasterrorstring;
  std::int32_t il_lasterror = 0;
  bool ib_haderror = false;
  bool ib_olderdw = false;
  std::string is_default_library_list;
  std::int32_t i_nrowsinserted = 0, i_nrowsupdated = 0, i_nrowsdeleted = 0;
  std::string i_saddquerydwo;  // the source of a stored version kept but not used as an object
  std::optional<std::pair<std::int32_t, std::int32_t>> last_audit_;
  int log_fd_ = -1;
};

// The class-wide switch ib_trace of nv_datastore: one per runtime session.
struct nv_datastore_trace {
  bool ib_trace = false;
};

// The syntax from a SELECT, p_dsn created when null (a report DataStore), bound to the session's
// transaction and retrieved. The error text, "" on success.
class u_ds_print;
std::string f_create_datastore(platform::rt::Session& session, std::shared_ptr<u_ds_print>& p_dsn,
                               const std::string& p_sselect);

// Whether text of this kind ("S" reading, "U" writing) and size goes through binary SQL.
bool f_usar_blob(platform::rt::Session& session, const std::string& p_scomando, std::int64_t p_ntam);

// The text as the binary value the database expects: ANSI (Windows-1252) on SAP DB over a
// DBMS other than JDBC, else UTF-16 little-endian, the runtime's default string encoding.
platform::rt::Blob f_convert_blob(platform::rt::Session& session, const std::string& as_texto);

// Creates the DataStore from the syntax stored under dwo_id = p_id. False when p_dwo is null or no
// row has that id; a syntax that does not compile raises the runtime error
// "Erro na montagem da datawindow (ID:" id "). " LF and the engine's error.
bool f_create_dw_from_dwo(platform::rt::Session& session, nv_datastore* p_dwo, std::int64_t p_id);

}  // namespace quorin
