// The audit trail of nv_datastore updates. See ds_audit.h.
//
// Every write of the trail (a program's first `pad` row, the `aud` rows) goes through the
// DataStore's own transaction, inside the update's unit of work: a record exists exactly when
// the change it describes was made. The counter of the numbers is side work (it never commits
// the update), so a number handed out to an update that later failed is skipped, never reused.
#include "datawindow/ds_audit.h"

#include <algorithm>
#include <string_view>

#include "base/app_globals.h"
#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/db_product.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "messages/ucom_msg.h"
#include "platform/db/session_transaction.h"
#include "platform/db/transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/profile.h"
#include "util/audit/f_registrar_aud.h"
#include "util/audit/u_nv_evento.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;
namespace db = platform::db;

namespace {

constexpr const char* kSwitches =
    "SELECT pad_audit_incl, pad_audit_excl, pad_audit_alt, pad_nome FROM pad WHERE pad_num = ?";
constexpr const char* kNewProgram =
    "INSERT INTO pad (pad_num, pad_nome, pad_audit_incl, pad_audit_excl, pad_audit_alt, pad_usr_login, pad_dthr) "
    "VALUES (?, '?', 'S', 'S', 'S', ?, ?)";
constexpr const char* kReason = "SELECT mot_descr FROM mot WHERE mot_tipo = 'MAS' AND mot_cod = ?";
constexpr const char* kRecord =
    "INSERT INTO aud (aud_serie, aud_num, aud_pad_num, aud_usr_login, aud_dthr, aud_tipo, aud_sqlsyntax, "
    "aud_dwsyntax, aud_dados, aud_modulo, aud_versao, aud_chave) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'TELV', ?, ?)";

bool answered(const std::string& s) { return !s.empty() && s != "!" && s != "?"; }

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

std::string hms(const rt::Time& t) { return t.to_string().substr(0, 8); }

// The five XML entities and character references back to their characters.
std::string xml_text(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const auto end = s.find(';', i);
    if (end == std::string_view::npos || end - i > 10) {
      out += s[i];
      continue;
    }
    const std::string_view name = s.substr(i + 1, end - i - 1);
    std::string put;
    if (name == "amp") put = "&";
    else if (name == "lt") put = "<";
    else if (name == "gt") put = ">";
    else if (name == "quot") put = "\"";
    else if (name == "apos") put = "'";
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      char* stop = nullptr;
      const unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
      if (!digits.empty() && stop && *stop == '\0' && cp > 0 && cp <= 0x10FFFF) put = rt::char_of(static_cast<std::uint32_t>(cp));
    }
    if (put.empty()) {
      out += s[i];
      continue;
    }
    out += put;
    i = end;
  }
  return out;
}

}  // namespace

std::string audit_value_text(const rt::Value& v, const std::string& coltype) {
  if (v.is_null()) return "null";
  const std::string t4 = rt::ascii_upper(coltype.substr(0, 4));
  const bool as_date = t4 == "DATE" || t4 == "TIME" ||
                       (coltype.empty() && (v.kind() == rt::Kind::Date || v.kind() == rt::Kind::Time ||
                                            v.kind() == rt::Kind::DateTime));
  if (as_date) {
    switch (v.kind()) {
      case rt::Kind::DateTime: return "'" + v.as_datetime().date.to_string() + " " + hms(v.as_datetime().time) + "'";
      case rt::Kind::Date: return "'" + v.as_date().to_string() + " 00:00:00'";
      case rt::Kind::Time: return "'1900-01-01 " + hms(v.as_time()) + "'";
      default: return "'" + v.to_string() + "'";
    }
  }
  const bool as_text = t4 == "CHAR" || t4 == "VARC" || t4 == "TEXT" || (coltype.empty() && v.kind() == rt::Kind::String);
  if (as_text) return "'" + v.to_string() + "'";
  return v.to_string();
}

std::string audit_statement_text(const std::string& statement, const std::vector<rt::Value>& values) {
  if (values.empty()) return statement;
  std::vector<std::string> shown;
  shown.reserve(values.size());
  for (const auto& v : values) shown.push_back(audit_value_text(v, ""));
  return statement + "\r\n-- valores: " + join(shown);
}

audit_reason find_audit_reason(const std::vector<std::string>& messages) {
  static constexpr std::string_view start = "@#motivo", code = "@#motivocod", note = "@#motivoobs";
  audit_reason out;
  for (const auto& text : messages) {
    for (auto at = text.find(start); at != std::string::npos; at = text.find(start, at + start.size())) {
      const auto end = text.find('<', at);
      const std::string token = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (token.compare(0, code.size(), code) == 0) {
        out.code = rt::trim(xml_text(std::string_view(token).substr(code.size())));
      } else if (token.compare(0, note.size(), note) == 0) {
        out.note = xml_text(std::string_view(token).substr(note.size()));
      }
    }
  }
  return out;
}

// ---- the hook ------------------------------------------------------------------------------

void ds_audit_trail::capture(nv_datastore& ds, const dw::SqlPreview& preview) {
  if (preview.request != dw::SqlRequest::Update || ds.audit_.auditoria.npadnum <= 0) return;
  static const std::vector<rt::Value> none;
  ds._get_audit(preview.type, preview.statement, preview.params ? *preview.params : none, preview.row, preview.buffer);
}

void ds_audit_trail::updatestart(nv_datastore& ds) {
  const std::string text = rt::trim(ds.describe("pad.text"));
  std::int32_t n = 0;
  if (answered(text) && rt::isnumber(text)) {
    try {
      n = static_cast<std::int32_t>(std::stol(text));
    } catch (const std::exception&) {
      n = 0;
    }
  }
  ds.set_auditoria(n);
}

void ds_audit_trail::updatestart_end(nv_datastore& ds) {
  ds.audit_.audit_ocorrencias.clear();
  ds.audit_.nocorrencias = 0;
}

bool ds_audit_trail::updateend(nv_datastore& ds) { return ds.audit_.nocorrencias <= 0 || ds._save_audit(); }

void ds_audit_trail::dberror(nv_datastore& ds, dw::Buffer buffer, long row) { ds._audit_clean(row, buffer); }

std::string ds_audit_trail::description(nv_datastore& ds, long row, const std::string& kind, dw::Buffer buffer) {
  return ds._auditar_dados(row, kind, buffer);
}

std::shared_ptr<datastore_audit> make_audit_trail() { return std::make_shared<ds_audit_trail>(); }

// ---- the DataStore's members ----------------------------------------------------------------

void nv_datastore::set_auditoria(std::int32_t npadnum) {
  stc_audit& a = audit_.auditoria;
  a.npadnum = npadnum;
  a.snome.reset();
  a.incluir = a.excluir = a.alterar = false;
  a.bauditar = false;
  if (npadnum <= 0) return;
  auto& s = session();
  db::Transaction* t = ds_.transaction();
  if (t == nullptr) t = &db::sqlca(s);
  const auto fail = [&](const std::string& why) {
    throw f_create_runtime_error(s, std::string(audit_error_text) + " (PAD)\n" + why);
  };
  db::Row row;
  t->select_into(kSwitches, {rt::Value::long_(npadnum)}, row);
  if (t->sqlcode == 0 && row.size() == 4) {
    const auto on = [](const rt::Value& v) { return !v.is_null() && v.to_string() == "S"; };
    a.incluir = on(row[0]);
    a.excluir = on(row[1]);
    a.alterar = on(row[2]);
    if (!row[3].is_null()) a.snome = row[3].to_string();
    return;
  }
  if (t->sqlcode != 100) fail(t->sqlerrtext);
  // A program met for the first time is audited in full until someone sets its switches. The row
  // belongs to the update's unit of work: an update that fails leaves no row behind.
  t->execute(kNewProgram, {rt::Value::long_(npadnum), rt::Value::string(f_get_login(s)),
                           rt::Value::datetime(f_server_datetime(s))});
  if (t->sqlcode != 0) fail(t->sqlerrtext);
  a.snome = "?";
  a.incluir = a.excluir = a.alterar = true;
}

void nv_datastore::_get_audit(dw::SqlType sqltype, const std::string& sqlsyntax, const std::vector<rt::Value>& values,
                              long row, dw::Buffer buffer) {
  stc_audit& a = audit_.auditoria;
  a.bauditar = false;
  auto& s = session();
  // On Oracle and SAP DB the statements of insertions and deletions are kept as the row's
  // description, readable without their values.
  const bool describe_instead = f_is_oracle(s) || f_is_sapdb(s);
  a.sdados.clear();
  a.sdwsyntax.clear();
  if (sqltype == dw::SqlType::Insert && a.incluir) {
    a.ssqlsyntax = describe_instead ? _auditar_dados(row, "I", buffer) : audit_statement_text(sqlsyntax, values);
    a.stipoauditado = "I";
    a.bauditar = true;
  } else if (sqltype == dw::SqlType::Delete && a.excluir) {
    a.ssqlsyntax = describe_instead ? _auditar_dados(row, "D", buffer) : audit_statement_text(sqlsyntax, values);
    a.stipoauditado = "D";
    a.bauditar = true;
  } else if (sqltype == dw::SqlType::Update && a.alterar) {
    a.sdados = _auditar_dados(row, "A", buffer);
    a.ssqlsyntax = audit_statement_text(sqlsyntax, values);
    a.stipoauditado = "A";
    a.bauditar = true;
  }
  if (!a.bauditar) return;
  stc_audit record = a;
  audit_key(record, row, buffer);
  record.buffer = buffer;
  record.nrow = static_cast<std::int32_t>(row);
  record.dthoje = f_server_datetime(s);
  record.gerar_evt = false;
  record.naudserie = record.naudnum = 0;
  audit_.audit_ocorrencias.push_back(std::move(record));
  audit_.nocorrencias = static_cast<std::int32_t>(audit_.audit_ocorrencias.size());
  stc_audit& added = audit_.audit_ocorrencias.back();
  if (services_->audit(*this, row, buffer, sqltype, added)) added.gerar_evt = true;
}

// The key and the patient come from the record's own row (the column the caller named in
// `chave`, else `chave_audit`; `chave_pac`), so that each row of an update carries its own; the
// values the caller put in `auditoria` stand only where the object has no such column.
void nv_datastore::audit_key(stc_audit& record, long row, dw::Buffer buffer) {
  const stc_audit& a = audit_.auditoria;
  const int count = static_cast<int>(ds_.model().column_count());
  const auto column = [&](const std::string& name) {
    if (name.empty()) return 0;
    const std::string lowered = rt::ascii_lower(name);
    for (int c = 1; c <= count; ++c)
      if (rt::ascii_lower(column_prop(c, "name")) == lowered) return c;
    return 0;
  };
  record.chave_valor = a.chave_valor;
  record.pac_del_origem = a.pac_del_origem;
  if (row <= 0) return;
  int key = column(a.chave);
  if (key == 0) key = column("chave_audit");
  if (key > 0) {
    const rt::Value v = ds_.get_item(row, key, buffer);
    record.chave_valor = v.is_null() ? std::nullopt : std::optional<std::string>(v.to_string());
  }
  if (const int pac = column("chave_pac"); pac > 0) {
    const rt::Value v = ds_.get_item(row, pac, buffer);
    try {
      record.pac_del_origem = v.is_null() ? 0 : static_cast<std::int32_t>(v.to_int64());
    } catch (const std::exception&) {
      record.pac_del_origem = 0;
    }
  }
}

std::string nv_datastore::_auditar_dados(long p_nrow, const std::string& p_stipo, dw::Buffer p_buffer) {
  std::vector<std::string> data, keys;
  const int count = static_cast<int>(ds_.model().column_count());
  for (int c = 1; c <= count; ++c) {
    const std::string key = column_prop(c, "key");
    const bool is_key = !key.empty() && (key[0] == 'y' || key[0] == 'Y');
    const std::string type = column_prop(c, "coltype");
    const std::string tag = column_prop(c, "tag");
    std::string name = column_prop(c, "dbname");
    if (!answered(name)) name = column_prop(c, "name");
    if (answered(tag)) {
      // The label is the Tag up to its first "." (the whole Tag when it has none).
      const std::string label = tag.substr(0, tag.find('.'));
      if (rt::len(label) > 2) name += " (" + label + ")";
    }
    const std::string current = audit_value_text(ds_.get_item(p_nrow, c, p_buffer), type);
    if (is_key && p_stipo == "D") keys.push_back(name + " = " + current);
    if (is_key && p_stipo == "A") keys.push_back(name + " = " + audit_value_text(ds_.get_item(p_nrow, c, p_buffer, true), type));
    if (p_stipo == "I") data.push_back(name + " = " + current);
    // The changed columns of the row in its own buffer (a filtered row's changes are its own).
    if (p_stipo == "A" && ds_.get_item_status(p_nrow, c, p_buffer) == dw::ItemStatus::DataModified)
      data.push_back(name + " = " + current);
  }
  if (p_stipo == "A") return "Alterações: " + join(data) + ", onde " + join(keys) + ".";
  if (p_stipo == "I") return "Inclusão: " + join(data) + ".";
  return "Exclusão onde " + join(keys) + ".";
}

void nv_datastore::_audit_clean(long row, dw::Buffer buffer) {
  for (auto& r : audit_.audit_ocorrencias)
    if (r.nrow == row && r.buffer == buffer && r.bauditar) {
      r.bauditar = false;
      return;
    }
}

bool nv_datastore::_save_audit() {
  auto& s = session();
  db::Transaction* t = ds_.transaction();
  if (t == nullptr) t = &db::sqlca(s);
  // A record that cannot be written undoes the whole update: its statements, and the records
  // written before it.
  const auto fail = [&](long code, const std::string& why) {
    platform::win::set_profile_string(session_drive(s), "\\QUORIN\\QUORIN.INI", "AUDIT", "MSG", why);
    if (t->is_connected()) t->rollback();
    for (auto& r : audit_.audit_ocorrencias) r.naudserie = r.naudnum = 0;
    adderrormessage(std::string(audit_error_text) + " (AUD)\r\n" + why, static_cast<std::int32_t>(code));
    return false;
  };

  // Anything that goes wrong on the way (a service class, the counter, the event log) fails the
  // update the same way.
  try {
    // The incoming lists of the service classes that keep one (a class without it gives no reason).
    std::vector<std::string> messages;
    for (const auto& o : service_objects()) {
      if (!o || !o->has_function("uof_get_msg_obj_in")) continue;
      const rt::Value v = o->invoke("uof_get_msg_obj_in", {});
      if (v.is_null() || v.kind() != rt::Kind::Object) continue;
      if (auto list = std::dynamic_pointer_cast<ucom_msg>(v.as_object())) messages.push_back(list->uof_tostringex(false));
    }
    const audit_reason reason = find_audit_reason(messages);
    std::string justification;
    if (reason.code) {
      db::Row row;
      t->select_into(kReason, {rt::Value::string(*reason.code)}, row);
      std::string description;
      if (t->sqlcode == 0 && !row.empty())
        description = row[0].is_null() ? std::string() : row[0].to_string();
      else if (t->sqlcode == 100)
        description = *reason.code;  // a code without a row in mot is kept as given
      else
        return fail(t->sqldbcode, t->sqlerrtext);
      justification = "  Justificativa:  " + description;
      if (!reason.note.empty()) justification += " (" + reason.note + ")";
    }

    const std::string login = f_get_login(s), version = f_get_versao(s);
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < audit_.audit_ocorrencias.size(); ++i) {
      stc_audit& r = audit_.audit_ocorrencias[i];
      if (!r.bauditar) continue;
      const std::int32_t serie = r.dthoje.date.year - 1900;
      const std::int32_t num = f_contador(s, "AUD", serie);
      const auto text = [](const std::optional<std::string>& v) {
        return v ? rt::Value::string(*v) : rt::Value::null(rt::Kind::String);
      };
      t->execute(kRecord, {rt::Value::long_(serie), rt::Value::long_(num), rt::Value::long_(audit_.auditoria.npadnum),
                           rt::Value::string(login), rt::Value::datetime(r.dthoje), rt::Value::string(r.stipoauditado),
                           rt::Value::string(r.ssqlsyntax), rt::Value::string(r.sdwsyntax),
                           rt::Value::string(r.sdados + justification), rt::Value::string(version), text(r.chave_valor)});
      if (t->sqlcode != 0) return fail(t->sqldbcode, t->sqlerrtext);
      r.naudserie = serie;
      r.naudnum = num;
      written.push_back(i);
    }
    for (std::size_t i : written) {
      const stc_audit& r = audit_.audit_ocorrencias[i];
      if (!r.gerar_evt) continue;
      u_nv_evento evt(s);
      evt.aud_serie = r.naudserie;
      evt.aud_num = r.naudnum;
      evt.pac_reg = r.pac_del_origem;
      evt.novo(r.evt_processo, r.evt_registro);
    }
    for (std::size_t i : written) set_auditoria(audit_.audit_ocorrencias[i].naudserie, audit_.audit_ocorrencias[i].naudnum);
  } catch (const std::exception& ex) {
    return fail(-1, ex.what());
  }
  audit_.auditoria.bauditar = false;
  return true;
}

}  // namespace quorin
