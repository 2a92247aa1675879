// Stored DataWindow objects: the version searches, the source reader, the rebuild, the marker
// computes and nv_datastore's stored-object hook (dwo_store.h).
#include "datawindow/dwo_store.h"

#include <cctype>

#include "base/db_error.h"
#include "base/db_product.h"
#include "base/request_context.h"
#include "datawindow/nv_datastore.h"
#include "platform/db/session_transaction.h"
#include "platform/db/transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

// A source read as a binary value: UTF-16 little-endian as f_convert_blob writes it (a source
// begins with an ASCII character, so its second byte is 0), else the bytes as they are.
std::string blob_text(const rt::Blob& b) {
  if (b.size() < 2 || b[1] != 0) return std::string(b.begin(), b.end());
  std::string out;
  const auto put = [&](std::uint32_t cp) { rt::utf8_append(out, cp); };
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    std::uint32_t unit = b[i] | (static_cast<std::uint32_t>(b[i + 1]) << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < b.size()) {
      const std::uint32_t low = b[i + 2] | (static_cast<std::uint32_t>(b[i + 3]) << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    put(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return out;
}

const char* kind_condition(dwo_kinds kinds) {
  switch (kinds) {
    case dwo_kinds::web: return "dwo_tipo = 'W'";
    case dwo_kinds::kind_and_release: return "dwo_tipo IS NOT NULL AND dwo_release IS NOT NULL";
    case dwo_kinds::any: break;
  }
  return "1 = 1";
}

// The attributes both marker computes share.
const char* marker_look =
    "height.autosize=no color=\"0\" alignment=\"0\" font.face=\"Arial\" font.height=\"-10\" font.weight=\"400\" "
    "font.family=\"0\" font.pitch=\"0\" font.charset=\"0\" font.italic=\"0\" font.strikethrough=\"0\" "
    "font.underline=\"0\" background.mode=\"1\" background.color=\"16777215\"";

// The stored-object lookup of every nv_datastore.
class dwo_stored_objects : public datastore_stored_objects {
 public:
  std::optional<long> check_dwo(nv_datastore& ds, std::string& kept_source) override {
    const std::string object = ds.dataobject();
    if (object.empty()) return std::nullopt;
    rt::Session& s = ds.session();
    const auto id = dwo_choose_version(s, object, f_get_login(s));
    if (!id) return std::nullopt;
    const auto head = dwo_read_head(s, *id);
    if (head && head->tipo && *head->tipo == "A") {
      // Kept, not used as an object: the DataStore stays as it is.
      kept_source = dwo_read_syntax(s, *id).value_or("");
      return std::nullopt;
    }
    if (!f_create_dw_from_dwo(s, &ds, *id)) return std::nullopt;
    ds.modify(dwo_marker_modify());  // its answer does not matter
    return static_cast<long>(*id);
  }
};

}  // namespace

bool dwo_plain_name(const std::string& name) {
  if (name.empty()) return false;
  for (char ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
  return true;
}

std::optional<std::int64_t> dwo_highest_version(rt::Session& session, const std::string& object,
                                                const std::string& login, dwo_kinds kinds, bool* failed) {
  if (failed) *failed = false;
  auto& t = db::sqlca(session);
  const std::string sql =
      std::string("SELECT MAX(dwo_id) FROM dwo WHERE dwo_dataobject = ? AND ") + kind_condition(kinds) +
      " AND ((dwo_status = 'T' AND (dwo_usr_login_status = ? OR dwo_usr_login_teste = ?)) OR "
      "(dwo_status = 'P' AND NOT EXISTS (SELECT 1 FROM dwo t WHERE t.dwo_dataobject = ? AND t.dwo_status = 'T' "
      "AND (t.dwo_usr_login_status = ? OR t.dwo_usr_login_teste = ?))))";
  const rt::Value o = rt::Value::string(object), l = rt::Value::string(login);
  db::Row row;
  t.select_into(sql, {o, l, l, o, l, l}, row);
  if (t.sqlcode < 0) {
    if (failed) *failed = true;
    return std::nullopt;
  }
  if (t.sqlcode != 0 || row.empty() || row[0].is_null()) return std::nullopt;
  try {
    return static_cast<std::int64_t>(std::stoll(row[0].to_string()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> dwo_choose_version(rt::Session& session, const std::string& object,
                                               const std::string& login) {
  if (auto web = dwo_highest_version(session, object, login, dwo_kinds::web)) return web;
  return dwo_highest_version(session, object, login, dwo_kinds::kind_and_release);
}

std::optional<dwo_version_head> dwo_read_head(rt::Session& session, std::int64_t id) {
  auto& t = db::sqlca(session);
  db::Row row;
  t.select_into("SELECT dwo_tipo, dwo_release FROM dwo WHERE dwo_id = ?", {rt::Value::longlong(id)}, row);
  if (t.sqlcode != 0 || row.size() < 2) return std::nullopt;
  dwo_version_head head;
  if (!row[0].is_null()) head.tipo = row[0].to_string();
  if (!row[1].is_null()) head.release = row[1].to_string();
  return head;
}

std::optional<std::string> dwo_read_syntax(rt::Session& session, std::int64_t id) {
  auto& t = db::sqlca(session);
  db::Row row;
  t.select_into("SELECT dwo_syntax FROM dwo WHERE dwo_id = ?", {rt::Value::longlong(id)}, row);
  if (t.sqlcode != 0 || row.empty() || row[0].is_null()) return std::nullopt;
  const rt::Value& v = row[0];
  const bool as_binary = f_usar_blob(session, "S", 0) || f_is_oracle(session);
  // A binary value may come back as either kind, by the column's declared type.
  if (v.kind() == rt::Kind::Blob) return blob_text(v.as_blob());
  if (!as_binary) return v.to_string();
  const std::string raw = v.to_string();
  return blob_text(rt::Blob(raw.begin(), raw.end()));
}

bool dwo_build(rt::Session& session, std::int64_t id,
               const std::function<std::int32_t(const std::string&, std::string&)>& create) {
  const auto syntax = dwo_read_syntax(session, id);
  if (!syntax) return false;
  std::string error;
  if (create(*syntax, error) != 1 || !error.empty())
    throw f_create_runtime_error(session, "Erro na montagem da datawindow (ID:" + std::to_string(id) + "). \n" + error);
  return true;
}

std::string dwo_marker_modify() {
  return std::string("create compute(band=footer name=dwo_indic expression=\"'*'\" x=\"0\" y=\"0\" height=\"70\" "
                     "width=\"70\" ") +
         marker_look + ")";
}

std::string dwo_admin_link_modify(const std::string& dataobject) {
  if (!dwo_plain_name(dataobject)) return {};
  return std::string("create compute(band=detail name=dwo_indic expression=\"'*'\" x=\"0\" y=\"0\" height=\"70\" "
                     "width=\"450\" html.link=\"javascript:YAHOO.Tellavo.util.loadPanelDwo( '") +
         dataobject + "' );\" " + marker_look + ")";
}

std::string dwo_custom_header_modify(const std::string& dataobject) {
  if (!dwo_plain_name(dataobject)) return {};
  // Red 255, green 255, blue 175 in the engine's RGB encoding.
  const long background = 255 + 256L * 255 + 65536L * 175;
  return "create compute(band=header name=adwo_a_mensagens alignment=\"2\" x=\"100\" y=\"0\" height=\"250\" "
         "width=\"3500\" height.autosize=no width.autosize=yes expression=\"' DW: " +
         dataobject +
         "'\" color=\"0\" font.face=\"Arial\" font.height=\"-10\" font.weight=\"700\" font.family=\"0\" "
         "font.pitch=\"0\" font.charset=\"0\" font.italic=\"0\" font.strikethrough=\"0\" font.underline=\"0\" "
         "background.mode=\"0\" background.color=\"" +
         std::to_string(background) + "\")";
}

std::shared_ptr<datastore_stored_objects> make_stored_objects() { return std::make_shared<dwo_stored_objects>(); }

}  // namespace quorin
