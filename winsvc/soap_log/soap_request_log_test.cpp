// Tests of the SOAP request log on a fresh SQLite database, against the loopback HTTP server of
// the network client's tests: the rows of one exchange, the session's values in them, the
// settings the log and the faults read, and a log that fails or meets the caller's open work.
#include "winsvc/soap_log/soap_request_log.h"
#include "users/vl_cst_encryptor.h"

#include <gtest/gtest.h>

#include "base/request_scope_test.h"
#include "platform/db/session_transaction.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"
#include "winsvc/inet_test_servers.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace fs = std::filesystem;

std::string b64(const std::string& in) {
  static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (unsigned char c : in) {
    v = v << 8 | c;
    bits += 8;
    while (bits >= 6) out += k[(v >> (bits -= 6)) & 63];
  }
  if (bits) out += k[(v << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

rt::Blob utf16(const std::string& ascii) {
  rt::Blob b;
  for (unsigned char c : ascii) {
    b.push_back(c);
    b.push_back(0);
  }
  return b;
}

class SoapLog : public ::testing::Test {
 protected:
  SoapLog() {
    session_ = testing::make_session(tmp_.path() / "drive");
    auto& t = db::sqlca(*session_);
    t.dbms = "SQLITE";
    t.database = (tmp_.path() / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    fs::create_directories(tmp_.path() / "uploads");
    server_ = testing::start_http(tmp_.path() / "uploads");
  }
  db::Transaction& sqlca() { return db::sqlca(*session_); }
  std::int64_t count(const std::string& sql) {
    db::Row row;
    sqlca().select_into(sql, {}, row);
    EXPECT_EQ(sqlca().sqlcode, 0) << sqlca().sqlerrtext;
    return row.empty() || row[0].is_null() ? -1 : row[0].to_int64();
  }
  db::Row row_of(const std::string& sql, const db::Params& p = {}) {
    db::Row row;
    sqlca().select_into(sql, p, row);
    EXPECT_EQ(sqlca().sqlcode, 0) << sqlca().sqlerrtext;
    return row;
  }
  void setting(const std::string& group, const std::string& code, const std::string& value) {
    sqlca().execute("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES (?, ?, ?)",
                    {rt::Value::string(group), rt::Value::string(code), rt::Value::string(value)});
    ASSERT_EQ(sqlca().sqlcode, 0) << sqlca().sqlerrtext;
    sqlca().commit();
  }
  std::string url(const std::string& path) { return "http://" + server_->host() + path; }

  platform::win::testing::TempFolder tmp_;
  std::shared_ptr<rt::Session> session_;
  std::unique_ptr<testing::ServerProcess> server_;
};

TEST_F(SoapLog, RowsOfOneExchange) {
  testing::RequestScope scope(testing::request_with(7, {{"userLoged", "ANA"}, {"gr_ses_id", "42"}}));
  auto inet = f_create_inet(*session_);
  inet->set_log_ativo(true);
  EXPECT_TRUE(inet->get_log_ativo());
  inet->set_pac_reg(1234);
  inet->set_osm(126, 55);
  inet->set_mdl_vinculado(9);
  inet->set_custom_header("X-Reply-B64: " + b64("<ok/>"));
  std::string ret;
  ASSERT_EQ(inet->soap(url("/reply"), "<pedido/>", ret), 1) << inet->getlasterrorstring();
  EXPECT_EQ(ret, "<ok/>");
  const std::int32_t id = inet->get_mdl();
  ASSERT_GT(id, 0);
  const db::Row mdl = row_of(
      "SELECT mdl_usr_login, mdl_gr_ses_id, mdl_pac_reg, mdl_osm_serie, mdl_osm_num, mdl_file_id_to, "
      "mdl_file_id_from, mdl_id_subs, mdl_dthr FROM mdl WHERE mdl_id = ?",
      {rt::Value::long_(id)});
  ASSERT_EQ(mdl.size(), 9u);
  EXPECT_EQ(mdl[0].to_string(), "ANA");
  EXPECT_EQ(mdl[1].to_int64(), 42);
  EXPECT_EQ(mdl[2].to_int64(), 1234);
  EXPECT_EQ(mdl[3].to_int64(), 126);
  EXPECT_EQ(mdl[4].to_int64(), 55);
  EXPECT_EQ(mdl[7].to_int64(), 9);
  // both texts, as UTF-16LE (binary columns are the default)
  const db::Row to = row_of("SELECT mdl_f_content FROM mdl_file WHERE mdl_f_id = ?", {rt::Value::long_(mdl[5].to_int64())});
  const db::Row from = row_of("SELECT mdl_f_content FROM mdl_file WHERE mdl_f_id = ?", {rt::Value::long_(mdl[6].to_int64())});
  EXPECT_EQ(to[0].as_blob(), utf16("<pedido/>"));
  EXPECT_EQ(from[0].as_blob(), utf16("<ok/>"));
  // the event row names the URL and the same id, at the same date-time
  const db::Row evt = row_of("SELECT evt_registro, evt_processo, evt_usr_login, evt_dthr FROM evt");
  EXPECT_EQ(evt[0].to_string(), "URL:" + url("/reply") + "\tID:" + std::to_string(id));
  EXPECT_EQ(evt[1].to_string(), "Comunicação SOAP");
  EXPECT_EQ(evt[2].to_string(), "ANA");
  EXPECT_EQ(evt[3].to_string(), mdl[8].to_string());
}

TEST_F(SoapLog, EmptyAnswerNoSessionAndOldForm) {
  auto inet = f_create_inet(*session_);
  inet->set_log_ativo(true);
  inet->set_operation("lote");
  std::string ret;
  ASSERT_EQ(inet->soap(url("/empty"), "<p/>", ret), 1);
  EXPECT_EQ(ret, "");
  const db::Row mdl = row_of(
      "SELECT mdl_gr_ses_id, mdl_pac_reg, mdl_osm_serie, mdl_osm_num, mdl_file_id_to, mdl_file_id_from, "
      "mdl_id_subs, mdl_operacao FROM mdl WHERE mdl_id = ?",
      {rt::Value::long_(inet->get_mdl())});
  ASSERT_EQ(mdl.size(), 8u);
  EXPECT_EQ(mdl[0].to_int64(), -1) << "no web session";
  EXPECT_TRUE(mdl[1].is_null() && mdl[2].is_null() && mdl[3].is_null());
  EXPECT_FALSE(mdl[4].is_null());
  EXPECT_TRUE(mdl[5].is_null()) << "no answer, no row";
  EXPECT_EQ(mdl[6].to_int64(), 0);
  EXPECT_TRUE(mdl[7].is_null()) << "the current form";
  EXPECT_EQ(count("SELECT COUNT(*) FROM mdl_file"), 1);
  // the old TISS form writes the operation instead of the linked row; a short text as text
  setting("TISS", "OLD_MODE", "S");
  setting("QUORIN", "BLOB", "N");
  ASSERT_EQ(inet->soap(url("/empty"), "<p/>", ret), 1);
  const db::Row old = row_of("SELECT mdl_operacao, mdl_id_subs, mdl_file_id_to FROM mdl WHERE mdl_id = ?",
                             {rt::Value::long_(inet->get_mdl())});
  EXPECT_EQ(old[0].to_string(), "lote");
  EXPECT_TRUE(old[1].is_null());
  EXPECT_EQ(row_of("SELECT mdl_f_content FROM mdl_file WHERE mdl_f_id = ?", {old[2]})[0].to_string(), "<p/>");
  // the log off: nothing written, get_mdl unchanged
  const std::int32_t last = inet->get_mdl();
  inet->set_log_ativo(false);
  ASSERT_EQ(inet->soap(url("/empty"), "<p/>", ret), 1);
  EXPECT_EQ(inet->get_mdl(), last);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mdl"), 2);
}

TEST_F(SoapLog, FailedLogKeepsTheAnswerAndWritesNothing) {
  sqlca().execute("DROP TABLE mdl");
  ASSERT_EQ(sqlca().sqlcode, 0) << sqlca().sqlerrtext;
  sqlca().commit();
  auto inet = f_create_inet(*session_);
  inet->set_log_ativo(true);
  inet->set_custom_header("X-Status: 500\r\nX-Reply-B64: " + b64("<erro/>"));
  std::string ret;
  EXPECT_EQ(inet->soap(url("/reply"), "<p/>", ret), -500);
  EXPECT_EQ(inet->i_retorno_certillion, "<erro/>");
  const std::string err = inet->getlasterrorstring();
  EXPECT_EQ(err.rfind("Internal Server Error (500)\r\nErro na geração do log. (MDL)", 0), 0u) << err;
  EXPECT_EQ(inet->get_mdl(), 0) << "no row, no id";
  EXPECT_EQ(count("SELECT COUNT(*) FROM mdl_file"), 0) << "the texts are taken back";
  EXPECT_EQ(count("SELECT COUNT(*) FROM evt"), 0);
}

TEST_F(SoapLog, CallersOpenWorkIsNotCommitted) {
  sqlca().execute("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('X', 'PENDENTE', '1')");
  ASSERT_EQ(sqlca().sqlcode, 0) << sqlca().sqlerrtext;
  auto inet = f_create_inet(*session_);
  inet->set_log_ativo(true);
  std::string ret;
  ASSERT_EQ(inet->soap(url("/echo"), "<p/>", ret), 1);
  sqlca().rollback();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ini WHERE ini_cod = 'PENDENTE'"), 0) << "the caller's row went with its rollback";
  EXPECT_EQ(count("SELECT COUNT(*) FROM mdl"), 1) << "the log is written on its own";
  EXPECT_EQ(count("SELECT COUNT(*) FROM mdl_file"), 2);
}

// The PKCS#12 password is kept enciphered in the settings table (the cipher of the stored database
// password), never in the clear; no setting is no password.
TEST_F(SoapLog, CertificatePasswordIsStoredEnciphered) {
  EXPECT_EQ(f_capicom_settings(*session_).pkcs12_password, "");
  vl_cst_encryptor cipher(*session_);
  const std::string stored = cipher.of_set("segredo do pfx");
  ASSERT_NE(stored, "segredo do pfx");
  setting("QUORIN", "CERT_SENHA", stored);
  EXPECT_EQ(f_capicom_settings(*session_).pkcs12_password, "segredo do pfx");
}

TEST_F(SoapLog, SettingWsErMsg) {
  const std::string f12 =
      "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault><e:Code><e:Value>e:Receiver"
      "</e:Value></e:Code><e:Reason><e:Text>Fora do ar</e:Text></e:Reason></e:Fault></e:Body></e:Envelope>";
  soap_request_log log(*session_);
  EXPECT_FALSE(log.soap12_fault_text()) << "N by default";
  auto inet = f_create_inet(*session_);
  inet->set_custom_header("X-Status: 500\r\nX-Reply-B64: " + b64(f12));
  std::string ret;
  EXPECT_EQ(inet->soap(url("/reply"), "<p/>", ret), -500);
  EXPECT_EQ(inet->getlasterrorstring(), "Internal Server Error (500)");
  setting("", "WS_ER_MSG", "S");
  EXPECT_TRUE(log.soap12_fault_text());
  EXPECT_EQ(inet->soap(url("/reply"), "<p/>", ret), -500);
  EXPECT_EQ(inet->getlasterrorstring(), "Internal Server Error (500)e:ReceiverFora do ar");
}

}  // namespace
}  // namespace quorin
