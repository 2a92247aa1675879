// nv_array_assoc: the parameter bag (nv_array_assoc.h).
#include "messages/nv_array_assoc.h"

#include "base/build_profile.h"
#include "base/session_drive.h"
#include "base/u_nv_debugmessage.h"
#include "messages/system_store.h"
#include "platform/dw/exchange.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"
#include "platform/runtime/strings.h"
#include "platform/runtime/value.h"
#include "users/f_tratar_requisicao.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

// The columns of d_context01ext, in declared order.
constexpr int col_tipo = 1;
constexpr int col_key = 2;
constexpr int col_value = 3;
constexpr int col_id = 4;

constexpr const char* xml_declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>";

template <class T>
nv_array_assoc::Text text_of(const std::optional<T>& v) {
  if (!v) return std::nullopt;
  return v->to_string();
}

rt::Value text_value(const nv_array_assoc::Text& t) {
  return t ? rt::Value::string(*t) : rt::Value::null(rt::Kind::String);
}

void set_or_throw(dw::DataStore& ds, long row, int col, const rt::Value& v) {
  if (ds.set_item(row, col, v) != 1)
    throw rt::RuntimeError("nv_array_assoc: não foi possível gravar a entrada: " + ds.last_error());
}

// The runtime's conversion of a stored text; RuntimeError naming the key (not the value, which
// is request data) when it does not convert.
template <class T>
std::optional<T> converted(const nv_array_assoc::Text& key, const nv_array_assoc::Text& text, rt::Kind kind,
                           const char* what) {
  if (!text) return std::nullopt;
  try {
    return rt::TypeOf<T>::from(rt::Value::string(*text).convert_to(kind));
  } catch (const rt::RuntimeError&) {
    throw rt::RuntimeError("nv_array_assoc: o valor da chave '" + key.value_or("") + "' não é " + what);
  }
}

}  // namespace

nv_array_assoc::nv_array_assoc() = default;
nv_array_assoc::~nv_array_assoc() = default;

dw::DataStore& nv_array_assoc::store() {
  if (!ids_context_) ids_context_ = system_object_store(*this, "nv_array_assoc", "d_context01ext");
  return *ids_context_;
}

std::int32_t nv_array_assoc::count() const {
  return ids_context_ ? static_cast<std::int32_t>(ids_context_->row_count()) : 0;
}

std::int32_t nv_array_assoc::index(const Text& as_key) const {
  if (!as_key) return 0;
  auto it = positions_.find(rt::lower(*as_key));
  return it == positions_.end() ? 0 : it->second;
}

nv_array_assoc::Text nv_array_assoc::stored_value(std::int32_t position) const {
  if (position < 1 || position > count()) return std::nullopt;
  return ids_context_->get_item_string(position, col_value);
}

nv_array_assoc::Text nv_array_assoc::key(std::int32_t al_index) const {
  if (al_index < 1 || al_index > count()) return std::nullopt;
  return ids_context_->get_item_string(al_index, col_key);
}

std::optional<std::int32_t> nv_array_assoc::tipo(std::int32_t al_index) const {
  if (al_index < 1 || al_index > count()) return std::nullopt;
  const auto n = ids_context_->get_item_number(al_index, col_tipo);
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(n->to_int64());
}

std::int32_t nv_array_assoc::append_entry(const Text& key, std::optional<std::int32_t> type) {
  dw::DataStore& ds = store();
  const long row = ds.insert_row(0);
  if (row < 1) throw rt::RuntimeError("nv_array_assoc: não foi possível incluir a entrada: " + ds.last_error());
  set_or_throw(ds, row, col_tipo, type ? rt::Value::long_(*type) : rt::Value::null(rt::Kind::Decimal));
  set_or_throw(ds, row, col_key, text_value(key));
  set_or_throw(ds, row, col_id, rt::Value::long_(static_cast<std::int32_t>(row)));
  const auto position = static_cast<std::int32_t>(row);
  if (key) positions_.emplace(rt::lower(*key), position);  // only the first entry of a key
  return position;
}

void nv_array_assoc::add(const Text& as_key, const Text& as_value) {
  std::int32_t position = index(as_key);
  if (position == 0) position = append_entry(as_key, std::nullopt);
  Text value = as_value;
  // The builds for the older runtime have no cleaning.
  if (bsanitpams && value && (!has_session() || build_profile(session()).bag_cleaning))
    uo_security.uof_sanitize_sql(*value);
  set_or_throw(store(), position, col_value, text_value(value));
}

void nv_array_assoc::add_by_tipo(const Text& as_value, std::optional<std::int32_t> as_tipo) {
  const std::int32_t position = append_entry(std::string(), as_tipo);
  set_or_throw(store(), position, col_value, text_value(as_value));
}

void nv_array_assoc::addboolean(const Text& as_key, std::optional<bool> ab_value) {
  add(as_key, ab_value ? Text(*ab_value ? "true" : "false") : std::nullopt);
}

void nv_array_assoc::addlong(const Text& as_key, std::optional<std::int32_t> al_value) {
  add(as_key, al_value ? Text(std::to_string(*al_value)) : std::nullopt);
}

void nv_array_assoc::adddouble(const Text& as_key, std::optional<double> ad_value) {
  add(as_key, ad_value ? Text(rt::Value::double_(*ad_value).to_string()) : std::nullopt);
}

void nv_array_assoc::adddate(const Text& as_key, std::optional<rt::Date> adt_value) {
  add(as_key, text_of(adt_value));
}

void nv_array_assoc::addtime(const Text& as_key, std::optional<rt::Time>& ahr_value) {
  add(as_key, text_of(ahr_value));  // "hh:mm:ss.ffffff"
}

void nv_array_assoc::adddatetime(const Text& as_key, std::optional<rt::DateTime> adthr_value) {
  add(as_key, text_of(adthr_value));  // "yyyy-mm-dd hh:mm:ss.ffffff"
}

nv_array_assoc::Text nv_array_assoc::checked(Text value) {
  if (!value) return value;
  if (has_session() && !build_profile(session()).bag_request_check) return value;
  if (!f_tratar_requisicao(session(), value)) throw rt::RuntimeError("Requisição recusada!");
  return value;
}

nv_array_assoc::Text nv_array_assoc::get(const Text& as_key) {
  return checked(stored_value(index(as_key)));
}

nv_array_assoc::Text nv_array_assoc::get(std::int32_t al_index) { return checked(stored_value(al_index)); }

std::optional<std::int32_t> nv_array_assoc::getlong(const Text& as_key) {
  return converted<std::int32_t>(as_key, get(as_key), rt::Kind::Long, "um número inteiro");
}

std::optional<double> nv_array_assoc::getdouble(const Text& as_key) {
  return converted<double>(as_key, get(as_key), rt::Kind::Double, "um número");
}

std::optional<rt::Date> nv_array_assoc::getdate(const Text& as_key) {
  return converted<rt::Date>(as_key, get(as_key), rt::Kind::Date, "uma data");
}

std::optional<rt::Time> nv_array_assoc::gettime(const Text& as_key) {
  return converted<rt::Time>(as_key, get(as_key), rt::Kind::Time, "uma hora");
}

std::optional<rt::DateTime> nv_array_assoc::getdatetime(const Text& as_key) {
  const Text text = get(as_key);
  if (!text) return std::nullopt;
  if (auto dt = rt::DateTime::parse(*text)) return dt;
  throw rt::RuntimeError("nv_array_assoc: o valor da chave '" + as_key.value_or("") + "' não é uma data e hora");
}

std::optional<bool> nv_array_assoc::getboolean(const Text& as_key) {
  const Text text = get(as_key);
  if (!text) return std::nullopt;
  return rt::lower(*text) == "true";
}

std::int32_t nv_array_assoc::import_vb_collection(const rt::ObjectRef& vb_collection) {
  if (!vb_collection) throw rt::RuntimeError("import_vb_collection: a coleção é nula");
  const std::int64_t n = vb_collection->get_property("Count").to_int64();
  std::int32_t read = 0;
  for (std::int64_t i = 1; i <= n; ++i) {
    const rt::Value index = rt::Value::long_(static_cast<std::int32_t>(i));
    const rt::Value k = vb_collection->invoke("Key", {index});
    const rt::Value v = vb_collection->invoke("Item", {index});
    add(k.is_null() ? Text() : Text(k.to_string()), v.is_null() ? Text() : Text(v.to_string()));
    ++read;
  }
  return read;
}

void nv_array_assoc::reset() {
  if (ids_context_) ids_context_->reset();
  positions_.clear();
}

std::string nv_array_assoc::to_xml() {
  dw::DataStore& ds = store();
  std::string body = ds.data_xml();
  // The store's export may bring its own declaration; the bag's text has exactly one.
  if (body.rfind("<?xml", 0) == 0) {
    const std::size_t end = body.find("?>");
    body.erase(0, end == std::string::npos ? body.size() : end + 2);
    while (!body.empty() && (body.front() == '\r' || body.front() == '\n')) body.erase(0, 1);
  }
  return xml_declaration + body;
}

std::int32_t nv_array_assoc::save_xml(const std::string& as_file) {
  dw::DataStore& ds = store();
  const std::string path = has_session() ? session_drive(session()).map_path(as_file).string() : as_file;
  if (ds.save_as(path, dw::SaveAsType::XML, false) == 1) return 1;
  u_nv_debugmessage().debugmessage("nv_array_assoc.save_xml: " + ds.last_error());
  return -1;
}

QUORIN_CLASS(nv_array_assoc, platform::rt::Object) {
  using T = nv_array_assoc;
  using Text = nv_array_assoc::Text;
  c.property("bsanitpams", &T::bsanitpams);
  c.function("addboolean", &T::addboolean, {"as_key", "ab_value"});
  c.function("addlong", &T::addlong, {"as_key", "al_value"});
  c.function("adddouble", &T::adddouble, {"as_key", "ad_value"});
  c.function("adddate", &T::adddate, {"as_key", "adt_value"});
  c.function("addtime", &T::addtime, {"as_key", "ahr_value"});
  c.function("adddatetime", &T::adddatetime, {"as_key", "adthr_value"});
  c.function("getlong", &T::getlong, {"as_key"});
  c.function("getdate", &T::getdate, {"as_key"});
  c.function("gettime", &T::gettime, {"as_key"});
  c.function("getdatetime", &T::getdatetime, {"as_key"});
  c.function("getdouble", &T::getdouble, {"as_key"});
  c.function("get", static_cast<Text (T::*)(const Text&)>(&T::get), {"as_key"});
  c.function("getboolean", &T::getboolean, {"as_key"});
  c.function("import_vb_collection", &T::import_vb_collection, {"vb_collection"});
  c.function("count", &T::count, {});
  c.function("get", static_cast<Text (T::*)(std::int32_t)>(&T::get), {"al_index"});
  c.function("key", &T::key, {"al_index"});
  c.function("reset", &T::reset, {});
  c.function("add_info", &T::add_info, {"as_value"});
  c.function("add_erro", &T::add_erro, {"as_value"});
  c.function("add_atencao", &T::add_atencao, {"as_value"});
  c.function("add_sucesso", &T::add_sucesso, {"as_value"});
  c.function("add_confirmacao", &T::add_confirmacao, {"as_value"});
  c.function("add_by_tipo", &T::add_by_tipo, {"as_value", "as_tipo"});
  c.function("add", &T::addboolean, {"as_key", "ab_value"});
  c.function("add", &T::adddate, {"as_key", "adt_value"});
  c.function("add", &T::adddatetime, {"as_key", "adthr_value"});
  c.function("add", &T::adddouble, {"as_key", "ad_value"});
  c.function("add", &T::addtime, {"as_key", "ahr_value"});
  c.function("add", static_cast<void (T::*)(const Text&, const Text&)>(&T::add), {"as_key", "as_value"});
  c.function("to_xml", &T::to_xml, {});
  c.function("save_xml", &T::save_xml, {"as_file"});
}

}  // namespace quorin
