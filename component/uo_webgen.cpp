// The component base: life cycle, message members, vote and SQL error reaction.
#include "component/uo_webgen.h"

#include <cctype>
#include <utility>

#include "base/component_log.h"
#include "base/db_error.h"
#include "base/db_session.h"
#include "base/library_list.h"
#include "base/u_nv_debugmessage.h"
#include "base/u_nv_trace_app.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"
#include "users/vl_cst_encryptor.h"

namespace quorin {

namespace rt = platform::rt;
namespace comrt = platform::comrt;
using T = uo_webgen;

QUORIN_CLASS(uo_webgen, rt::Object) {
  c.property("i_smensagem", &T::i_smensagem);
  c.property("i_busarodbc", &T::i_busarodbc);
  c.function("debugstart", &T::debugstart, {});
  c.function("debugend", &T::debugend, {});
  c.function("uof_erro_sql", &T::uof_erro_sql, {"p_msg"});
  c.function("uof_get_mensagem", &T::uof_get_mensagem, {});
  c.function("uof_dbconnect", &T::uof_dbconnect, {});
  c.function("uof_dbdisconnect", &T::uof_dbdisconnect, {});
  c.function("uof_set_msg_obj", &T::uof_set_msg_obj, {"p_smsg"});
  c.function("uof_get_msg", &T::uof_get_msg, {});
  c.function("uof_add_msg_dado_out", &T::uof_add_msg_dado_out, {"p_smsg", "p_sid"});
  c.function("uof_get_msg_dado_out", &T::uof_get_msg_dado_out, {"p_sid"});
  c.function("uof_get_msg_dado_in", &T::uof_get_msg_dado_in, {"p_sid"});
  c.function("uof_add_msg_erro_out", &T::uof_add_msg_erro_out, {"p_smsg"});
  c.function("uof_add_msg_info_out", &T::uof_add_msg_info_out, {"p_smsg"});
  c.function("uof_add_msg_atencao_out", &T::uof_add_msg_atencao_out, {"p_smsg"});
  c.function("uof_add_msg_sucesso_out", &T::uof_add_msg_sucesso_out, {"p_smsg"});
  c.function("uof_add_msg_prompt_out", &T::uof_add_msg_prompt_out, {"p_sid", "p_smsg", "action", "ds"});
  c.function("completework", &T::completework, {});
  c.function("isconnected", &T::isconnected, {});
  c.function("uof_get_msg_obj_in", &T::uof_get_msg_obj_in, {});
  c.function("uof_get_msg_obj_out", &T::uof_get_msg_obj_out, {});
  c.function("uof_import_msg_out", &T::uof_import_msg_out, {"msgobjout"});
  c.function("uof_import_msg_in", &T::uof_import_msg_in, {"msgobjin"});
  c.function("uof_count_msg_out", &T::uof_count_msg_out, {});
  c.function("uof_count_msg_in", &T::uof_count_msg_in, {});
  c.function("uof_add_msg_confirmacao_out", &T::uof_add_msg_confirmacao_out, {"p_smsg", "p_sid"});
  c.function("uof_add_msg_confirm_out", &T::uof_add_msg_confirm_out, {"p_sid", "p_smsg", "action", "ds"});
  c.function("uof_count_msg_ex_out", &T::uof_count_msg_ex_out, {"p_smsgtype"});
  c.function("uof_count_msg_ex_in", &T::uof_count_msg_ex_in, {"p_smsgtype"});
  c.function("uof_add_msg_dado_in", &T::uof_add_msg_dado_in, {"p_smsg", "p_sid"});
  c.function("uof_debug", &T::uof_debug, {"as_msg"});
  c.function("uof_set_prefix", &T::uof_set_prefix, {"as_prefix"});
}

void uo_webgen::activate() {
  f_add_to_library_list(session(), std::string(standard_libraries));
  uof_dbconnect();
  // The session's sqlca joins the object context's unit of work: DISCONNECT at deactivation
  // hands the open unit to the context, whose end commits or rolls it back by the vote.
  platform::db::Transaction& sqlca = platform::db::sqlca(session());
  if (sqlca.is_connected())
    if (comrt::ObjectContext* ctx = comrt::get_context_service("TransactionServer")) ctx->enlist(sqlca.enlist());
  u_nv_trace_app(session()).starttrace();
}

void uo_webgen::deactivate() {
  u_nv_trace_app(session()).stoptrace();
  i_uomsgpbin.reset();
  i_uomsgpbout.reset();
  prompt_html_.clear();
  uof_dbdisconnect();
  ib_updatefailed = false;
}

void uo_webgen::destructor() {
  i_uomsgpbin.reset();
  i_uomsgpbout.reset();
  prompt_html_.clear();
}

std::shared_ptr<ucom_msg> uo_webgen::in() {
  if (!i_uomsgpbin) i_uomsgpbin = session().create<ucom_msg>();
  return i_uomsgpbin;
}

std::shared_ptr<ucom_msg> uo_webgen::out() {
  if (!i_uomsgpbout) i_uomsgpbout = session().create<ucom_msg>();
  return i_uomsgpbout;
}

void uo_webgen::debugstart() { log_.debugstart(session()); }
void uo_webgen::debugend() { log_.debugend(session()); }

void uo_webgen::uof_debug(const std::string& as_msg) {
  f_debug(session(), is_prefix.empty() ? as_msg : "[" + is_prefix + "]\t" + as_msg);
}

void uo_webgen::uof_set_prefix(const Text& as_prefix) {
  if (!as_prefix) return;
  if (as_prefix->find_first_not_of(' ') == std::string::npos) return;
  is_prefix = *as_prefix;
}

bool uo_webgen::uof_dbconnect() {
  db_connect_options options;
  rt::Session& s = session();
  options.decrypt = [&s](const std::string& stored, const std::string& key) -> std::optional<std::string> {
    vl_cst_encryptor cipher(s, key);
    cipher.of_decrypt(stored);
    return cipher.of_getraw();
  };
  std::string erro;
  if (quorin::uof_dbconnect(s, ini, erro, options)) return true;
  uof_add_msg_erro_out(erro);
  return false;
}

void uo_webgen::uof_dbdisconnect() { quorin::uof_dbdisconnect(session()); }
bool uo_webgen::isconnected() { return quorin::isconnected(session()); }

bool uo_webgen::uof_erro_sql(const Text& p_msg) {
  const std::string text = f_remote_erro_sql(session(), p_msg);
  if (text.empty()) return false;
  ib_updatefailed = true;
  i_smensagem = text;
  uof_add_msg_erro_out(text);
  of_continuework(false);
  return true;
}

void uo_webgen::of_completework() {
  const bool failed = std::exchange(ib_updatefailed, false);
  if (comrt::ObjectContext* ctx = comrt::get_context_service("TransactionServer")) {
    if (failed) ctx->set_abort();
    else ctx->set_complete();
    return;
  }
  platform::db::Transaction& sqlca = platform::db::sqlca(session());
  if (failed) sqlca.rollback();
  else sqlca.commit();
}

void uo_webgen::of_continuework(bool ballowcommit) {
  if (comrt::ObjectContext* ctx = comrt::get_context_service("TransactionServer")) {
    if (ballowcommit) ctx->enable_commit();
    else ctx->disable_commit();
    return;
  }
  platform::db::Transaction& sqlca = platform::db::sqlca(session());
  if (ballowcommit) sqlca.commit();
  else sqlca.rollback();
}

std::int32_t uo_webgen::uof_set_msg_obj(const Text& p_smsg) {
  if (!p_smsg || p_smsg->find_first_not_of(" \t\r\n") == std::string::npos) return 1;
  return in()->uof_fromstring(*p_smsg);
}

void uo_webgen::uof_add_msg_erro_out(const Text& p_smsg) { out()->uof_add_msg_erro(p_smsg); }
void uo_webgen::uof_add_msg_info_out(const Text& p_smsg) { out()->uof_add_msg_info(p_smsg); }
void uo_webgen::uof_add_msg_atencao_out(const Text& p_smsg) { out()->uof_add_msg_atencao(p_smsg); }
void uo_webgen::uof_add_msg_sucesso_out(const Text& p_smsg) { out()->uof_add_msg_sucesso(p_smsg); }
void uo_webgen::uof_add_msg_dado_out(const Text& p_smsg, const Text& p_sid) { out()->uof_add_msg_dado(p_smsg, p_sid); }
void uo_webgen::uof_add_msg_confirmacao_out(const Text& p_smsg, const Text& p_sid) {
  out()->uof_add_msg_confirmacao(p_smsg, p_sid);
}
std::int32_t uo_webgen::uof_add_msg_dado_in(const Text& p_smsg, const Text& p_sid) {
  return in()->uof_add_msg_dado(p_smsg, p_sid);
}

uo_webgen::Text uo_webgen::uof_get_msg_dado_out(const Text& p_sid) { return out()->uof_get_msg_by_id(p_sid); }
uo_webgen::Text uo_webgen::uof_get_msg_dado_in(const Text& p_sid) {
  if (!i_uomsgpbin) return std::nullopt;
  return i_uomsgpbin->uof_get_msg_by_id(p_sid);
}

std::int32_t uo_webgen::uof_count_msg_ex_out(const Text& p_smsgtype) const {
  return i_uomsgpbout ? i_uomsgpbout->uof_get_msg_count_ex(p_smsgtype) : 0;
}
std::int32_t uo_webgen::uof_count_msg_ex_in(const Text& p_smsgtype) const {
  return i_uomsgpbin ? i_uomsgpbin->uof_get_msg_count_ex(p_smsgtype) : 0;
}

std::int32_t uo_webgen::uof_import_msg_out(const std::shared_ptr<ucom_msg>& msgobjout) {
  if (!msgobjout || msgobjout->uof_get_msg_count() < 1) return 0;
  return out()->uof_fromstring(msgobjout->uof_tostring());
}
std::int32_t uo_webgen::uof_import_msg_in(const std::shared_ptr<ucom_msg>& msgobjin) {
  if (!msgobjin || msgobjin->uof_get_msg_count() < 1) return 0;
  return in()->uof_fromstring(msgobjin->uof_tostring());
}

bool uo_webgen::uof_add_msg_confirm_out(const Text& p_sid, const Text& p_smsg, const Text& action,
                                        const std::shared_ptr<nv_datastore>&) {
  const std::string sid = p_sid.value_or("");
  const std::string all = action.value_or("");
  const std::size_t comma = all.find(',');
  uof_add_msg_dado_out(all.substr(0, comma), sid + "_CONFIRM");
  if (comma != std::string::npos) {
    const std::size_t next = all.find(',', comma + 1);
    uof_add_msg_dado_out(all.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1),
                         sid + "_NOTCONFIRM");
  }
  uof_add_msg_confirmacao_out(p_smsg, p_sid);
  return true;
}

namespace {

// The text as HTML character data, line breaks (CR LF, CR, LF) as <BR>.
std::string html_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<BR>";
        break;
      case '\n': out += "<BR>"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

namespace {

const char* box_class(std::int32_t type) {
  if (type == ucom_msg::erro) return "error";
  if (type == ucom_msg::atencao) return "warn";
  if (type == ucom_msg::sucesso) return "sucess";
  return "info";
}

// Text as the inside of a JavaScript string literal in single or double quotes, inside a
// script element: quotes, backslashes, markup characters and line ends as escapes, so the
// text can neither end the string nor the element.
std::string js_string_text(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";  // JavaScript line ends
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The HTML object name becomes part of JavaScript names: only letters, digits, _ and $.
bool is_script_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '$') return false;
  return true;
}

// of_escapequotes: the escaping of a quoted Modify value (tilde doubled, ~ before each quote).
std::string of_escapequotes(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '~') out += "~~";
    else if (c == '"' || c == '\'') (out += '~') += c;
    else out += c;
  }
  return out;
}

// Text inside a DataWindow expression string in double quotes.
std::string dw_string_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '~' || c == '"') out += '~';
    out += c;
  }
  return out;
}

}  // namespace

std::string uo_webgen::html_box(std::int32_t type, const std::string& text) {
  if (type == ucom_msg::dado) return {};
  // A text that is blank after trimming gives no box.
  if (text.find_first_not_of(' ') == std::string::npos) return {};
  return std::string("<div class='msg ") + box_class(type) + "'>" + html_text(text) + "</div>";
}

bool uo_webgen::uof_add_msg_prompt_out(const Text& p_sid, const Text& p_smsg, const Text& action,
                                       const std::shared_ptr<nv_datastore>& ds) {
  const Text info = uof_get_msg_dado_in("info_prompt");
  // No answer at all: the prompt is skipped and the self-link arguments stay as they are.
  if (!info) return true;
  if (ds) {
    const std::string args = ds->describe("DataWindow.htmlgen.SelfLinkArgs");
    const std::string current = args == "?" || args == "!" ? std::string() : args;
    const std::string link = current + "|info_prompt='\"" + dw_string_text(*info) + "\"'";
    ds->modify("DataWindow.htmlgen.SelfLinkArgs=\"" + of_escapequotes(link) + "\"");
  }
  if (platform::rt::lower(*info).find(platform::rt::lower(p_sid.value_or("") + "=ok")) != std::string::npos)
    return true;
  const std::string obj = ds ? ds->describe("DataWindow.HTMLGen.ObjectName") : std::string();
  const std::string question = p_smsg.value_or("");
  if (!is_script_name(obj)) {
    uof_add_msg_erro_out(question);
    uof_add_msg_erro_out("A pergunta não pôde ser feita: o objeto HTML do DataStore não tem um nome válido ('" + obj +
                         "').");
    return false;
  }
  const std::string script =
      "<SCRIPT language='JavaScript'> "
      " function webdw_info_prompt () { "
      " \tdocument." + obj + "_submitForm.info_prompt.value = document." + obj + "_submitForm.info_prompt.value + "
      " \tprompt ( '" + js_string_text(question) + "' ) ;  "
      " \t" + obj + ".performAction ( '" + js_string_text(action.value_or("")) + "' ) ; "
      " } "
      " addEventListenerFunc ( window, 'onload', webdw_info_prompt ); "
      "</SCRIPT> ";
  const std::string text = question + " " + script;
  uof_add_msg_erro_out(text);
  prompt_html_.emplace_back(text, "<div class='msg " + std::string(box_class(ucom_msg::erro)) + "'>" +
                                      html_text(question) + " " + script + "</div>");
  return false;
}

std::string uo_webgen::uof_get_msg() {
  if (!i_uomsgpbout) return {};
  std::string result;
  const std::int32_t n = i_uomsgpbout->uof_get_msg_count();
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::optional<std::int32_t> type = i_uomsgpbout->uof_get_msg_type(i);
    const std::string text = i_uomsgpbout->uof_get_msg(i).value_or("");
    // A prompt this object built keeps its script; every other text is escaped whole.
    std::string box;
    if (type == ucom_msg::erro)
      for (const auto& [built, html] : prompt_html_)
        if (built == text) box = html;
    result += box.empty() ? html_box(type.value_or(ucom_msg::informacao), text) : box;
  }
  return result;
}

}  // namespace quorin
