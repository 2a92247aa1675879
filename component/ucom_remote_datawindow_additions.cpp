// The Web DataWindow server's own additions: query by example, drop-down children, filters, the
// messages exchanged with the DataStore's service classes, column settings, a DataWindow built
// from a SELECT, run-time libraries, the row helpers, access to the DataStore itself, and the
// page's switches into the one-trip cycle (AJAX mode, self-link arguments, column links, weight
// presets) and into the DataStore's HTML fix chain. Not the cycle or the fix steps themselves
// (ucom_remote_datawindow.cpp, datawindow/ds_html_fix), stored objects or PDF output.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/library_list.h"
#include "component/nv_retreival_arg.h"
#include "component/ucom_remote_datawindow.h"
#include "component/uo_webgen.h"
#include "datawindow/rules/data_rules.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/exchange.h"
#include "platform/dw/syntax_from_sql.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

bool blank(const std::optional<std::string>& s) {
  return !s || s->find_first_not_of(" \t\r\n") == std::string::npos;
}

// The first four characters of a column's type, upper-cased ("CHAR", "DECI", "DATE" ...).
std::string type_word(nv_datastore& ds, const std::string& column_ref) {
  return rt::ascii_upper(ds.describe(column_ref + ".ColType").substr(0, 4));
}

bool numeric_word(const std::string& w) {
  return w == "DECI" || w == "NUMB" || w == "LONG" || w == "FLOA" || w == "REAL" || w == "NUME";
}

// A number as the runtime's String() writes a double: no trailing zeros, no exponent for the
// values a column holds.
std::string number_text(double v) { return rt::Value::double_(v).to_string(); }

// The message texts merged into one new list; a text that cannot be read is passed over.
std::shared_ptr<ucom_msg> merged(rt::Session& session, const std::vector<std::string>& texts) {
  auto list = session.create_as<ucom_msg>("ucom_msg");
  for (const auto& t : texts)
    if (!t.empty()) list->uof_fromstring(t);
  return list;
}

}  // namespace

// --- row helpers and small forwards ---------------------------------------------------------

void ucom_remote_datawindow::uof_set_status_not_modified(std::int32_t p_nrow) {
  ids_datastore->uof_set_status_not_modified(p_nrow);
}

std::int32_t ucom_remote_datawindow::uof_setfullstate(const std::optional<rt::Blob>& barg) {
  return setfullstate(barg);
}

void ucom_remote_datawindow::of_get_campos(rt::StringArray& p_scampos, const Text& p_stipo) {
  ids_datastore->of_get_campos(p_scampos, p_stipo.value_or(""));
}

void ucom_remote_datawindow::novo_se_vazia() {
  if (ids_datastore->rowcount() == 0) insertrow(0);
}

void ucom_remote_datawindow::insertrowifempty() { novo_se_vazia(); }

bool ucom_remote_datawindow::isempty() { return ids_datastore->rowcount() == 0; }

std::int32_t ucom_remote_datawindow::findall(const Text& as_expression) {
  return ids_datastore->find(as_expression.value_or(""), 1, ids_datastore->rowcount());
}

bool ucom_remote_datawindow::isrownew(std::int32_t row) {
  const auto st = ids_datastore->engine().get_item_status(row, 0, dw::Buffer::Primary);
  return st == dw::ItemStatus::New || st == dw::ItemStatus::NewModified;
}

std::int32_t ucom_remote_datawindow::importxml(const Text& as_xml) {
  if (as_xml && as_xml->size() > max_page_input) return static_cast<std::int32_t>(dw::import_answer::invalid_argument);
  // The engine parses the document whole (entities and DTDs refused) and converts every value
  // through its column before any row is added.
  return static_cast<std::int32_t>(ids_datastore->mutable_engine().import_string(dw::SaveAsType::XML, as_xml.value_or("")));
}

std::string ucom_remote_datawindow::getdwobject() { return ids_datastore->dataobject(); }

std::string ucom_remote_datawindow::uof_get_last_query_executed() {
  return ids_datastore->uof_get_last_query_executed();
}

std::string ucom_remote_datawindow::to_xml() { return ids_datastore->to_xml(); }

void ucom_remote_datawindow::setretrievalargsexp(const Text& retrivealargsexp) {
  is_retrivealargs = retrivealargsexp.value_or("");
}

ucom_remote_datawindow::Text ucom_remote_datawindow::getitem(std::int32_t p_nrow, const Text& p_scolumn) {
  const std::string word = type_word(*ids_datastore, p_scolumn.value_or(""));
  if (word == "CHAR") return getitemstring(p_nrow, p_scolumn);
  if (word == "DATE") return getitemdatetime(p_nrow, p_scolumn);
  if (numeric_word(word)) {
    const Number n = getitemnumber(p_nrow, p_scolumn);
    return n ? Text(number_text(*n)) : std::nullopt;
  }
  // Other types (int, ulong, time ...): the item's plain text.
  return getitemunformattedstring(p_nrow, p_scolumn);
}

// --- column settings --------------------------------------------------------------------------

void ucom_remote_datawindow::uof_set_required(const Text& p_scols) {
  ids_datastore->uof_set_required(p_scols.value_or(""));
}

void ucom_remote_datawindow::uof_set_protected(const Text& p_scols) {
  ids_datastore->uof_set_protected(p_scols.value_or(""));
}

void ucom_remote_datawindow::uof_fix_groove_border(std::string& p_shtmldw) {
  static constexpr std::string_view tail =
      "; border-color: #808080 #cccccc #cccccc #808080; padding: 1px 0px 1px 1px; border-width: 1px";
  for (std::string_view style : {std::string_view("BORDER-STYLE:groove"), std::string_view("BORDER-STYLE:inset")}) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = p_shtmldw.find(style); at != std::string::npos; at = p_shtmldw.find(style, from)) {
      out.append(p_shtmldw, from, at - from).append(style).append(tail);
      from = at + style.size();
    }
    out.append(p_shtmldw, from, std::string::npos);
    p_shtmldw = std::move(out);
  }
}

// --- a DataWindow from a SELECT, run-time libraries -----------------------------------------

std::string ucom_remote_datawindow::uof_create_from_sql(const Text& p_squery) {
  std::string error;
  const std::string source =
      dw::syntax_from_sql(platform::db::sqlca(session()), p_squery.value_or(""), "", error);
  if (source.empty()) return "Erro SyntaxFromSQL\r\n" + error;
  return create(source);
}

void ucom_remote_datawindow::uof_add_pbd(const Text& p_spbdlist) {
  std::string list = p_spbdlist.value_or("");
  std::replace(list.begin(), list.end(), ';', ',');
  // The library list refuses names with "..", a drive letter or an absolute path.
  f_add_to_library_list(session(), list);
  if (!blank(list)) is_librarylist += (is_librarylist.empty() ? "" : ",") + list;
}

// --- filters --------------------------------------------------------------------------------

std::int16_t ucom_remote_datawindow::setfiltercumulative(const Text& expr) {
  return static_cast<std::int16_t>(std::clamp(ids_datastore->setfiltercumulative(expr.value_or("")), -32768, 32767));
}

std::int32_t ucom_remote_datawindow::addfilter(const Text& as_format) {
  const std::string current = ids_datastore->describe("DataWindow.Table.Filter");
  const std::string text = as_format.value_or("");
  const bool has = !blank(current) && current != "?" && current != "!";
  return ids_datastore->setfilter(has ? current + " and " + text : text);
}

// --- drop-down children -----------------------------------------------------------------------

void ucom_remote_datawindow::retrievedddw() {
  auto& e = ids_datastore->mutable_engine();
  auto& sqlca = platform::db::sqlca(session());
  const long count = std::atol(ids_datastore->describe("DataWindow.Column.Count").c_str());
  for (int n = 1; n <= count; ++n) {
    dw::DataStore* child = nullptr;
    if (e.get_child(dw::ColumnRef(n), child) != 1 || !child) continue;
    child->set_trans_object(&sqlca);
    child->retrieve();
  }
}

std::int16_t ucom_remote_datawindow::setfilterdddw(const Text& p_scolumn, const Text& as_format) {
  dw::DataStore* child = nullptr;
  if (ids_datastore->getchild(p_scolumn.value_or(""), child) != 1 || !child) return -1;
  return static_cast<std::int16_t>(child->set_filter(as_format.value_or("")));
}

std::int16_t ucom_remote_datawindow::filterdddw(const Text& p_scolumn) {
  dw::DataStore* child = nullptr;
  if (ids_datastore->getchild(p_scolumn.value_or(""), child) != 1 || !child) return -1;
  return static_cast<std::int16_t>(child->filter());
}

std::string ucom_remote_datawindow::getchildvalues(const Text& p_scolumn, const Text& p_schildcolumn) {
  dw::DataStore* child = nullptr;
  if (ids_datastore->getchild(p_scolumn.value_or(""), child) != 1 || !child) return {};
  std::string out;
  for (long r = 1; r <= child->row_count(); ++r) {
    const auto v = child->get_item_number(r, dw::ColumnRef(p_schildcolumn.value_or("")));
    if (r > 1) out += ",";
    if (v) out += number_text(v->to_double());
  }
  return out;
}

std::int16_t ucom_remote_datawindow::retrievedddwex(const Text& p_scolumn, const Text& argstring) {
  dw::DataStore* child = nullptr;
  if (ids_datastore->getchild(p_scolumn.value_or(""), child) != 1 || !child) return -1;
  child->set_trans_object(&platform::db::sqlca(session()));
  if (!argstring || argstring->empty()) return 0;
  std::vector<dw::RetrieveArg> values;
  try {
    if (of_parseargs(*argstring, values, child->describe("datawindow.table.arguments")) != 1) return -1;
  } catch (const rt::RuntimeError&) {
    return -1;  // more values than the child declares arguments
  }
  if (values.size() > 16) return -1;
  return static_cast<std::int16_t>(std::min<long>(child->retrieve(values), 32767));
}

// --- query by example -------------------------------------------------------------------------

std::int32_t ucom_remote_datawindow::preparaquerymode() {
  const int count = static_cast<int>(ids_datastore->engine().model().column_count());
  for (int n = 1; n <= count; ++n) ids_datastore->setitem(1, n, rt::Value::null(rt::Kind::Any));
  return 0;
}

// The criteria typed into row 1 select the rows of a retrieval of the same object: a row is kept
// when it equals every criterion, a value of row 1 that is neither null, empty nor zero. The
// rows are matched by value after retrieval, so no text of the page is ever written into SQL; at
// most the first 100 rows kept replace the component's rows.
std::int32_t ucom_remote_datawindow::querymode() {
  auto& own = *ids_datastore;
  std::string error;
  auto temp = session().create_as<nv_datastore>("nv_datastore");
  if (temp->create(own.describe("DataWindow.Syntax"), error) != 1) {
    own.adderrormessage(error, -1);
    return -1;
  }
  temp->settransobject(platform::db::sqlca(session()));
  std::vector<std::pair<int, std::string>> criteria;
  const int count = static_cast<int>(own.engine().model().column_count());
  for (int n = 1; n <= count && own.rowcount() >= 1; ++n) {
    const std::string word = type_word(own, "#" + std::to_string(n));
    if (word != "CHAR" && word != "DATE" && !numeric_word(word)) continue;
    const rt::Value v = own.getitem(1, n);
    const std::string text = v.is_null() ? std::string() : v.to_string();
    if (v.is_null() || text.empty() || text == "0") continue;
    criteria.emplace_back(n, text);
  }
  own.reset();
  const std::int32_t rows = temp->retrieve();
  if (rows < 0) {
    own.adderrormessage(temp->engine().last_error(), -1);
    return -1;
  }
  auto& found = temp->mutable_engine();
  for (long r = found.row_count(); r >= 1 && !criteria.empty(); --r) {
    const bool match = std::all_of(criteria.begin(), criteria.end(), [&](const auto& c) {
      const rt::Value v = found.get_item(r, c.first);
      return !v.is_null() && v.to_string() == c.second;
    });
    if (!match) found.rows_discard(r, r, dw::Buffer::Primary);
  }
  if (found.row_count() == 0) return 1;
  return found.rows_move(1, std::min<long>(found.row_count(), 100), dw::Buffer::Primary, own.mutable_engine(), 1,
                         dw::Buffer::Primary);
}

// --- the service classes' messages ------------------------------------------------------------

void ucom_remote_datawindow::uof_set_msg_to_serv_class(const Text& p_smsg) {
  ids_datastore->uof_set_msg_to_serv_class(p_smsg);
}

std::string ucom_remote_datawindow::uof_get_msg_from_serv_class() {
  auto list = merged(session(), ids_datastore->uof_get_msg_from_serv_class());
  return list->uof_get_msg_count() == 0 ? std::string() : list->uof_tostringex(false);
}

std::string ucom_remote_datawindow::uof_get_msg_to_serv_class() {
  const auto texts = ids_datastore->uof_get_msg_to_serv_class();
  if (texts.empty()) return {};
  if (texts.size() == 1) return texts.front();
  return merged(session(), texts)->uof_tostringex(false);
}

ucom_remote_datawindow::Text ucom_remote_datawindow::uof_get_msg_dado_out(const Text& p_smsgid) {
  return ids_datastore->uof_get_msg_dado_out(p_smsgid);
}

void ucom_remote_datawindow::addmsgdadoin(const Text& p_smsgid, const Text& p_smsg) {
  ids_datastore->uof_add_msg_dado_in(p_smsg, p_smsgid);
}

std::int32_t ucom_remote_datawindow::uof_add_msg_dado_in(const Text& p_smsg, const Text& p_smsgid) {
  return ids_datastore->uof_add_msg_dado_in(p_smsg, p_smsgid);
}

std::string ucom_remote_datawindow::uof_get_msg() {
  auto lists = ids_datastore->uof_get_msg_from_serv_class_obj();
  const std::string error = getlasterrorstring();
  if (!error.empty()) {
    auto own = session().create_as<ucom_msg>("ucom_msg");
    own->uof_add_msg_erro(error);
    lists.push_back(std::move(own));
  }
  std::string html;
  for (const auto& list : lists) {
    for (std::int32_t n = 1; n <= list->uof_get_msg_count(); ++n) {
      const Text text = list->uof_get_msg(n);
      if (blank(text)) continue;
      std::int32_t type = list->uof_get_msg_type(n).value_or(ucom_msg::informacao);
      if (type == ucom_msg::dado) continue;
      if (type != ucom_msg::erro && type != ucom_msg::atencao && type != ucom_msg::sucesso) type = ucom_msg::informacao;
      // The box escapes the text for HTML and marks its line breaks; here they read "<br />".
      std::string box = uo_webgen::html_box(type, *text);
      for (auto at = box.find("<BR>"); at != std::string::npos; at = box.find("<BR>", at + 6))
        box.replace(at, 4, "<br />");
      html += box;
    }
  }
  return html;
}

// --- AJAX mode, self links, column links, weight presets -----------------------------------

std::int16_t ucom_remote_datawindow::enableajax(bool ab_enable) {
  set_ajax(ab_enable);
  return 0;
}

std::string ucom_remote_datawindow::setallcolumnlink(const Text& as_link, const Text& as_linkarg,
                                                     const Text& as_linktarget) {
  std::string answers;
  const long count = std::atol(ids_datastore->describe("DataWindow.Column.Count").c_str());
  for (long n = 1; n <= count; ++n)
    answers += setcolumnlink(ids_datastore->describe("#" + std::to_string(n) + ".name"), as_link, as_linkarg,
                             as_linktarget);
  return answers;
}

namespace {

// A self-link argument's name goes unquoted into the SelfLinkArgs text and becomes the name of a
// posted field: only an identifier keeps that syntax intact.
bool selflink_name_ok(const std::optional<std::string>& name) {
  if (!name || name->empty() || name->size() > 128) return false;
  if (std::isdigit(static_cast<unsigned char>(name->front()))) return false;
  return std::all_of(name->begin(), name->end(),
                     [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; });
}

constexpr const char* bad_selflink_name = "Nome de argumento de self link inválido";

}  // namespace

std::string ucom_remote_datawindow::addselflinkarg(const Text& p_sargname, const Text& p_sargvalue) {
  if (!selflink_name_ok(p_sargname)) return bad_selflink_name;
  // The value is escaped for the argument's quotes when the self links are written.
  add_selflinkarg({*p_sargname, p_sargvalue.value_or(""), true});
  return "";
}

std::string ucom_remote_datawindow::uof_add_self_link_arg(const Text& p_sargvalue, const Text& p_sargname) {
  return addselflinkarg(p_sargname, p_sargvalue);
}

std::string ucom_remote_datawindow::addselflinkargexp(const Text& p_sargname, const Text& p_sargvalue) {
  if (!selflink_name_ok(p_sargname)) return bad_selflink_name;
  add_selflinkarg({*p_sargname, p_sargvalue.value_or(""), false});
  return "";
}

void ucom_remote_datawindow::setweightfullsupport() { choose_weight(1); }
void ucom_remote_datawindow::setweightlowsupport() { choose_weight(0); }
void ucom_remote_datawindow::setweightjsget() { choose_weight(2); }

// --- the HTML repairs of the DataStore's fix chain, for HTML the page holds ------------------

void ucom_remote_datawindow::uof_fix_comma_problem(std::string& p_shtmldw) {
  ids_datastore->uof_fix_comma_problem(p_shtmldw);
}

void ucom_remote_datawindow::uof_fix_compute(std::string& p_shtmldw) { ids_datastore->uof_fix_compute(p_shtmldw); }

void ucom_remote_datawindow::uof_set_submit_button(std::string& p_shtmldw) {
  ids_datastore->uof_set_submit_button(p_shtmldw);
}

// --- data rules, an object from a result set ---------------------------------------------------

void ucom_remote_datawindow::uof_tratar_dddw_from_dce(const std::shared_ptr<nv_datastore>& ds) {
  if (ds) quorin::uof_tratar_dddw_from_dce(*ds);
}

std::string ucom_remote_datawindow::createfrom(const std::shared_ptr<dw::ResultSet>& ars_dwresult) {
  if (!ars_dwresult || dw::create_from(ids_datastore->mutable_engine(), *ars_dwresult) != 1) return "";
  ib_allowretrieve = true;
  return html_settings();
}

}  // namespace quorin
