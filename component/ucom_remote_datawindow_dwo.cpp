// The Web DataWindow server's stored objects and column protection: the object selection by
// library or name with the stored-object lookup, the "use_dwo" message and the "ADM_DWO" link,
// the protection of columns by function right, and the web-call log rows of its object
// selections. Not the stored-object lookup itself (datawindow/dwo_store.h) nor the one-trip cycle.
#include <cctype>

#include "base/library_list.h"
#include "base/request_context.h"
#include "base/u_nv_debugmessage.h"
#include "base/web_call_log.h"
#include "component/ucom_remote_datawindow.h"
#include "datawindow/dwo_store.h"
#include "platform/db/session_transaction.h"
#include "platform/db/transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "users/f_acess_control_sem_msg.h"
#include "util/string_helpers.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

// A column name as the object's syntax writes one: the names of fnc_dw_campos are spliced into
// Modify statements, so anything else could carry a property change of its own and is skipped.
bool column_name(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
  return true;
}

// A text inside a single-quoted Modify value.
std::string modify_text(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '~' || ch == '\'' || ch == '"') out += '~';
    out += ch;
  }
  return out;
}

std::vector<std::string> tokens(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = list.find(';', start);
    out.push_back(rt::trim(list.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::int64_t count_of(rt::Session& s, const std::string& sql, const db::Params& params) {
  auto& t = db::sqlca(s);
  db::Row row;
  t.select_into(sql, params, row);
  // A failed count finds nothing.
  if (t.sqlcode != 0 || row.empty() || row[0].is_null()) return 0;
  return row[0].to_int64();
}

constexpr long grey = 192 + 256L * 192 + 65536L * 192;  // 12632256

}  // namespace

std::optional<std::string> ucom_remote_datawindow::protect_property(const std::string& kind, const std::string& column) {
  std::string expression;
  if (kind == "A") {
    expression = " IF ( IsRowNew (), 0, 1 )";
  } else if (kind == "G") {
    expression = "IF ( lower ( describe ( \"datawindow.querymode\" ) ) = \"yes\", 0, 1)";
  } else if (kind == "P") {
    expression = " IF ( IsNull ( " + column + " ), 0, 1 )";
  } else {
    return std::nullopt;
  }
  return "'0\t" + expression + "'";
}

std::int16_t ucom_remote_datawindow::setdwobjectdwo(const Text& as_sourcefilename, const Text& as_dwobjectname) {
  return setdwobject(as_sourcefilename, as_dwobjectname);
}

bool ucom_remote_datawindow::uof_set_dataobject(const std::string& as_dataobject) {
  return ids_datastore->uof_set_dataobject(as_dataobject);
}

bool ucom_remote_datawindow::uof_check_dwo() { return ids_datastore->uof_check_dwo(); }

std::int32_t ucom_remote_datawindow::load_dwobject(const std::string& source, const std::string& name) {
  auto& s = session();
  const auto dot = source.rfind('.');
  const std::string kind = dot == std::string::npos ? "" : rt::ascii_upper(source.substr(dot + 1, 3));
  const bool library = kind == "PBD" || kind == "PBL";
  if (!library && !(kind.empty() && source.empty())) return ids_datastore->setdwobject(source, name);
  // A library named by the page is one of the application's library folder (the add refuses a
  // name that leads out of it); the object is then found by name along the list.
  if (library && get_library_list(s).find(source) == std::string::npos) f_add_to_library_list(s, source);
  uof_set_dataobject(name);
  // An object that was not found leaves the store without columns.
  const std::string units = ids_datastore->describe("datawindow.units");
  const bool loaded = !units.empty() && units != "!" && units != "?" && ids_datastore->engine().model().column_count() > 0;
  return loaded ? 1 : -1;
}

std::int16_t ucom_remote_datawindow::object_access_check() {
  const std::string fnc = ids_datastore->describe("fnc.text");
  // No such text object ("!") or a one-character text names no function.
  if (fnc.size() <= 1) return 1;
  std::vector<std::string> codes;
  f_split(fnc, ",", codes);
  auto& s = session();
  const std::string login = f_get_login(s);
  for (const auto& code : codes) {
    if (f_acess_control_sem_msg(s, login, code)) continue;
    // The page must not go on with an object its login may not use.
    ids_datastore->set_dataobject("");
    return -2;
  }
  return 1;
}

void ucom_remote_datawindow::uof_dwo() {
  auto& s = session();
  try {
    ids_datastore->uof_add_msg_dado_in(std::string("S"), std::string("use_dwo"));
  } catch (const std::exception& e) {
    // A service class without the message member misses the message; the page goes on.
    f_debug(s, std::string("uof_dwo: use_dwo não entregue: ") + e.what());
  }
  if (count_of(s, "SELECT COUNT(*) FROM fnc WHERE fnc_cod = 'ADM_DWO'", {}) == 0) return;
  if (!f_acess_control_sem_msg(s, f_get_login(s), "ADM_DWO")) return;
  const std::string link = dwo_admin_link_modify(ids_datastore->dataobject());
  if (!link.empty()) ids_datastore->modify(link);  // an existing dwo_indic keeps its place
}

void ucom_remote_datawindow::uof_controle_acesso_custom(const std::shared_ptr<nv_datastore>& ds) {
  column_protection(ds, false);
}

void ucom_remote_datawindow::column_protection(const std::shared_ptr<nv_datastore>& ds, bool protect_only) {
  if (!ds) return;
  if (ds->describe("Datawindow.Table.UpdateTable").size() <= 1) return;  // read-only objects
  auto& s = session();
  const std::string object = ds->dataobject();
  if (count_of(s,
               "SELECT COUNT(*) FROM fnc WHERE fnc_dataobject = ? AND (EXISTS (SELECT 1 FROM acs WHERE acs_fnc_cod = "
               "fnc.fnc_cod) OR EXISTS (SELECT 1 FROM uaf WHERE uaf_fnc_cod = fnc.fnc_cod))",
               {rt::Value::string(object)}) == 0)
    return;
  auto functions = s.create_as<nv_datastore>("nv_datastore");
  if (functions->set_dataobject("d_fnc_dataobject") != 1) return;
  functions->settransobject(db::sqlca(s));
  if (functions->retrieve({platform::dw::RetrieveArg(object)}) < 0) return;
  functions->setfilter("fnc_ind_web = 'S'");
  functions->filter();
  const std::string login = f_get_login(s);
  for (std::int32_t row = 1; row <= functions->rowcount(); ++row) {
    const rt::Value campos = functions->getitem(row, "fnc_dw_campos");
    if (campos.is_null() || rt::trim(campos.to_string()).empty()) continue;
    const rt::Value code = functions->getitem(row, "fnc_cod");
    if (f_acess_control_sem_msg(s, login, code.is_null() ? "" : code.to_string())) continue;
    const rt::Value tipo = functions->getitem(row, "fnc_dw_tipo");
    const std::string kind = tipo.is_null() ? "" : tipo.to_string();
    for (const std::string& column : tokens(campos.to_string())) {
      if (!column_name(column)) continue;
      const auto protect = protect_property(kind, column);
      if (!protect) break;  // another kind protects nothing
      // Modify answers are not looked at: an unknown column or a missing "_l" companion is no error.
      ds->modify(column + ".Protect=" + *protect);
      ds->modify(column + "_l.Protect=" + *protect);
      if (protect_only) continue;
      if (kind == "G") {
        ds->modify(column + ".BackGround.Color=" + std::to_string(grey));
        ds->modify(column + "_l.BackGround.Color=" + std::to_string(grey));
      }
      ds->modify(column + ".Tag='" + modify_text(ds->describe(column + ".Tag") + " (F:" + kind + ")") + "'");
    }
  }
}

void ucom_remote_datawindow::web_call_log_open(const std::string& object) {
  f_kvt_ini(session(), il_instance_id, idthr_activate, is_url, "htmldw", "", object);
}

void ucom_remote_datawindow::web_call_log_close() {
  f_kvt_fim(session(), il_instance_id, idthr_activate, is_serviceclassnames);
}

}  // namespace quorin
