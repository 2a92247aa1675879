// ucom_msg: the message list (ucom_msg.h).
#include "messages/ucom_msg.h"

#include "base/build_profile.h"
#include "base/session_drive.h"
#include "base/u_nv_debugmessage.h"
#include "messages/nv_json.h"
#include "messages/system_store.h"
#include "platform/comrt/context.h"
#include "platform/dw/exchange.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"
#include "platform/runtime/strings.h"
#include "platform/runtime/value.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

// The columns of d_msg01ext, in declared order.
constexpr int col_id = 1;
constexpr int col_type = 2;
constexpr int col_text = 3;

constexpr const char* type_names[] = {"CONFIRMACAO", "INFORMACAO", "ERRO", "ATENCAO", "DADO", "SUCESSO"};

rt::Value text_value(const ucom_msg::Text& t) {
  return t ? rt::Value::string(*t) : rt::Value::null(rt::Kind::String);
}

void set_or_throw(dw::DataStore& ds, long row, int col, const rt::Value& v) {
  if (ds.set_item(row, col, v) != 1)
    throw rt::RuntimeError("ucom_msg: não foi possível gravar a mensagem: " + ds.last_error());
}

}  // namespace

ucom_msg::ucom_msg() = default;
ucom_msg::~ucom_msg() = default;

const BuildProfile& ucom_msg::profile() const {
  return has_session() ? build_profile(session()) : orvexcom11_profile();
}

dw::DataStore& ucom_msg::store() {
  if (!i_dsmsg_) i_dsmsg_ = system_object_store(*this, "ucom_msg", "d_msg01ext");
  return *i_dsmsg_;
}

void ucom_msg::create_ds() { store(); }

void ucom_msg::deactivate() {
  if (i_dsmsg_) i_dsmsg_->reset();
  i_dsmsg_.reset();
}

bool ucom_msg::is_message(std::int32_t n) const { return n >= 1 && n <= uof_get_msg_count(); }

std::int32_t ucom_msg::uof_get_msg_count() const {
  return i_dsmsg_ ? static_cast<std::int32_t>(i_dsmsg_->row_count()) : 0;
}

// ---- serialisation ------------------------------------------------------------------------

std::string ucom_msg::uof_tostringex(bool /*ab_complete*/) {
  dw::DataStore& ds = store();
  std::string xml = ds.data_xml();
  // The object's template always exports; an empty answer means the object was replaced by one
  // that does not, which is no list the pages could read.
  if (xml.empty()) throw rt::RuntimeError("ucom_msg: o XML da lista não pôde ser gerado: " + ds.last_error());
  // The text is UTF-8 inside the process; a build whose list declares UTF-8 names it so in the
  // declaration the template wrote (characters outside Latin-1 stay character references, which
  // read the same under either declaration).
  const std::string_view encoding = profile().message_xml_encoding;
  const std::string written = "encoding=\"ISO-8859-1\"";
  if (encoding != "ISO-8859-1" && xml.rfind("<?xml", 0) == 0) {
    const std::size_t end = xml.find("?>");
    const std::size_t at = xml.find(written);
    if (at != std::string::npos && at < end) xml.replace(at, written.size(), "encoding=\"" + std::string(encoding) + "\"");
  }
  return xml;
}

std::string ucom_msg::uof_tostring() { return uof_tostringex(true); }

std::int32_t ucom_msg::uof_fromstring(const std::string& p_smsg) {
  return static_cast<std::int32_t>(store().import_string(dw::SaveAsType::XML, p_smsg));
}

std::string ucom_msg::uof_to_json() { return nv_json().encoderowarray(store()); }

std::int32_t ucom_msg::save_xml(const std::string& as_file) {
  if (!i_dsmsg_) return 1;
  const std::string path = has_session() ? session_drive(session()).map_path(as_file).string() : as_file;
  if (i_dsmsg_->save_as(path, dw::SaveAsType::XML, false) != 1)
    u_nv_debugmessage().debugmessage("ucom_msg.save_xml: " + i_dsmsg_->last_error());
  return 1;
}

// ---- adding -------------------------------------------------------------------------------

std::int32_t ucom_msg::uof_add_msg() {
  dw::DataStore& ds = store();
  const long row = ds.insert_row(0);
  if (row < 1) throw rt::RuntimeError("ucom_msg: não foi possível incluir a mensagem: " + ds.last_error());
  return static_cast<std::int32_t>(row);
}

std::int32_t ucom_msg::uof_add_msg_ex(const Text& p_smsg, std::optional<std::int32_t> p_nmsgtype,
                                      const Text& p_smsgid) {
  std::int32_t row = 0;
  if (p_smsgid && !rt::trim(*p_smsgid).empty()) row = uof_get_msg_num(p_smsgid).value_or(0);
  if (row == 0) row = uof_add_msg();
  uof_set_msg_id(row, p_smsgid);
  uof_set_msg_type(row, p_nmsgtype);
  uof_set_msg(row, p_smsg);  // an over-long text is replaced; the row number is the answer still
  return row;
}

std::int32_t ucom_msg::uof_add_msg_erro(const Text& p_smsg) { return uof_add_msg_ex(p_smsg, erro, std::string()); }
std::int32_t ucom_msg::uof_add_msg_info(const Text& p_smsg) {
  return uof_add_msg_ex(p_smsg, informacao, std::string());
}
std::int32_t ucom_msg::uof_add_msg_atencao(const Text& p_smsg) {
  return uof_add_msg_ex(p_smsg, atencao, std::string());
}
std::int32_t ucom_msg::uof_add_msg_sucesso(const Text& p_smsg) {
  return uof_add_msg_ex(p_smsg, sucesso, std::string());
}
std::int32_t ucom_msg::uof_add_msg_dado(const Text& p_smsg, const Text& p_smsgid) {
  return uof_add_msg_ex(p_smsg, dado, p_smsgid);
}
std::int32_t ucom_msg::uof_add_msg_confirmacao(const Text& p_smsg, const Text& p_smsgid) {
  return uof_add_msg_ex(p_smsg, confirmacao, p_smsgid);
}

// ---- reading ------------------------------------------------------------------------------

ucom_msg::Text ucom_msg::uof_get_id(std::int32_t p_nmsgnum) const {
  if (!is_message(p_nmsgnum)) return std::nullopt;
  return i_dsmsg_->get_item_string(p_nmsgnum, col_id);
}

ucom_msg::Text ucom_msg::uof_get_msg(std::int32_t p_nmsgnum) const {
  if (!is_message(p_nmsgnum)) return std::nullopt;
  return i_dsmsg_->get_item_string(p_nmsgnum, col_text);
}

std::optional<std::int32_t> ucom_msg::uof_get_msg_type(std::int32_t p_nmsgnum) const {
  if (!is_message(p_nmsgnum)) return -1;
  const auto n = i_dsmsg_->get_item_number(p_nmsgnum, col_type);
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(n->to_int64());
}

std::string ucom_msg::uof_msg_type_to_string(std::optional<std::int32_t> p_nmsgtype) {
  if (!p_nmsgtype || *p_nmsgtype < 0 || *p_nmsgtype > 5) return "";
  return type_names[*p_nmsgtype];
}

std::string ucom_msg::uof_get_msg_type_ex(std::int32_t p_nmsgnum) const {
  return uof_msg_type_to_string(uof_get_msg_type(p_nmsgnum));
}

std::int32_t ucom_msg::uof_string_to_msg_type(const Text& p_smsgtype) const { return type_of_name(p_smsgtype); }

std::int32_t ucom_msg::type_of_name(const Text& p_smsgtype) {
  if (!p_smsgtype) return -1;
  const std::string name = rt::upper(*p_smsgtype);
  for (std::int32_t t = 0; t <= 5; ++t)
    if (name == type_names[t]) return t;
  return -1;
}

std::int32_t ucom_msg::count_of_type(std::int32_t type) const {
  std::int32_t n = 0;
  for (std::int32_t row = 1; row <= uof_get_msg_count(); ++row) {
    const auto t = i_dsmsg_->get_item_number(row, col_type);
    if (t && t->to_int64() == type) ++n;
  }
  return n;
}

std::int32_t ucom_msg::uof_get_msg_count_ex(const Text& p_smsgtype) const {
  return count_of_type(type_of_name(p_smsgtype));
}

std::optional<std::int32_t> ucom_msg::uof_get_msg_num(const Text& p_smsgid) const {
  if (!p_smsgid) return std::nullopt;
  const std::string wanted = rt::lower(*p_smsgid);
  for (std::int32_t row = uof_get_msg_count(); row >= 1; --row) {
    const Text id = i_dsmsg_->get_item_string(row, col_id);
    if (id && rt::lower(*id) == wanted) return row;
  }
  return 0;
}

ucom_msg::Text ucom_msg::uof_get_msg_by_id(const Text& p_smsgid) const {
  const std::int32_t row = uof_get_msg_num(p_smsgid).value_or(0);
  return row > 0 ? uof_get_msg(row) : std::nullopt;
}

// ---- changing -----------------------------------------------------------------------------

std::int32_t ucom_msg::uof_set_msg(std::int32_t p_nmsgnum, const Text& p_smsgtexto) {
  if (!is_message(p_nmsgnum)) return -1;
  const BuildProfile& build = profile();
  if (p_smsgtexto && rt::len(*p_smsgtexto) > build.message_text_limit) {
    set_or_throw(*i_dsmsg_, p_nmsgnum, col_text, rt::Value::string(std::string(build.message_too_long)));
    return -1;
  }
  set_or_throw(*i_dsmsg_, p_nmsgnum, col_text, text_value(p_smsgtexto));
  return 1;
}

std::int32_t ucom_msg::uof_set_msg_id(std::int32_t p_nmsgnum, const Text& p_smsgid) {
  if (!is_message(p_nmsgnum)) return -1;
  set_or_throw(*i_dsmsg_, p_nmsgnum, col_id, text_value(p_smsgid));
  return 1;
}

std::int32_t ucom_msg::uof_set_msg_type(std::int32_t p_nmsgnum, std::optional<std::int32_t> p_nmsgtype) {
  if (!is_message(p_nmsgnum)) return -1;
  set_or_throw(*i_dsmsg_, p_nmsgnum, col_type,
               p_nmsgtype ? rt::Value::long_(*p_nmsgtype) : rt::Value::null(rt::Kind::Long));
  return 1;
}

std::int32_t ucom_msg::uof_set_msg_type_ex(std::int32_t p_nmsgnum, const Text& p_smsgtype) {
  return uof_set_msg_type(p_nmsgnum, type_of_name(p_smsgtype));
}

// ---- the rest -----------------------------------------------------------------------------

void ucom_msg::add_to_array_assoc(const std::shared_ptr<nv_array_assoc>& data) {
  if (!data) throw rt::RuntimeError("ucom_msg.add_to_array_assoc: o parâmetro data é nulo");
  store();
  for (std::int32_t row = 1; row <= uof_get_msg_count(); ++row) {
    const Text text = uof_get_msg(row);
    const std::optional<std::int32_t> type = uof_get_msg_type(row);
    if (type == dado)
      data->add(uof_get_id(row), text);
    else
      data->add_by_tipo(text, type);
  }
}

void ucom_msg::completework() {
  if (platform::comrt::ObjectContext* ctx = platform::comrt::get_context_service("TransactionServer"))
    ctx->set_complete();
}

// The interface's order: the six constants and ib_trace (which the list does not have), then
// the functions.
QUORIN_CLASS(ucom_msg, platform::rt::Object) {
  using T = ucom_msg;
  c.readonly_property("confirmacao", &T::get_confirmacao);
  c.readonly_property("informacao", &T::get_informacao);
  c.readonly_property("erro", &T::get_erro);
  c.readonly_property("atencao", &T::get_atencao);
  c.readonly_property("dado", &T::get_dado);
  c.readonly_property("sucesso", &T::get_sucesso);
  c.declared_property<bool>("ib_trace");
  c.function("uof_tostring", &T::uof_tostring, {});
  c.function("uof_fromstring", &T::uof_fromstring, {"p_smsg"});
  c.function("uof_get_msg_count", &T::uof_get_msg_count, {});
  c.function("uof_add_msg", &T::uof_add_msg, {});
  c.function("uof_get_id", &T::uof_get_id, {"p_nmsgnum"});
  c.function("uof_get_msg", &T::uof_get_msg, {"p_nmsgnum"});
  c.function("uof_get_msg_type", &T::uof_get_msg_type, {"p_nmsgnum"});
  c.function("uof_get_msg_type_ex", &T::uof_get_msg_type_ex, {"p_nmsgnum"});
  c.function("uof_set_msg", &T::uof_set_msg, {"p_nmsgnum", "p_smsgtexto"});
  c.function("uof_set_msg_id", &T::uof_set_msg_id, {"p_nmsgnum", "p_smsgid"});
  c.function("uof_set_msg_type", &T::uof_set_msg_type, {"p_nmsgnum", "p_nmsgtype"});
  c.function("uof_set_msg_type_ex", &T::uof_set_msg_type_ex, {"p_nmsgnum", "p_smsgtype"});
  c.function("uof_get_msg_num", &T::uof_get_msg_num, {"p_smsgid"});
  c.function("uof_get_msg_count_ex", &T::uof_get_msg_count_ex, {"p_smsgtype"});
  c.function("uof_add_msg_ex", &T::uof_add_msg_ex, {"p_smsg", "p_nmsgtype", "p_smsgid"});
  c.function("uof_add_msg_erro", &T::uof_add_msg_erro, {"p_smsg"});
  c.function("uof_get_msg_by_id", &T::uof_get_msg_by_id, {"p_smsgid"});
  c.function("uof_add_msg_info", &T::uof_add_msg_info, {"p_smsg"});
  c.function("uof_add_msg_dado", &T::uof_add_msg_dado, {"p_smsg", "p_smsgid"});
  c.function("uof_add_msg_atencao", &T::uof_add_msg_atencao, {"p_smsg"});
  c.function("uof_add_msg_sucesso", &T::uof_add_msg_sucesso, {"p_smsg"});
  c.function("uof_string_to_msg_type", &T::uof_string_to_msg_type, {"p_smsgtype"});
  c.function("completework", &T::completework, {});
  c.function("create_ds", &T::create_ds, {});
  c.function("uof_to_json", &T::uof_to_json, {});
  c.function("uof_tostringex", &T::uof_tostringex, {"ab_complete"});
  c.function("add_to_array_assoc", &T::add_to_array_assoc, {"data"});
  c.function("uof_add_msg_confirmacao", &T::uof_add_msg_confirmacao, {"p_smsg", "p_smsgid"});
  c.function("save_xml", &T::save_xml, {"as_file"});
}

}  // namespace quorin
