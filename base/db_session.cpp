// The database session over the transaction layer: the connection families and their settings,
// CONNECT and DISCONNECT of sqlca, the connection test, the product tests and the Oracle language
// fix.
#include "base/db_session.h"

#include <filesystem>
#include <system_error>

#include "base/build_profile.h"
#include "base/db_product.h"
#include "base/session_drive.h"
#include "base/u_nv_trace_db.h"
#include "platform/db/dbparm.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

bool contains(const std::string& text, std::string_view what) {
  return text.find(what) != std::string::npos;
}

// The items every ODBC, JDBC and other-interface connection ends its DBParm with.
constexpr std::string_view kConnectOptions =
    "ConnectOption ='SQL_DRIVER_CONNECT,SQL_DRIVER_NOPROMPT;',CommitOnDisconnect='No'";

void append_connect_options(std::string& dbparm) {
  if (!dbparm.empty()) dbparm += ",";
  dbparm += kConnectOptions;
}

// The connect string `cs` with the value of its PWD key replaced by `password`; nullopt when it
// has no such key.
std::optional<std::string> with_password(const std::string& cs, const std::string& password) {
  bool found = false;
  std::string out;
  for (const auto& item : db::parse_connect_string(cs)) {
    if (!out.empty()) out += ";";
    if (!found && rt::upper(item.name) == "PWD") {
      out += db::odbc_connect_item("PWD", password);
      found = true;
    } else {
      out += db::odbc_connect_item(item.name, item.value);
    }
  }
  if (!found) return std::nullopt;
  return out;
}

// The ODBC family's password: the whole value of the "PWD=" item becomes the decrypted password,
// whether the item is one of DBParm or one of the connect string inside an item (ConnectString).
// Nothing of the old value is left. A DBParm without such an item stays as it is.
std::string rewrite_pwd(const std::string& dbparm, const std::string& password) {
  db::DbParm parm = db::DbParm::parse(dbparm);
  for (const auto& item : parm.items()) {
    if (rt::upper(item.name) == "PWD") {
      parm.set(item.name, password);
      return parm.to_string();
    }
  }
  for (const auto& item : parm.items()) {
    if (!contains(rt::upper(item.value), "PWD=")) continue;
    if (auto cs = with_password(item.value, password)) {
      const std::string name = item.name;
      parm.set(name, *cs);
      return parm.to_string();
    }
  }
  return dbparm;
}

// `text` with every occurrence of the secrets replaced by "***".
std::string without_secrets(std::string text, std::initializer_list<const std::string*> secrets) {
  for (const std::string* s : secrets) {
    if (s->empty()) continue;
    std::size_t at = 0;
    while ((at = text.find(*s, at)) != std::string::npos) {
      text.replace(at, s->size(), "***");
      at += 3;
    }
  }
  return text;
}

std::string connect_error(long code, const std::string& text) {
  return "Erro na conexão com o Banco de Dados. (" + std::to_string(code) + ")\r\n" + text;
}

// What names the product the transaction is connected to: the driver's report after CONNECT,
// upper-cased, with MaxDB's names as "SAP DB"; every JDBC connection counts as SAP DB. Empty when
// not connected. The embedded SQLite reports "SQLITE".
std::string product_text(const db::Transaction& t) {
  if (contains(rt::upper(t.dbms), "JDBC")) return "SAP DB";
  if (!t.is_connected()) return "";
  if (db::choose_dbms(t.dbms).family == db::Family::Sqlite) return "SQLITE";
  std::string p = rt::upper(rt::trim(t.sqlreturndata));
  if (p == "SAP DB" || p == "LIVECACHE" || p == "MAXDB") p = "SAP DB";
  return p;
}

}  // namespace

bool ini_db_settings::file_exists() {
  const std::string name = ini_.getfilename();
  if (name.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(session_drive(session_).map_path(name), ec);
}

bool isconnected(rt::Session& session) { return db::sqlca(session).dbhandle() != 0; }

void uof_dbdisconnect(rt::Session& session) {
  if (isconnected(session)) db::sqlca(session).disconnect();
}

bool uof_dbconnect(rt::Session& session, std::optional<u_nv_ini>& ini, std::string& as_erro,
                   const db_connect_options& options) {
  if (!ini) ini.emplace(session);
  ini_db_settings settings(session, *ini);
  return uof_dbconnect(session, settings, as_erro, options);
}

bool uof_dbconnect(rt::Session& session, db_settings& ini, std::string& as_erro,
                   const db_connect_options& options) {
  as_erro.clear();
  if (isconnected(session)) return true;
  db::Transaction& sqlca = db::sqlca(session);

  if (!ini.file_exists()) {
    as_erro = "Arquivo de inicialização " + ini.getfilename() + " não encontrado.";
    return false;
  }

  std::string dbms = ini.getstring("dbms", "");
  std::string dbparm = ini.getstring("dbparm", "");

  std::string password;  // the decrypted "ELogPass"
  const std::string stored = ini.getstring("ELogPass", "N/D");
  if (stored != "N/D" && !stored.empty()) {
    const std::string key = ini.getstring("ELogKey", "KZV");
    std::optional<std::string> plain;
    if (options.decrypt) plain = options.decrypt(stored, key);
    if (!plain) {
      as_erro = connect_error(-1, "A senha cifrada (ELogPass) não pode ser decifrada.");
      return false;
    }
    password = *plain;
  }

  const bool trace_db = options.trace_db ? *options.trace_db : u_nv_trace_db(session).isenabled();
  if (trace_db && !contains(dbms, "TRACE")) dbms = "TRACE " + dbms;

  const auto server_default = [&] {
    return ini.getstring("DefaultServerName", default_server_name);
  };

  bool sqlite_file = false;
  // The builds for the older runtime have no SQL Native Client family: such a DBMS is connected
  // as it is named, like any other product.
  if (build_profile(session).sql_native_client && contains(rt::lower(dbms), "microsoft")) {
    sqlca.dbms = contains(rt::lower(dbms), "trace") ? "TRACE SNC SQL Native Client(OLE DB)"
                                                    : "SNC SQL Native Client(OLE DB)";
    sqlca.servername = ini.getstring("ServerName", server_default());
    sqlca.logid = ini.getstring("LogId", "sa");
    sqlca.logpass = ini.getstring("LogPass", password);
    sqlca.autocommit = false;
    // Provider and database are quoted as DBParm values, so a value cannot add an item.
    sqlca.dbparm = "Provider=" + db::quote_dbparm_value(ini.getstring("Provider", "SQLNCLI10")) +
                   ",Database=" + db::quote_dbparm_value(ini.getstring("Database", "QUORIN")) +
                   ",DisableBind=1" + ",StaticBind=0" + ",TrimSpaces=1" + ",OJSyntax='ANSI'" +
                   ",DateTimeFormat='\\''yyyy-mm-dd hh:mm:ss.fff\\'''" +
                   ",ConnectOption='SQL_DRIVER_CONNECT,SQL_DRIVER_NOPROMPT,SQL_INTEGRATED_SECURITY,"
                   "SQL_IS_ON'";
  } else if (contains(dbms, "ODBC") || contains(dbms, "JDBC")) {
    sqlca.dbms = dbms;
    sqlca.logid = ini.getstring("LogId", "");
    sqlca.servername = ini.getstring("ServerName", "");
    sqlca.database = ini.getstring("Database", "");
    sqlca.userid = ini.getstring("UserId", "");
    sqlca.logpass = ini.getstring("LogPass", "");
    const std::string jparm = ini.getstring("JParm", "");
    if (!jparm.empty()) {
      dbparm = jparm;
    } else if (!password.empty() && contains(rt::upper(dbparm), "PWD=")) {
      dbparm = rewrite_pwd(dbparm, password);
    }
    append_connect_options(dbparm);
    sqlca.dbparm = dbparm;
  } else {
    sqlca.dbms = dbms;
    sqlca.logid = ini.getstring("LogId", "sa");
    sqlca.servername = ini.getstring("ServerName", server_default());
    sqlca.database = ini.getstring("Database", "QUORIN");
    sqlca.userid = ini.getstring("UserId", "sa");
    sqlca.logpass = ini.getstring("LogPass", "");
    if (!password.empty()) sqlca.logpass = password;
    append_connect_options(dbparm);
    sqlca.dbparm = dbparm;
    sqlite_file = db::choose_dbms(dbms).family == db::Family::Sqlite;
  }

  if (sqlite_file) {
    // Database names the file, as a Windows path under the session's drive. A missing file is a
    // failed connect, never a new empty database.
    const std::string windows_path = sqlca.database;
    const auto host = session_drive(session).map_path(windows_path);
    std::error_code ec;
    if (windows_path.empty() || !std::filesystem::is_regular_file(host, ec)) {
      as_erro = connect_error(-1, "O arquivo do banco de dados " +
                                      session_drive(session).full_path_name(windows_path) +
                                      " não existe.");
      return false;
    }
    sqlca.database = host.string();
  }

  sqlca.connect();
  if (sqlca.sqlcode != 0) {
    as_erro = without_secrets(connect_error(sqlca.sqlcode, sqlca.sqlerrtext),
                              {&password, &sqlca.logpass});
    return false;
  }

  if (contains(sqlca.dbms, "ODBC")) {
    const std::string p = rt::upper(sqlca.sqlreturndata);
    sqlca.database = (p == "SAP DB" || p == "LIVECACHE" || p == "MAXDB") ? "SAP DB" : p;
  }
  if (contains(sqlca.dbms, "JDBC")) sqlca.database = "SAP DB";

  if (f_is_oracle(session)) {
    std::string error;
    if (!f_check_oracle_lang(session, error)) {
      as_erro = "Erro ajustando linguagem de conexão do oracle.\n" +
                without_secrets(error, {&password, &sqlca.logpass});
      return false;
    }
  }
  return true;
}

bool f_check_oracle_lang(rt::Session& session, std::string& as_error) {
  db::Transaction& sqlca = db::sqlca(session);
  db::Row row;
  sqlca.select_into("SELECT value FROM NLS_SESSION_PARAMETERS WHERE parameter ='NLS_LANGUAGE'", {},
                    row);
  if (sqlca.sqlcode != 0 || row.empty()) return true;
  if (!row[0].is_null() && row[0].to_string() == "AMERICAN") return true;
  sqlca.execute_immediate(
      "ALTER SESSION SET NLS_LANGUAGE='AMERICAN' NLS_TERRITORY= 'AMERICA' NLS_CURRENCY= '$' "
      "NLS_ISO_CURRENCY= 'AMERICA' NLS_NUMERIC_CHARACTERS= '.,' NLS_DATE_FORMAT= 'DD-MON-RR' "
      "NLS_DATE_LANGUAGE= 'AMERICAN' ");
  if (sqlca.sqlcode != 0) {
    as_error = sqlca.sqlerrtext;
    return false;
  }
  return true;
}

// The product tests look at the connection: the interface DBMS names and the product the driver
// reported, never a database or file name (a file "oracle.db" on SQLite is no Oracle).
bool f_is_mssql(rt::Session& session) {
  const db::Transaction& sqlca = db::sqlca(session);
  const std::string dbms = rt::upper(sqlca.dbms);
  const std::string product = product_text(sqlca);
  return contains(dbms, "MSS") || contains(dbms, "SNC") || contains(product, "MSS") ||
         contains(product, "MICROSOFT SQL SERVER");
}

bool f_is_oracle(rt::Session& session) {
  const db::Transaction& sqlca = db::sqlca(session);
  return contains(rt::upper(sqlca.dbms), "ORAC") || contains(product_text(sqlca), "ORAC");
}

bool f_is_sapdb(rt::Session& session) {
  const std::string product = product_text(db::sqlca(session));
  return product == "SAP DB" || contains(product, "MAXDB");
}

}  // namespace quorin
