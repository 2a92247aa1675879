// nv_datastore: loading by kind of source, the row hooks, item access by database name, the
// accumulated error text, saving and XML, and the handler of the engine DataStore's events.
#include "datawindow/nv_datastore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/app_globals.h"
#include "base/db_error.h"
#include "base/db_product.h"
#include "base/library_list.h"
#include "base/settings_lookup.h"
#include "base/session_drive.h"
#include "base/temp_file_name.h"
#include "datawindow/dwo_store.h"
#include "datawindow/u_ds_print.h"
#include "platform/db/session_transaction.h"
#include "platform/db/transaction.h"
#include "platform/dw/syntax_from_sql.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "util/date_helpers.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(s);
  while (std::getline(in, piece, sep)) out.push_back(piece);
  return out;
}
// A control name as the object's syntax writes one. The names given to uof_set_required and
// uof_set_protected are spliced into Modify statements, so anything else (a blank, a quote, an
// "=") could carry a second property change, such as the object's SELECT, and is skipped.
bool plain_name(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '#' && ch != '$') return false;
  return true;
}
// An answer of Describe that names a value: not empty, not "!" (unknown) nor "?" (unset).
bool answered(const std::string& s) { return !s.empty() && s != "!" && s != "?"; }

const std::string crlf = "\r\n";
constexpr const char* engine_ps_printer = "Sybase DataWindow PS";

std::string printer_list_text(const std::vector<std::string>& printers) {
  if (printers.empty()) return crlf + "Não há impressoras instaladas no sistema.";
  std::string out = crlf + "As impressoras instaladas no sistema são:";
  for (const auto& p : printers) {
    std::string line;
    for (char ch : p) {
      if (ch == '\n' && (line.empty() || line.back() != '\r')) line += '\r';
      line += ch;
    }
    out += crlf + line;
  }
  return out;
}

}  // namespace

// The engine's events, answered by the DataStore and its hooks.
class nv_datastore::Events : public dw::DataStoreEvents {
 public:
  explicit Events(nv_datastore& owner) : ds_(owner) {}

  std::optional<long> retrievestart(dw::DataStore&) override {
    return ds_.guarded(1, [&]() -> long {
      const bool append = ds_.hooks().rewriting->retrievestart(ds_);
      const long answer = ds_.services_->retrievestart(ds_);
      if (append) return 2;
      return answer == 1 || answer == 2 ? answer : 0;
    });
  }
  std::optional<long> sqlpreview(dw::DataStore&, dw::SqlPreview& preview) override {
    return ds_.guarded(1, [&]() -> long {
      if (const auto own = ds_.own_sqlpreview(preview)) return *own;
      auto& h = ds_.hooks();
      h.audit->capture(ds_, preview);
      long answer = h.rewriting->sqlpreview(ds_, preview);
      const long classes = ds_.services_->sqlpreview(ds_, preview);
      if (answer != 1 && (classes == 1 || classes == 2)) answer = classes;
      const long last = h.rewriting->sqlpreview_end(ds_, preview);
      if (answer != 1 && (last == 1 || last == 2)) answer = last;
      // A statement that is not sent changes nothing to audit.
      if (answer == 2) h.audit->dberror(ds_, preview.buffer, preview.row);
      return answer;
    });
  }
  std::optional<long> retrieveend(dw::DataStore&, long rowcount) override {
    ds_.guarded(1, [&]() -> long {
      ds_.hooks().rewriting->retrieveend(ds_, rowcount);
      ds_.services_->retrieveend(ds_, rowcount);
      return 0;
    });
    return std::nullopt;
  }
  std::optional<long> updatestart(dw::DataStore&) override {
    ds_.last_audit_.reset();
    return ds_.guarded(1, [&]() -> long {
      auto& h = ds_.hooks();
      h.audit->updatestart(ds_);
      long answer = 0;
      if (!h.rules->save_check(ds_)) {
        answer = 1;
      } else if (ds_.services_->updatestart(ds_) == 1) {
        answer = 1;
      }
      h.audit->updatestart_end(ds_);
      return answer;
    });
  }
  // The audit rows, in the update's unit of work: when they cannot be written the update fails.
  std::optional<long> updatefinish(dw::DataStore&) override {
    return ds_.guarded(1, [&]() -> long { return ds_.hooks().audit->updateend(ds_) ? 0 : 1; });
  }
  std::optional<long> updateend(dw::DataStore& engine, long inserted, long updated, long deleted) override {
    ds_.i_nrowsinserted = static_cast<std::int32_t>(inserted);
    ds_.i_nrowsupdated = static_cast<std::int32_t>(updated);
    ds_.i_nrowsdeleted = static_cast<std::int32_t>(deleted);
    (void)engine;
    ds_.guarded(1, [&]() -> long {
      ds_.services_->updateend(ds_, inserted, updated, deleted);
      return 0;
    });
    return std::nullopt;
  }
  std::optional<long> htmlcontextapplied(dw::DataStore&, std::string_view action) override {
    return ds_.htmlcontextapplied(std::string(action));
  }
  std::optional<long> dberror(dw::DataStore&, const dw::DbErrorInfo& error) override {
    std::optional<long> own;
    ds_.guarded(1, [&]() -> long {
      own = ds_.own_dberror(error);
      return 0;
    });
    if (own) return own;
    ds_.guarded(1, [&]() -> long {
      ds_.hooks().audit->dberror(ds_, error.buffer, error.row);
      return 0;
    });
    ds_.dberror_text(error);
    ds_.guarded(1, [&]() -> long {
      ds_.services_->dberror(ds_, error);
      return 0;
    });
    return 0;
  }

 private:
  nv_datastore& ds_;
};

QUORIN_CLASS(nv_datastore, rt::Object) {
  c.property("i_ndwoid", &nv_datastore::i_ndwoid);
  c.property("i_nrlscod", &nv_datastore::i_nrlscod);
  c.property("i_srlstitulo", &nv_datastore::i_srlstitulo);
  c.function("setdwobject", &nv_datastore::setdwobject, {"as_sourcefilename", "as_dwobjectname"});
  c.function("uof_set_dataobject", &nv_datastore::uof_set_dataobject, {"as_dataobject"});
  c.function("uof_check_dwo", &nv_datastore::uof_check_dwo, {});
  c.function("isolderversion", &nv_datastore::isolderversion, {});
  c.function("insertrow", &nv_datastore::insertrow, {"r"});
  c.function("deleterow", &nv_datastore::deleterow, {"r"});
  c.function("sethtmlaction", &nv_datastore::sethtmlaction, {"action", "context"});
  c.function("getitemdbname", &nv_datastore::getitemdbname, {"p_sdbname", "row"});
  c.function("setitemdbname", &nv_datastore::setitemdbname, {"row", "p_sdbname", "p_svalue"});
  c.function("uof_set_status_not_modified", &nv_datastore::uof_set_status_not_modified, {"p_nrow"});
  c.function("uof_set_status_data_modified", &nv_datastore::uof_set_status_data_modified, {"p_nrow"});
  c.function("setfiltercumulative", &nv_datastore::setfiltercumulative, {"expr"});
  c.function("uof_set_required", &nv_datastore::uof_set_required, {"p_scols"});
  c.function("uof_set_protected", &nv_datastore::uof_set_protected, {"p_scols"});
  c.function("getrowsinserted", &nv_datastore::getrowsinserted, {});
  c.function("getrowsupdated", &nv_datastore::getrowsupdated, {});
  c.function("getrowsdeleted", &nv_datastore::getrowsdeleted, {});
  c.function("adderrormessage", &nv_datastore::adderrormessage, {"as_errormsg", "al_errorcode"});
  c.function("getlasterrorstring", &nv_datastore::getlasterrorstring, {});
  c.function("getlasterror", &nv_datastore::getlasterror, {});
  c.function("to_xml", &nv_datastore::to_xml, {});
  c.function("uof_check_modo_customizacao", &nv_datastore::uof_check_modo_customizacao, {});
  c.function("debugstart", &nv_datastore::debugstart, {});
  c.function("debugend", &nv_datastore::debugend, {});
  c.function("describe", &nv_datastore::describe, {"s"});
  c.function("modify", &nv_datastore::modify, {"s"});
  c.function("rowcount", &nv_datastore::rowcount, {});
  c.function("uof_add_msg_erro_out", &nv_datastore::uof_add_msg_erro_out, {"p_smsg"});
  c.function("uof_add_msg_atencao_out", &nv_datastore::uof_add_msg_atencao_out, {"p_smsg"});
  c.function("setserviceclasses", &nv_datastore::setserviceclasses, {"as_serviceclassnames", "as_notfoundclasses"});
  c.function("getserviceclassesnames", &nv_datastore::getserviceclassesnames, {});
  c.function("uof_set_msg_to_serv_class", &nv_datastore::uof_set_msg_to_serv_class, {"p_smsg"});
  c.function("uof_get_msg_to_serv_class", &nv_datastore::uof_get_msg_to_serv_class, {});
  c.function("uof_get_msg_from_serv_class", &nv_datastore::uof_get_msg_from_serv_class, {});
  c.function("uof_get_msg_dado_out", &nv_datastore::uof_get_msg_dado_out, {"p_smsgid"});
  c.function("uof_add_msg_dado_in", &nv_datastore::uof_add_msg_dado_in, {"p_smsg", "p_smsgid"});
  c.function("uof_set_msg_from_serv_class", &nv_datastore::uof_set_msg_from_serv_class, {"p_smsg"});
  c.function("uof_add_query", &nv_datastore::uof_add_query, {"p_sclausula"});
  c.function("uof_add_query_main", &nv_datastore::uof_add_query_main, {"p_sclausula"});
  c.function("uof_replace", &nv_datastore::uof_replace, {"p_sorigem", "p_sdestino", "p_nqtde"});
  c.function("uof_get_last_query_executed", &nv_datastore::uof_get_last_query_executed, {});
  c.function("uof_get_select", &nv_datastore::uof_get_select, {});
  c.function("uof_registra_rls_emissao", &nv_datastore::uof_registra_rls_emissao, {});
  c.function("generate", &nv_datastore::generate, {});
  c.function("generateservclass", &nv_datastore::generateservclass, {});
  c.function("uof_fix_dw_pb11", &nv_datastore::uof_fix_dw_pb11, {"as_generate"});
  c.function("uof_fix_comma_problem", &nv_datastore::uof_fix_comma_problem, {"p_shtmldw"});
  c.function("uof_fix_compute", &nv_datastore::uof_fix_compute, {"p_shtmldw"});
  c.function("uof_remove_button_class", &nv_datastore::uof_remove_button_class, {"p_shtmldw"});
  c.function("uof_set_submit_button", &nv_datastore::uof_set_submit_button, {"p_shtmldw"});
  c.function("uof_fix_groove_border", &nv_datastore::uof_fix_groove_border, {"p_shtmldw"});
  c.function("uof_span_to_div", &nv_datastore::uof_span_to_div, {"as_generate"});
}

nv_datastore::nv_datastore()
    : events_(std::make_unique<Events>(*this)), services_(std::make_shared<datastore_services>()) {
  ds_.set_events(events_.get());
}

nv_datastore::~nv_datastore() {
  ds_.set_events(nullptr);
  if (log_fd_ >= 0) ::close(log_fd_);
}

void nv_datastore::constructor() { bind_session(); }

void nv_datastore::bind_session() {
  if (!has_session()) return;
  ds_.set_library_list(&session().library_list());
  ds_.set_drive(&session_drive(session()));
}

datastore_hooks& nv_datastore::hooks() { return hooks_of(session()); }

void nv_datastore::set_services(std::shared_ptr<datastore_services> services) {
  services_ = services ? std::move(services) : std::make_shared<datastore_services>();
}

// A hook's exception never reaches the engine or the caller: it becomes an error text and the
// hook's answer on failure.
template <class F>
long nv_datastore::guarded(long on_exception, F&& f) {
  try {
    return f();
  } catch (const std::exception& ex) {
    exception(ex);
    return on_exception;
  } catch (...) {
    exception(std::runtime_error(""));
    return on_exception;
  }
}

void nv_datastore::uof_add_msg_erro_out(const std::optional<std::string>& p_smsg) {
  if (!i_uomsgpbout) i_uomsgpbout = session().create<ucom_msg>();
  i_uomsgpbout->uof_add_msg_erro(p_smsg);
}

void nv_datastore::uof_add_msg_atencao_out(const std::optional<std::string>& p_smsg) {
  if (!i_uomsgpbout) i_uomsgpbout = session().create<ucom_msg>();
  i_uomsgpbout->uof_add_msg_atencao(p_smsg);
}

// --- loading and creation ---------------------------------------------------------------

std::int32_t nv_datastore::set_dataobject(const std::string& name) {
  bind_session();
  return ds_.set_dataobject(name);
}

std::int32_t nv_datastore::setdwobject(const std::string& as_sourcefilename, const std::string& as_dwobjectname) {
  bind_session();
  auto& s = session();
  is_default_library_list = get_library_list(s);
  std::int32_t result = -1;
  const auto dot = as_sourcefilename.rfind('.');
  const std::string kind = dot == std::string::npos ? "" : rt::ascii_upper(as_sourcefilename.substr(dot + 1, 3));
  auto by_name = [&] {
    ds_.set_dataobject(as_dwobjectname);
    // An object that was not found leaves the store without columns; it is not loaded even
    // though the engine still answers its default units.
    return answered(ds_.describe("datawindow.units")) && ds_.model().column_count() > 0 ? 1 : -1;
  };
  if (kind == "PBD" || kind == "PBL") {
    if (is_default_library_list.find(as_sourcefilename) == std::string::npos)
      add_to_library_list(s, as_sourcefilename);
    result = by_name();
  } else if (kind == "PSR") {
    const auto path = session_drive(s).map_path(as_sourcefilename);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && ds_.set_dataobject(path.string()) == 1) result = 1;
  } else if (kind == "SRD") {
    const auto path = session_drive(s).map_path(as_sourcefilename);
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string text, block(32765, '\0');
      while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
      std::string error;
      if (!text.empty() && create(text, error) == 1 && error.empty()) result = 1;
    }
  } else if (kind.empty() && as_sourcefilename.empty()) {
    result = by_name();
  }
  if (result > 0) ds_.modify("DataWindow.htmldw='yes' DataWindow.NoUserPrompt='yes'");
  return result;
}

bool nv_datastore::uof_set_dataobject(const std::string& as_dataobject) {
  set_dataobject(as_dataobject);
  uof_check_dwo();
  return true;
}

bool nv_datastore::uof_check_dwo() {
  std::string kept;
  const auto id = hooks().stored->check_dwo(*this, kept);
  if (!kept.empty()) i_saddquerydwo = std::move(kept);
  if (!id) return false;
  i_ndwoid = static_cast<std::int32_t>(*id);
  return true;
}

std::int32_t nv_datastore::create(const std::string& s) {
  std::string e;
  return create(s, e);
}

std::int32_t nv_datastore::create(const std::string& s, std::string& e) {
  if (s.find("release 9") == std::string::npos) ib_olderdw = true;
  e.clear();
  return ds_.create(s, e);
}

// --- rows -------------------------------------------------------------------------------

bool nv_datastore::get_auditoria(std::int32_t& aud_serie, std::int32_t& aud_num) const {
  if (!last_audit_) return false;
  aud_serie = last_audit_->first;
  aud_num = last_audit_->second;
  return true;
}

void nv_datastore::set_auditoria(std::int32_t aud_serie, std::int32_t aud_num) {
  last_audit_ = std::make_pair(aud_serie, aud_num);
}

std::int32_t nv_datastore::insertrow(std::int32_t r) {
  if (guarded(-1, [&] { return services_->novo_start(*this); }) < 0) return -4;
  const long row = ds_.insert_row(r);
  if (row > 0) {
    const long rules = guarded(-1, [&] {
      services_->novo_end(*this, row);
      return hooks().rules->novo_end(*this, row);
    });
    // A rule that discarded the new row: the row number would name another row.
    if (rules < 0) return -4;
  }
  return static_cast<std::int32_t>(row);
}

std::int32_t nv_datastore::deleterow(std::int32_t r) {
  const long answer = guarded(-1, [&]() -> long {
    if (hooks().rules->excluir_start(*this, r) < 0) return -1;
    return services_->excluir_start(*this);
  });
  if (answer < 0) return -4;
  const int result = ds_.delete_row(r);
  if (result > 0) {
    const long at = ds_.deleted_count();
    if (guarded(-1, [&] { return services_->excluir_end(*this, at); }) < 0) {
      // A class took the deletion back: the row returns to the end of the primary buffer and
      // the rows are sorted again.
      ds_.rows_move(at, at, dw::Buffer::Delete, ds_, ds_.row_count() + 1, dw::Buffer::Primary);
      ds_.sort();
    }
  }
  return result;
}

std::int32_t nv_datastore::htmlcontextapplied(const std::string& action) {
  const long answer = guarded(1, [&]() -> long {
    if (services_->htmlcontextapplied(*this, action) == 1) return 1;
    if (rt::ascii_lower(action) == "insertrow" && services_->novo_start(*this) < 0) return 1;
    return 0;
  });
  if (answer == 1) html_action_refused_ = true;
  return answer == 1 ? 1 : 0;
}

std::int32_t nv_datastore::sethtmlaction(const std::string& action, const std::string& context) {
  if (rt::ascii_lower(action) == "deleterow") {
    const long row = ds_.get_row();
    const long answer = guarded(-1, [&]() -> long {
      if (hooks().rules->excluir_start(*this, row) < 0) return -1;
      return services_->excluir_start(*this);
    });
    if (answer < 0) return static_cast<std::int32_t>(answer);
  }
  // The engine applies the browser's context, raises htmlcontextapplied (where an insertion is
  // refused) and runs the action.
  html_action_refused_ = false;
  const long result = ds_.set_html_action(action, context);
  if (result < 0) {
    adderrormessage(ds_.last_error(), static_cast<std::int32_t>(result));
    return static_cast<std::int32_t>(result);
  }
  if (html_action_refused_) return static_cast<std::int32_t>(result);
  if (result > 0 && rt::ascii_lower(action) == "insertrow") {
    const long rules = guarded(-1, [&] {
      services_->novo_end(*this, result);
      return hooks().rules->novo_end(*this, result);
    });
    if (rules < 0) return -4;
  } else if (result > 0 && rt::ascii_lower(action) == "deleterow") {
    const long at = ds_.deleted_count();
    if (guarded(-1, [&] { return services_->excluir_end(*this, at); }) < 0) {
      ds_.rows_move(at, at, dw::Buffer::Delete, ds_, ds_.row_count() + 1, dw::Buffer::Primary);
      ds_.sort();
    }
  }
  return static_cast<std::int32_t>(result);
}

void nv_datastore::uof_set_status_not_modified(std::int32_t p_nrow) {
  const long from = p_nrow > 0 ? p_nrow : 1, to = p_nrow > 0 ? p_nrow : ds_.row_count();
  const int columns = static_cast<int>(ds_.model().column_count());
  for (long r = from; r <= to; ++r) {
    ds_.set_item_status(r, 0, dw::Buffer::Primary, dw::ItemStatus::NotModified);
    for (int c = 1; c <= columns; ++c) ds_.set_item_status(r, c, dw::Buffer::Primary, dw::ItemStatus::NotModified);
  }
}

void nv_datastore::uof_set_status_data_modified(std::int32_t p_nrow) {
  const long from = p_nrow > 0 ? p_nrow : 1, to = p_nrow > 0 ? p_nrow : ds_.row_count();
  const int columns = static_cast<int>(ds_.model().column_count());
  for (long r = from; r <= to; ++r) {
    ds_.set_item_status(r, 0, dw::Buffer::Primary, dw::ItemStatus::DataModified);
    for (int c = 1; c <= columns; ++c) ds_.set_item_status(r, c, dw::Buffer::Primary, dw::ItemStatus::DataModified);
  }
}

std::int32_t nv_datastore::setfiltercumulative(const std::string& expr) {
  const std::string current = ds_.describe("DataWindow.Table.Filter");
  std::string e = expr;
  if (current.size() > 1 && answered(current)) e = expr + " and ( " + current + " )";
  return ds_.set_filter(e);
}

void nv_datastore::uof_set_required(const std::string& p_scols) {
  for (const auto& piece : split(p_scols, ';')) {
    const std::string col = trim(piece);
    if (!plain_name(col)) continue;
    const std::string style = ds_.describe(col + ".Edit.Style");
    if (style == "?" || style == "!" || style.empty()) continue;
    ds_.modify(col + "." + style + ".Required = yes");
  }
}

void nv_datastore::uof_set_protected(const std::string& p_scols) {
  for (const auto& piece : split(p_scols, ',')) {
    const std::string col = trim(piece);
    if (!plain_name(col)) continue;
    const std::string tab = ds_.describe(col + ".TabSequence");
    if (tab == "?" || tab == "!" || tab.empty()) continue;
    ds_.modify(col + ".TabSequence = 0");
  }
}

void nv_datastore::of_get_campos(std::vector<std::string>& p_scampos, const std::string& p_stipo) {
  p_scampos.clear();
  const std::string pattern = (p_stipo.empty() ? std::string("column") : p_stipo) + "(name=";
  const std::string syntax = ds_.describe("DataWindow.Syntax");
  for (auto at = syntax.find(pattern); at != std::string::npos; at = syntax.find(pattern, at)) {
    at += pattern.size();
    const auto end = syntax.find_first_of(" \t\r\n", at);
    p_scampos.push_back(syntax.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
}

// --- items by database name -------------------------------------------------------------

std::string nv_datastore::column_prop(int column, const std::string& prop) {
  return ds_.describe("#" + std::to_string(column) + "." + prop);
}

std::vector<int> nv_datastore::dbname_columns(const std::string& name) {
  const int count = static_cast<int>(ds_.model().column_count());
  const auto parts = split(name, '.');
  if (parts.size() == 2 && name.find('.') == name.rfind('.')) {
    // table.column: the column named table_column or, failing that, column, when its database
    // name is the one asked for.
    for (const auto& candidate : {parts[0] + "_" + parts[1], parts[1]}) {
      const std::string db = ds_.describe(candidate + ".dbname");
      if (answered(db) && rt::ascii_lower(db) == name) {
        for (int c = 1; c <= count; ++c)
          if (rt::ascii_lower(column_prop(c, "name")) == rt::ascii_lower(candidate)) return {c};
      }
    }
  }
  std::vector<int> all;
  for (int c = 1; c <= count; ++c) all.push_back(c);
  return all;
}

rt::Value nv_datastore::getitemdbname(const std::string& p_sdbname, std::int32_t row) {
  if (row < 1 || row > ds_.row_count())
    throw rt::RuntimeError("Invalid row especified. (" + std::to_string(row) + "/" + p_sdbname + ")");
  const std::string name = rt::ascii_lower(p_sdbname);
  for (int c : dbname_columns(name)) {
    if (rt::ascii_lower(column_prop(c, "dbname")) != name) continue;
    const std::string type = rt::ascii_upper(column_prop(c, "coltype")).substr(0, 4);
    try {
      if (type == "CHAR") {
        auto v = ds_.get_item_string(row, c);
        return v ? rt::Value::string(*v) : rt::Value::null(rt::Kind::String);
      }
      if (type == "DATE") {
        auto v = ds_.get_item_datetime(row, c);
        return v ? rt::Value::datetime(*v) : rt::Value::null(rt::Kind::DateTime);
      }
      if (type == "DECI" || type == "NUMB" || type == "LONG" || type == "FLOA" || type == "REAL" ||
          type == "NUME") {
        auto v = ds_.get_item_number(row, c);
        return v ? rt::Value::decimal(*v) : rt::Value::null(rt::Kind::Decimal);
      }
    } catch (const std::exception& ex) {
      throw rt::RuntimeError("Fatal Erro: " + std::string(ex.what()) + "\\n" + p_sdbname + "/" +
                             std::to_string(row));
    }
  }
  throw rt::RuntimeError("Invalid DBName. (" + p_sdbname + ")");
}

std::int32_t nv_datastore::setitemdbname(std::int32_t row, const std::string& p_sdbname, const rt::Value& p_svalue) {
  const std::string name = rt::ascii_lower(p_sdbname);
  for (int c : dbname_columns(name)) {
    if (rt::ascii_lower(column_prop(c, "dbname")) != name) continue;
    const std::string type = rt::ascii_upper(column_prop(c, "coltype")).substr(0, 4);
    if (type == "CHAR")
      return ds_.set_item(row, c, p_svalue.is_null() ? rt::Value::null(rt::Kind::String) : rt::Value::string(p_svalue.to_string()));
    if (type == "DATE") {
      if (p_svalue.kind() == rt::Kind::String && !p_svalue.is_null()) {
        const auto converted = f_convertstringtodatetime(p_svalue.as_string());
        return ds_.set_item(row, c, converted ? rt::Value::datetime(*converted) : rt::Value::null(rt::Kind::DateTime));
      }
      return ds_.set_item(row, c, p_svalue);
    }
    if (type == "DECI" || type == "NUMB" || type == "LONG" || type == "FLOA" || type == "REAL" || type == "NUME") {
      if (p_svalue.is_null()) return ds_.set_item(row, c, rt::Value::null(rt::Kind::Decimal));
      rt::Decimal d;
      try {
        d = p_svalue.to_decimal();
      } catch (const std::exception&) {
        return -1;  // a value that is no number changes nothing
      }
      return ds_.set_item(row, c, rt::Value::decimal(d));
    }
    return ds_.set_item(row, c, p_svalue);
  }
  throw rt::RuntimeError("Invalid DBName. (" + p_sdbname + ")");
}

// --- errors -----------------------------------------------------------------------------

void nv_datastore::adderrormessage(const std::string& as_errormsg, std::int32_t al_errorcode) {
  ib_haderror = true;
  if (!blank(is_lasterrorstring)) is_lasterrorstring += crlf;
  is_lasterrorstring += as_errormsg + " (" + ds_.dataobject() + ")";
  il_lasterror = al_errorcode;
}

void nv_datastore::exception(const std::exception& ex) {
  std::string what = ex.what() ? ex.what() : "";
  std::string text;
  if (blank(what)) {
    text = std::string(dynamic_cast<const rt::RuntimeError*>(&ex) ? "runtimeerror" : "exception") +
           " exception occured.";
  } else {
    text = "Fatal Error!" + crlf + what;
  }
  if (has_session() && f_is_sapdb(session())) {
    auto& t = platform::db::sqlca(session());
    if (t.dbhandle() != 0 && t.sqlcode >= 0) t.disconnect();
  }
  adderrormessage(text, -1);
}

void nv_datastore::dberror_text(const dw::DbErrorInfo& error) {
  std::string text = f_db_error(session(), error.code, error.text);
  const auto open = text.find('[');
  const auto close = open == std::string::npos ? std::string::npos : text.find(']', open + 1);
  if (close != std::string::npos) {
    const std::string name = text.substr(open + 1, close - open - 1);
    const std::string suffix = "." + rt::ascii_upper(name);
    const int count = static_cast<int>(ds_.model().column_count());
    for (int c = 1; c <= count; ++c) {
      const std::string db = rt::ascii_upper(column_prop(c, "dbname"));
      if (db.size() < suffix.size() || db.compare(db.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      const std::string tag = column_prop(c, "tag");
      if (answered(tag) && tag.size() > 1) {
        const std::string label = tag.substr(0, tag.find('.'));
        text = text.substr(0, open) + "'" + label + "' (" + rt::ascii_lower(name) + ")" + text.substr(close + 1);
      }
      break;
    }
  }
  adderrormessage(text, static_cast<std::int32_t>(error.code));
}

// --- saving and XML ---------------------------------------------------------------------

std::int32_t nv_datastore::saveas(const std::string& f, dw::SaveAsType t, bool i) {
  auto& s = session();
  const auto& drive = session_drive(s);
  const auto host = drive.map_path(f);
  std::error_code ec;
  std::filesystem::remove(host, ec);
  auto& printers = *hooks().printers;
  std::string ps = "?";
  bool switched = false;
  std::string previous_default;
  if (t == dw::SaveAsType::PDF) {
    const std::string method = ds_.describe("DataWindow.Export.PDF.Method");
    if (answered(method) && rt::ascii_lower(method) != "distill!") {
      const std::string answer = ds_.modify("DataWindow.Export.PDF.Method=Distill!");
      if (!answer.empty()) {
        adderrormessage(answer + " (Method)", -1);
        return -1;
      }
    }
    ps = platform::win::profile_string(drive, "\\quorin\\quorin.ini", "QUORIN", "PS_PRINTER", "?");
    if (ps != "?") {
      const auto installed = printers.installed();
      if (std::find(installed.begin(), installed.end(), ps) == installed.end()) {
        adderrormessage("Erro: A impressora '" + ps + "' não existe. (1)" + printer_list_text(installed), -1);
        return -1;
      }
      if (ib_olderdw) {
        previous_default = printers.default_printer();
        if (!printers.set_default_printer(ps)) {
          adderrormessage("Erro alterando impressora padrão para '" + ps + "'", -1);
          return -1;
        }
        switched = true;
      } else {
        for (const auto& [statement, label] :
             {std::pair<std::string, std::string>{"DataWindow.Export.PDF.Distill.CustomPostScript=Yes", "CustomPostScript"},
              {"DataWindow.Printer='" + ps + "'", "Printer"}}) {
          const std::string answer = ds_.modify(statement);
          if (!answer.empty()) {
            adderrormessage(answer + " (" + label + ")", -1);
            return -1;
          }
        }
      }
    }
  }
  if (t == dw::SaveAsType::PDF) ds_.set_print_services(printers.print_services());
  const int result = ds_.save_as(host.string(), t, i);
  if (result < 0) {
    std::string text = "Erro salvando DataWindow no arquivo '" + f + "'. (" + std::to_string(result) + ")";
    if (t == dw::SaveAsType::PDF && ps == "?") {
      const auto installed = printers.installed();
      if (std::find(installed.begin(), installed.end(), engine_ps_printer) == installed.end())
        text += crlf + "A impressora '" + engine_ps_printer + "' não existe. (2)" + printer_list_text(installed);
    }
    adderrormessage(text, -1);
  }
  if (switched) printers.set_default_printer(previous_default);
  return result;
}

std::int32_t nv_datastore::savetempas(std::string& f, dw::SaveAsType t, bool i) {
  auto& s = session();
  std::error_code ec;
  std::filesystem::create_directories(session_drive(s).map_path("\\quorin\\temp"), ec);
  std::string ext = "tmp";
  switch (t) {
    case dw::SaveAsType::PDF: ext = "pdf"; break;
    case dw::SaveAsType::XML: ext = "xml"; break;
    case dw::SaveAsType::Excel:
    case dw::SaveAsType::Excel5:
    case dw::SaveAsType::Excel8: ext = "xls"; break;
    case dw::SaveAsType::Text: ext = "txt"; break;
    case dw::SaveAsType::HTMLTable: ext = "htm"; break;
    default: break;
  }
  f = f_get_temp_file_name(s, ext).value_or("");
  uof_check_modo_customizacao();
  guarded(-1, [&] {
    hooks().rules->savetempas(*this);
    return 0L;
  });
  return saveas("\\quorin\\temp\\" + f, t, i);
}

void nv_datastore::uof_check_modo_customizacao() {
  if (!has_session() || !f_is_modo_custom(session())) return;
  const std::string header = dwo_custom_header_modify(ds_.dataobject());
  if (!header.empty()) ds_.modify(header);  // an existing header compute keeps its place
}

std::string nv_datastore::to_xml() {
  const std::string xml = ds_.describe("DataWindow.Data.XML");
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>") +
         (xml.size() > 59 ? xml.substr(59) : std::string());
}

void nv_datastore::debugstart() {
  auto& s = session();
  s.state<nv_datastore_trace>().ib_trace = true;
  if (log_fd_ >= 0) return;
  const auto path = session_drive(s).map_path("\\quorin\\QuorinComDW.log");
  log_fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void nv_datastore::debugend() {
  session().state<nv_datastore_trace>().ib_trace = false;
  if (log_fd_ >= 0) ::close(log_fd_);
  log_fd_ = -1;
}

bool nv_datastore::ib_trace() { return session().state<nv_datastore_trace>().ib_trace; }

// --- globals ----------------------------------------------------------------------------

bool f_usar_blob(rt::Session& session, const std::string& p_scomando, std::int64_t p_ntam) {
  std::string value;
  if (f_is_oracle(session)) {
    value = f_busca_dupla_ini(session, "QUORIN", "BLOB", "QUORIN", "BLOB", "N");
  } else if (f_is_mssql(session)) {
    value = p_scomando == "S" ? "S" : "N";
  } else {
    value = "?";
    if (p_scomando == "U" && p_ntam > 32000) {
      value = "S";
    } else if (p_scomando == "U") {
      value = f_busca_dupla_ini(session, "QUORIN", "BLOB_UP", "QUORIN", "BLOB_UP", "?");
      if (value == "T") value = "S";
    }
    if (value == "?") value = f_busca_dupla_ini(session, "QUORIN", "BLOB", "QUORIN", "BLOB", "S");
  }
  return value == "S" || value == "T";
}

rt::Blob f_convert_blob(rt::Session& session, const std::string& as_texto) {
  rt::Blob out;
  if (f_is_sapdb(session) && rt::ascii_upper(platform::db::sqlca(session).dbms) != "JDBC") {
    const std::string ansi = platform::win::utf8_to_cp1252(as_texto);
    return rt::Blob(ansi.begin(), ansi.end());
  }
  // UTF-16 little-endian; a byte that starts no valid UTF-8 sequence becomes U+FFFD.
  auto put = [&](std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xff));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  const auto* p = reinterpret_cast<const unsigned char*>(as_texto.data());
  const std::size_t n = as_texto.size();
  for (std::size_t i = 0; i < n;) {
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    const unsigned char b = p[i];
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0 && cont(1)) {
      cp = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      len = 2;
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      cp = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      cp = ((b & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
    i += len;
  }
  return out;
}

bool f_create_dw_from_dwo(rt::Session& session, nv_datastore* p_dwo, std::int64_t p_id) {
  if (!p_dwo) return false;
  return dwo_build(session, p_id, [&](const std::string& syntax, std::string& error) { return p_dwo->create(syntax, error); });
}

std::string f_create_datastore(rt::Session& session, std::shared_ptr<u_ds_print>& p_dsn, const std::string& p_sselect) {
  auto& t = platform::db::sqlca(session);
  std::string error;
  const std::string syntax = dw::syntax_from_sql(t, p_sselect, "", error);
  if (!error.empty()) return error;
  if (!p_dsn) p_dsn = session.make<u_ds_print>();
  if (p_dsn->create(syntax, error) == 1 && error.empty()) {
    p_dsn->settransobject(t);
    p_dsn->retrieve();
  }
  return error;
}

}  // namespace quorin
