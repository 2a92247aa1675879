// The web data rules applied in nv_datastore's row events, at generation time and as script
// blocks. Rules are read from `dce` each time (one counting query first); the rule list of a
// login comes from the object d_dce01tab_dw_web.
#include "datawindow/rules/data_rules.h"

#include <cctype>
#include <memory>
#include <vector>

#include "base/request_context.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/rules/f_dce_from_dw.h"
#include "datawindow/u_ds_print.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "users/f_acess_control_sem_msg.h"
#include "util/string_helpers.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;

namespace {


std::string rule_name(nv_datastore& ds) { return "web_" + ds.dataobject(); }

// The rows of `dce` for the rule name under `condition` (a fixed text of ours).
long count_rules(rt::Session& session, const std::string& name, std::string_view condition) {
  db::Transaction& sqlca = db::sqlca(session);
  db::Row row;
  sqlca.select_into("SELECT COUNT(*) FROM dce WHERE dce_nome = ? AND " + std::string(condition),
                    {rt::Value::string(name)}, row);
  if (sqlca.sqlcode != 0 || row.empty() || row[0].is_null()) return 0;
  return static_cast<long>(row[0].to_int64());
}

struct Rule {
  std::int32_t id = 0;
  std::string parameter;
  std::string function;
};

// The rules of one step, in the rule list's row order: the counting query, then the list of the
// login narrowed by Find; exempt rules left out where the kind honours exemption.
std::vector<Rule> find_rules(nv_datastore& ds, std::string_view count_condition,
                             const std::string& find_expression, bool honour_exemption) {
  std::vector<Rule> rules;
  rt::Session& session = ds.session();
  const std::string name = rule_name(ds);
  if (count_rules(session, name, count_condition) == 0) return rules;
  auto list = session.create_as<nv_datastore>("nv_datastore");
  if (list->set_dataobject("d_dce01tab_dw_web") != 1) return rules;
  list->settransobject(db::sqlca(session));
  const std::string login = f_get_login(session);
  if (list->retrieve({dw::RetrieveArg(name), dw::RetrieveArg(login)}) <= 0) return rules;
  const std::int32_t last = list->rowcount();
  std::int32_t row = 0;
  while (row < last) {
    row = list->find(find_expression, row + 1, last);
    if (row <= 0) break;
    const rt::Value id = list->getitem(row, 1);
    if (id.is_null()) continue;
    const rt::Value fnc = list->getitem(row, "dce_fnc_cod");
    const std::string code = fnc.is_null() ? std::string() : rt::trim(fnc.to_string());
    if (honour_exemption && !code.empty() && f_acess_control_sem_msg(session, login, code)) continue;
    Rule r;
    r.id = static_cast<std::int32_t>(id.to_int64());
    const rt::Value parameter = list->getitem(row, 2);
    r.parameter = parameter.is_null() ? std::string() : parameter.to_string();
    const rt::Value function = list->getitem(row, "dce_funcao");
    r.function = function.is_null() ? std::string() : function.to_string();
    rules.push_back(std::move(r));
  }
  return rules;
}

// One rule for one row: its trimmed value; a rule passes with "" or "''".
std::string evaluate(nv_datastore& ds, std::int32_t id, std::int32_t row) {
  return rt::trim(
      f_dce_from_dw(ds.session(), " DCE-" + std::to_string(id) + " ", &ds, row));
}
bool passes(const std::string& value) { return value.empty() || value == "''"; }

// A check rule (DWI, DWG) on one row: the message recorded when the value does not pass; false
// when the outcome class refuses.
bool check(nv_datastore& ds, const Rule& rule, std::int32_t row) {
  const std::string value = evaluate(ds, rule.id, row);
  if (passes(value)) return true;
  ds.adderrormessage("DCE-" + std::to_string(rule.id) + "\r\n" + value, -1);
  return dce_outcome_lets_go_on(rule.parameter);
}

bool names_column(nv_datastore& ds, const std::string& parameter) {
  const std::string lowered = rt::ascii_lower(parameter);
  return !lowered.empty() && rt::ascii_lower(ds.describe(parameter + ".Name")) == lowered;
}

// A DWV default: the value in the column's kind; columns of other kinds are left alone.
void set_default(nv_datastore& ds, const std::string& column, std::int32_t row,
                 const std::string& value) {
  const std::string type = rt::ascii_upper(ds.describe(column + ".ColType")).substr(0, 4);
  const bool is_null = value == "null";
  rt::Value v;
  if (type == "CHAR") {
    v = is_null ? rt::Value::null(rt::Kind::String) : rt::Value::string(value);
  } else if (type == "NUMB" || type == "LONG" || type == "REAL" || type == "FLOA" ||
             type == "DECI") {
    if (is_null) {
      v = rt::Value::null(rt::Kind::Double);
    } else {
      if (!rt::isnumber(value)) return;
      v = rt::Value::string(rt::trim(value)).convert_to(rt::Kind::Double);
    }
  } else if (type == "DATE") {
    if (is_null) {
      v = rt::Value::null(rt::Kind::DateTime);
    } else {
      std::optional<rt::Date> date = rt::Date::parse(value.substr(0, 10));
      if (!date) return;
      rt::Time time{0, 0, 0, 0};
      if (value.size() > 11) {
        std::optional<rt::Time> t = rt::Time::parse(rt::trim(value.substr(11)));
        if (!t) return;
        time = *t;
      }
      v = rt::Value::datetime(rt::DateTime{*date, time});
    }
  } else {
    return;
  }
  ds.setitem(row, column, v);
}

// The script text of a browser-side list: the opening, the entries and the closing.
std::string script_list(nv_datastore& ds, std::string_view member, const std::string& entries) {
  std::string text = "<script> try { " + ds.describe("DataWindow.HTMLGen.ObjectName") + "." +
                     std::string(member) + " = [ " + entries;
  text.pop_back();
  return text + " ] } catch(catch_red){}</script>";
}

// A text inside a single-quoted JavaScript string: quote, backslash, line ends and "</" escaped,
// so a rule's text cannot end the string or the script block.
std::string js_text(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' || c == '\'' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '/') {
      out += "<\\";
    } else {
      out += c;
    }
  }
  return out;
}

std::string rule_query(rt::Session& session, std::int32_t id) {
  db::Transaction& sqlca = db::sqlca(session);
  db::Row row;
  sqlca.select_into("SELECT dce_query FROM dce WHERE dce_id = ?", {rt::Value::long_(id)}, row);
  if (sqlca.sqlcode != 0 || row.empty() || row[0].is_null()) return {};
  return row[0].to_string();
}

// The SELECT of a drop-down rule: one pair of enclosing double quotes removed.
std::string unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// Fills the drop-down of every column named `parameter` from `select`.
void fill_dropdown(nv_datastore& ds, const std::string& parameter, const std::string& select) {
  const std::int32_t columns = static_cast<std::int32_t>(
      rt::Value::string(ds.describe("DataWindow.Column.Count")).to_decimal().to_double());
  for (std::int32_t c = 1; c <= columns; ++c) {
    const std::string column = ds.describe("#" + std::to_string(c) + ".Name");
    if (rt::ascii_lower(column) != rt::ascii_lower(parameter)) continue;
    const std::string type = rt::ascii_upper(ds.describe(column + ".ColType")).substr(0, 4);
    std::string object;
    if (type == "CHAR" || type == "VARC") {
      object = "d_dddw_gen_str";
    } else if (type == "NUMB" || type == "DECI" || type == "LONG" || type == "DOUB" ||
               type == "FLOA" || type == "REAL" || type == "NUME" || type.rfind("INT", 0) == 0) {
      object = "d_dddw_gen_num";
    } else {
      continue;
    }
    for (const std::string& m :
         {".DDDW.Name='" + object + "'", std::string(".DDDW.DataColumn='dado'"),
          std::string(".DDDW.DisplayColumn='exibir'"), std::string(".DDDW.AllowEdit=Yes"),
          std::string(".DDDW.AutoHScroll=Yes"), std::string(".DDDW.Limit=0"),
          std::string(".DDDW.NilIsNull=Yes"), std::string(".DDDW.VScrollBar=Yes")})
      ds.modify(column + m);
    dw::DataStore* child = nullptr;
    if (ds.getchild(column, child) != 1 || !child) continue;
    std::shared_ptr<u_ds_print> list;
    try {
      if (!f_create_datastore(ds.session(), list, select).empty() || !list) continue;
    } catch (const rt::RuntimeError&) {
      continue;
    }
    // The list's rows go in front of the child's first row, through the data text of the
    // report DataStore (the report DataStore is read-only to its users).
    if (list->rowcount() > 0) child->import_string(list->describe("datawindow.data"), 1, 0, 1);
  }
}

void apply_generation_rules(nv_datastore& ds, bool server_member) {
  if (ds.dataobject().empty()) return;
  rt::Session& session = ds.session();
  const std::vector<Rule> rules =
      server_member
          ? find_rules(ds, "dce_funcao = 'DWD'", " dce_funcao = 'DWD' ", false)
          : find_rules(ds, "dce_funcao IN ('DWD', 'DWM')", " dce_funcao in ( 'DWD', 'DWM' ) ", true);
  for (const Rule& rule : rules) {
    const std::string query = rule_query(session, rule.id);
    if (rt::ascii_upper(rule.function) == "DWM") {
      ds.modify(query);
      const std::string band =
          rt::Value::string(ds.describe("Datawindow.Header.Height")).to_double() > 10 ? "Header"
                                                                                     : "Detail";
      ds.modify("create compute(band=" + band +
                " name=dwo_ind_custom name=dwo_indic expression=\"'+'\" x=\"0\" y=\"0\" "
                "height=\"70\" width=\"70\" height.autosize=no color=\"0\" alignment=\"0\" "
                "font.face=\"Arial\" font.height=\"-10\" font.weight=\"400\" font.family=\"0\" "
                "font.pitch=\"0\" font.charset=\"0\" font.italic=\"0\" font.strikethrough=\"0\" "
                "font.underline=\"0\" background.mode=\"1\" background.color=\"16777215\" )");
      continue;
    }
    std::string select = unquoted(query);
    if (!server_member) {
      // Drop-down form: only login and the settings tokens resolve without a DataStore.
      int steps = 0;
      std::string substituted;
      if (!dce_detail::substitute_tokens(session, select, nullptr, 1, substituted, steps)) continue;
      select = substituted;
    }
    fill_dropdown(ds, rule.parameter, select);
  }
}

}  // namespace

bool dce_outcome_lets_go_on(const std::string& outcome) {
  const std::string o = rt::ascii_upper(rt::trim(outcome));
  return o == "A" || o == "P" || o == "PN" || o == "PS";
}

long web_data_rules::novo_end(nv_datastore& ds, long row) {
  if (ds.dataobject().empty() || rt::ascii_lower(ds.dataobject()) == "d_msg01ext") return 1;
  const std::vector<Rule> rules = find_rules(ds, "dce_funcao LIKE 'DW%'", " dce_funcao = 'DWI' ", false);
  const auto r = static_cast<std::int32_t>(row);
  for (const Rule& rule : rules) {
    if (!check(ds, rule, r)) {
      ds.rowsdiscard(r, r, dw::Buffer::Primary);
      return -1;
    }
  }
  for (const Rule& rule : find_rules(ds, "dce_funcao LIKE 'DW%'", " dce_funcao = 'DWV' ", true)) {
    const std::string value = evaluate(ds, rule.id, r);
    if (passes(value)) continue;
    if (!names_column(ds, rule.parameter) || rt::ascii_lower(ds.describe(rule.parameter + ".Type")) != "column")
      continue;
    set_default(ds, rule.parameter, r, value);
  }
  return 1;
}

bool web_data_rules::save_check(nv_datastore& ds) {
  if (ds.dataobject().empty()) return true;
  const std::vector<Rule> rules = find_rules(ds, "dce_funcao LIKE 'DWG'", " dce_funcao = 'DWG' ", false);
  if (rules.empty()) return true;
  // The modified rows first: discarding a row renumbers the ones after it.
  std::vector<std::int32_t> modified;
  for (std::int32_t row = ds.getnextmodified(0, dw::Buffer::Primary); row > 0;
       row = ds.getnextmodified(row, dw::Buffer::Primary))
    modified.push_back(row);
  bool refused = false;
  std::int32_t discarded = 0;
  for (std::int32_t original : modified) {
    const std::int32_t row = original - discarded;
    for (const Rule& rule : rules) {
      if (!check(ds, rule, row)) {
        ds.rowsdiscard(row, row, dw::Buffer::Primary);
        ++discarded;
        refused = true;
        break;
      }
    }
  }
  return !refused;
}

long web_data_rules::excluir_start(nv_datastore& ds, long row) {
  if (ds.dataobject().empty()) return 1;
  for (const Rule& rule : find_rules(ds, "dce_funcao LIKE 'DWE'", " dce_funcao = 'DWE' ", false)) {
    const std::string value = evaluate(ds, rule.id, static_cast<std::int32_t>(row));
    if (passes(value)) continue;
    ds.adderrormessage(value, -1);
    if (!dce_outcome_lets_go_on(rule.parameter)) return -1;
  }
  return 1;
}

void web_data_rules::savetempas(nv_datastore& ds) { uof_tratar_dddw_modify_from_dce(ds); }
void web_data_rules::generate_start(nv_datastore& ds) { uof_tratar_dddw_modify_from_dce(ds); }
std::string web_data_rules::generate_scripts(nv_datastore& ds) {
  return uof_redigitacao_from_dce(ds) + uof_motivo_from_dce(ds);
}

void install_data_rules(rt::Session& session) {
  hooks_of(session).rules = std::make_shared<web_data_rules>();
}

void uof_tratar_dddw_modify_from_dce(nv_datastore& ds) { apply_generation_rules(ds, false); }
void uof_tratar_dddw_from_dce(nv_datastore& ds) { apply_generation_rules(ds, true); }

std::string uof_redigitacao_from_dce(nv_datastore& ds) {
  if (ds.dataobject().empty()) return {};
  const std::string name = rule_name(ds);
  if (count_rules(ds.session(), name, "dce_funcao LIKE 'DWF'") == 0) return {};
  std::string entries;
  for (const Rule& rule : find_rules(ds, "dce_funcao LIKE 'DWF'",
                                     " dce_nome = '" + f_replace(name, "'", 1, "~'", true) +
                                         "' AND dce_funcao = 'DWF' ",
                                     true)) {
    const std::string parameter = rule.parameter;
    if (!names_column(ds, parameter)) continue;
    std::string tag = ds.describe(parameter + ".Tag");
    std::string description = f_get_token(tag, ".");
    if (rt::trim(description).empty() || description == "?") description = parameter;
    const std::string message = rule_query(ds.session(), rule.id);
    entries += " { coluna : '" + js_text(parameter) + "' , desc : '" + js_text(description) +
               "' ,  msg : '" + js_text(message) + "' }  ,";
  }
  return script_list(ds, "redigitacao", entries);
}

std::string uof_motivo_from_dce(nv_datastore& ds) {
  if (ds.dataobject().empty()) return {};
  rt::Session& session = ds.session();
  const std::string name = rule_name(ds);
  auto valid = session.create_as<nv_datastore>("nv_datastore");
  if (valid->set_dataobject("d_dce01tab_msg_valid") != 1) return {};
  valid->settransobject(db::sqlca(session));
  valid->retrieve({dw::RetrieveArg(name)});
  valid->setfilter(" ( Upper(dce_query) like '%(J)%'  ) AND ( Upper(dce_query) like '%TAG%' ) ");
  valid->filter();
  if (valid->rowcount() <= 0) return {};
  std::string columns;
  for (const Rule& rule : find_rules(ds, "dce_funcao = 'DWM'",
                                     " dce_nome = '" + f_replace(name, "'", 1, "~'", true) +
                                         "' AND dce_funcao = 'DWM' ",
                                     true)) {
    const std::string query = rule_query(session, rule.id);
    if (rt::ascii_upper(query).find("(J)") == std::string::npos) continue;
    std::vector<std::string> parts;
    f_split(f_replace(query, "(j)", 1, "(J)", true), "(J)", parts);
    for (const std::string& part : parts) {
      std::string cleaned = rt::trim(f_remove_acentos(f_remove_caracteres_especiais(part)), true);
      columns += "|" + f_get_token(cleaned, ".");
    }
  }
  return script_list(ds, "Motivo",
                     " { coluna : '" + js_text(columns) +
                         "' , desc : 'Informar motivo alteração' ,  msg : '' }  ,");
}

void uof_tratar_dddw(nv_datastore& ds) {
  const std::int32_t columns = static_cast<std::int32_t>(
      rt::Value::string(ds.describe("DataWindow.Column.Count")).to_decimal().to_double());
  for (std::int32_t c = 1; c <= columns; ++c) {
    if (ds.describe("#" + std::to_string(c) + ".dddw.DisplayColumn").size() <= 3) continue;
    dw::DataStore* child = nullptr;
    if (ds.getchild(ds.describe("#" + std::to_string(c) + ".Name"), child) == 1 && child &&
        child->row_count() == 0)
      child->insert_row(0);
  }
}

}  // namespace quorin
