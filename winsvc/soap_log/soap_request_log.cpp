// The SOAP request log over db::SideWork: see soap_request_log.h.
//
// Side work writes each row as its own statement; the log keeps the rows of one exchange
// together by taking back (DELETE, also as side work) the rows it wrote when a later one fails.
// On SQLite while the caller has a unit of work open the rows wait for its end: a failure found
// then can no longer be reported to this call and goes to the side work's error list instead.
#include "winsvc/soap_log/soap_request_log.h"

#include "base/app_globals.h"
#include "base/counter.h"
#include "base/date_time.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/settings_lookup.h"
#include "datawindow/nv_datastore.h"
#include "platform/db/session_transaction.h"
#include "users/vl_cst_encryptor.h"
#include "platform/db/side_work.h"
#include "platform/runtime/error.h"
#include "platform/win/debug_output.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

// UTF-8 to UTF-16LE bytes (a byte that is no UTF-8 is taken as U+FFFD).
rt::Blob utf16le(const std::string& s) {
  rt::Blob out;
  out.reserve(s.size() * 2);
  auto put = [&](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xff));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = (c & 0x1f) << 6 | (s[i + 1] & 0x3f);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = (c & 0x0f) << 12 | (s[i + 1] & 0x3f) << 6 | (s[i + 2] & 0x3f);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = (c & 0x07) << 18 | (s[i + 1] & 0x3f) << 12 | (s[i + 2] & 0x3f) << 6 | (s[i + 3] & 0x3f);
      n = 4;
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3ff));
    } else {
      put(cp);
    }
  }
  return out;
}

rt::Value opt_long(const std::optional<std::int32_t>& v) {
  return v ? rt::Value::long_(*v) : rt::Value::null(rt::Kind::Long);
}

// Takes back rows already written; their failure only goes to the debug output.
void take_back(db::SideWork& side, const std::vector<std::int32_t>& files, std::int32_t mdl_id) {
  if (mdl_id) side.write("DELETE FROM mdl WHERE mdl_id = ?", {rt::Value::long_(mdl_id)});
  for (const auto id : files) {
    const auto r = side.write("DELETE FROM mdl_file WHERE mdl_f_id = ?", {rt::Value::long_(id)});
    if (r.sqlcode != 0) platform::win::output_debug_string("soap_request_log: " + r.sqlerrtext);
  }
}

}  // namespace

bool soap_request_log::soap12_fault_text() {
  return f_busca_dupla_ini(session_, "", "WS_ER_MSG", "uof_corvani", "WS_ER_MSG", "N") == "S";
}

std::int32_t soap_request_log::save_log_detail(const std::string& al_content, std::string& error) {
  db::Transaction& sqlca = db::sqlca(session_);
  std::int32_t id = 0;
  try {
    id = f_contador(session_, "MDF", 0);
  } catch (const rt::RuntimeError& e) {
    error = std::string("Erro na geração do log. (MDL_FILE 1)\r\n") + e.what();
    return 0;
  }
  const bool as_blob = f_usar_blob(session_, "U", static_cast<std::int64_t>(al_content.size()));
  db::SideWork side(sqlca);
  const auto r = side.write("INSERT INTO mdl_file (mdl_f_id, mdl_f_content) VALUES (?, ?)",
                            {rt::Value::long_(id), as_blob ? rt::Value::blob(utf16le(al_content))
                                                           : rt::Value::string(al_content)});
  if (r.sqlcode != 0) {
    error = std::string("Erro na geração do log. (MDL_FILE ") + (as_blob ? "2" : "3") + ")\r\n" + r.sqlerrtext;
    return 0;
  }
  return id;
}

std::int32_t soap_request_log::save_log(const soap_log_entry& entry, std::int32_t& il_mdl, std::string& error) {
  db::Transaction& sqlca = db::sqlca(session_);
  db::SideWork side(sqlca);
  std::vector<std::int32_t> files;
  std::optional<std::int32_t> to, from;
  for (const auto* text : {&entry.sent, &entry.response}) {
    if (text->empty()) continue;
    const std::int32_t id = save_log_detail(*text, error);
    if (id == 0) {
      take_back(side, files, 0);
      return 0;
    }
    files.push_back(id);
    (text == &entry.sent ? to : from) = id;
  }
  std::int32_t mdl_id = 0;
  try {
    mdl_id = f_contador(session_, "MD1", 0);
  } catch (const rt::RuntimeError& e) {
    take_back(side, files, 0);
    error = std::string("Erro na geração do log. (MDL)\r\n") + e.what();
    return 0;
  }
  const std::string login = f_get_login(session_);
  const std::int32_t ses_id = f_get_sessao(session_).value_or(-1);
  const rt::DateTime now = f_server_datetime(session_);
  const rt::Value file_to = opt_long(to), file_from = opt_long(from);
  db::SideWork::Result r;
  if (f_is_oldtiss_mode(session_)) {
    r = side.write(
        "INSERT INTO mdl (mdl_id, mdl_dthr, mdl_usr_login, mdl_gr_ses_id, mdl_pac_reg, mdl_osm_serie, mdl_osm_num, "
        "mdl_file_id_to, mdl_file_id_from, mdl_operacao) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {rt::Value::long_(mdl_id), rt::Value::datetime(now), rt::Value::string(login), rt::Value::long_(ses_id),
         opt_long(entry.pac_reg), opt_long(entry.osm_serie), opt_long(entry.osm_num), file_to, file_from,
         rt::Value::string(entry.operation)});
  } else {
    r = side.write(
        "INSERT INTO mdl (mdl_id, mdl_dthr, mdl_usr_login, mdl_gr_ses_id, mdl_pac_reg, mdl_osm_serie, mdl_osm_num, "
        "mdl_file_id_to, mdl_file_id_from, mdl_id_subs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {rt::Value::long_(mdl_id), rt::Value::datetime(now), rt::Value::string(login), rt::Value::long_(ses_id),
         opt_long(entry.pac_reg), opt_long(entry.osm_serie), opt_long(entry.osm_num), file_to, file_from,
         rt::Value::long_(entry.linked_mdl)});
  }
  if (r.sqlcode != 0) {
    take_back(side, files, 0);
    error = "Erro na geração do log. (MDL)\r\n" + r.sqlerrtext;
    return 0;
  }
  const auto e = side.write(
      "INSERT INTO evt (evt_dthr, evt_usr_login, evt_processo, evt_registro, evt_obs) VALUES (?, ?, ?, ?, ?)",
      {rt::Value::datetime(now), rt::Value::string(login), rt::Value::string("Comunicação SOAP"),
       rt::Value::string("URL:" + entry.url + "\tID:" + std::to_string(mdl_id)), rt::Value::string(entry.error)});
  if (e.sqlcode != 0) platform::win::output_debug_string("soap_request_log: evento não gravado: " + e.sqlerrtext);
  il_mdl = mdl_id;
  return mdl_id;
}

capicom_settings f_capicom_settings(rt::Session& session) {
  capicom_settings s;
  // Stored enciphered, as the database password is: the settings table never holds it in the clear.
  const std::string stored = f_busca_dupla_ini(session, "QUORIN", "CERT_SENHA", "QUORIN", "CERT_SENHA", "");
  if (!stored.empty()) {
    vl_cst_encryptor cipher(session);
    cipher.of_decrypt(stored);
    s.pkcs12_password = cipher.of_getraw();
  }
  s.test_server = f_busca_dupla_ini(session, "QUORIN", "CERT_TESTE_SERVIDOR", "QUORIN", "CERT_TESTE_SERVIDOR", "");
  s.test_serial = f_busca_dupla_ini(session, "QUORIN", "CERT_TESTE_SERIE", "QUORIN", "CERT_TESTE_SERIE", "");
  return s;
}

std::unique_ptr<u_nv_inet> f_create_inet(rt::Session& session) {
  auto inet = std::make_unique<u_nv_inet>(session_drive(session), &session,
                                          session.application_name().empty() ? "quorin" : session.application_name());
  inet->set_certificate_password(f_capicom_settings(session).pkcs12_password);
  inet->set_request_log(std::make_shared<soap_request_log>(session));
  return inet;
}

}  // namespace quorin
