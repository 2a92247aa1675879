// Tests of the database session: the connection families with in-memory settings and a fake
// driver (the exact DBMS and DBParm texts), product recognition, a missing settings file and a
// failed connect, the Oracle language fix, and real connects to SQLite through its own interface
// and through its ODBC driver from settings files the test writes.
#include "base/db_session.h"

#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "base/build_profile.h"
#include "base/db_error.h"
#include "base/db_product.h"
#include "base/fake_driver_test.h"
#include "base/request_scope_test.h"
#include "platform/db/session_transaction.h"
#include "platform/db/test_backends.h"
#include "platform/db/trace.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace win = platform::win;
namespace fs = std::filesystem;
using testing::FakeWorld;

constexpr const char* kOptions =
    "ConnectOption ='SQL_DRIVER_CONNECT,SQL_DRIVER_NOPROMPT;',CommitOnDisconnect='No'";
constexpr const char* kOleDbParm =
    "Provider='SQLNCLI10',Database='QUORIN',DisableBind=1,StaticBind=0,TrimSpaces=1,"
    "OJSyntax='ANSI',DateTimeFormat='\\''yyyy-mm-dd hh:mm:ss.fff\\''',"
    "ConnectOption='SQL_DRIVER_CONNECT,SQL_DRIVER_NOPROMPT,SQL_INTEGRATED_SECURITY,SQL_IS_ON'";

std::string oledb_parm(const std::string& provider, const std::string& database) {
  std::string out = kOleDbParm;
  out.replace(out.find("SQLNCLI10"), 9, provider);
  out.replace(out.find("QUORIN"), 6, database);
  return out;
}

using Keys = std::map<std::string, std::string>;

// Settings of section "quorin" held in memory; counts the keys read.
class MapSettings final : public db_settings {
 public:
  explicit MapSettings(std::map<std::string, std::string> keys, bool exists = true)
      : keys_(std::move(keys)), exists_(exists) {}
  std::string getfilename() override { return "C:\\quorin\\quorin.ini"; }
  bool file_exists() override { return exists_; }
  std::string getstring(const std::string& key, const std::string& def) override {
    ++reads;
    auto it = keys_.find(key);
    return it == keys_.end() ? def : it->second;
  }
  int reads = 0;

 private:
  std::map<std::string, std::string> keys_;
  bool exists_;
};

// The cipher stand-in: "cifra:" + plain under the key "KZV".
std::optional<std::string> fake_decrypt(const std::string& stored, const std::string& key) {
  if (key != "KZV" || stored.rfind("cifra:", 0) != 0) return std::nullopt;
  return stored.substr(6);
}

class DbSession : public ::testing::Test {
 protected:
  DbSession() { testing::use_fake(db::sqlca(*session), world); }
  db::Transaction& sqlca() { return db::sqlca(*session); }
  db_connect_options options(bool trace = false) {
    db_connect_options o;
    o.decrypt = fake_decrypt;
    o.trace_db = trace;
    return o;
  }

  win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> session = testing::make_session(tmp.path() / "drive");
  FakeWorld world;
};

TEST_F(DbSession, FamiliesSetTheTransactionFromTheSettings) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> keys;
    bool trace;
    const char* product;
    // expected
    std::string dbms, dbparm, servername, logid, logpass, database, userid;
    bool autocommit;
  };
  const std::string odbc_pwd = std::string("ConnectString='DSN=q;UID=app;PWD=s3nha',") + kOptions;
  const Case cases[] = {
      {"no dbms: other interfaces with their defaults", {}, false, "X",
       "", kOptions, "localhost", "sa", "", "QUORIN", "sa", false},
      {"microsoft in any case: the OLE DB text, dbparm dropped, the decrypted password",
       {{"dbms", "MicroSoft SQL"}, {"dbparm", "Ignored=1"}, {"ELogPass", "cifra:s3nha"}}, false,
       "Microsoft SQL Server", "SNC SQL Native Client(OLE DB)", kOleDbParm, "localhost", "sa",
       "s3nha", "", "", false},
      {"OLE DB with the trace on",
       {{"dbms", "microsoft"}, {"ServerName", "srv1"}, {"LogId", "app"}}, true,
       "Microsoft SQL Server", "TRACE SNC SQL Native Client(OLE DB)", kOleDbParm, "srv1", "app",
       "", "", "", false},
      {"OLE DB: a LogPass key wins over ELogPass; Provider and Database keys",
       {{"dbms", "Microsoft"}, {"LogPass", "chave"}, {"ELogPass", "cifra:s3nha"},
        {"Provider", "MSOLEDBSQL"}, {"Database", "HOSP"}, {"DefaultServerName", "central"}},
       false, "Microsoft SQL Server", "SNC SQL Native Client(OLE DB)",
       oledb_parm("MSOLEDBSQL", "HOSP"), "central", "sa",
       "chave", "", "", false},
      {"ODBC: pwd= in lower case is rewritten whole, options after a comma",
       {{"dbms", "ODBC"}, {"dbparm", "ConnectString='DSN=q;UID=app;pwd=velha'"},
        {"ELogPass", "cifra:s3nha"}, {"LogId", "app"}}, false, "MaxDB",
       "ODBC", odbc_pwd, "", "app", "", "SAP DB", "", false},
      {"ODBC: JParm replaces dbparm",
       {{"dbms", "ODBC"}, {"dbparm", "ConnectString='DSN=q'"}, {"JParm", "ConnectString='DSN=j'"}},
       false, "Microsoft SQL Server", "ODBC", std::string("ConnectString='DSN=j',") + kOptions, "",
       "", "", "MICROSOFT SQL SERVER", "", false},
      {"ODBC without dbparm: the options alone; the database is the product reported",
       {{"dbms", "TRACE ODBC"}, {"Database", "x"}, {"UserId", "u"}, {"LogPass", "p"}}, true,
       "PostgreSQL", "TRACE ODBC", kOptions, "", "", "p", "POSTGRESQL", "u", false},
      {"JDBC counts as SAP DB",
       {{"dbms", "JDBC"}, {"dbparm", "ConnectString='DSN=j'"}}, false, "Whatever",
       "JDBC", std::string("ConnectString='DSN=j',") + kOptions, "", "", "", "SAP DB", "", false},
      {"other interfaces: a decrypted password wins over LogPass",
       {{"dbms", "SQLITE"}, {"dbparm", "Timeout=5"}, {"LogPass", "lp"},
        {"ELogPass", "cifra:s3nha"}, {"Database", "QUORIN"}}, false, "SQLite",
       "SQLITE", std::string("Timeout=5,") + kOptions, "localhost", "sa", "s3nha", "", "sa", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = testing::make_session(tmp.path() / "drive");
    FakeWorld w;
    w.product = c.product;
    testing::use_fake(db::sqlca(*s), w);
    MapSettings settings(c.keys);
    std::string erro;
    const bool ok = uof_dbconnect(*s, settings, erro, options(c.trace));
    auto& t = db::sqlca(*s);
    EXPECT_EQ(t.dbms, c.dbms);
    EXPECT_EQ(t.dbparm, c.dbparm);
    EXPECT_EQ(t.servername, c.servername);
    EXPECT_EQ(t.logid, c.logid);
    EXPECT_EQ(t.logpass, c.logpass);
    if (c.dbms != "SQLITE") {
      EXPECT_EQ(t.database, c.database);  // SQLite: the mapped file
    }
    EXPECT_EQ(t.userid, c.userid);
    EXPECT_EQ(t.autocommit, c.autocommit);
    if (c.dbms.empty() || c.dbms == "SQLITE") {
      // No interface named, or an SQLite file that does not exist: no connection.
      EXPECT_FALSE(ok);
      EXPECT_EQ(erro.rfind("Erro na conexão com o Banco de Dados. (-1)\r\n", 0), 0u) << erro;
    } else {
      EXPECT_TRUE(ok) << erro;
      EXPECT_TRUE(isconnected(*s));
    }
    EXPECT_EQ(erro.find("s3nha"), std::string::npos) << erro;
  }
}

// The builds for the older runtime have no SQL Native Client family: a Microsoft DBMS is
// connected as it is named, with the other interfaces' settings.
TEST_F(DbSession, SqlNativeClientFamilyOnlyInTheBuildsThatHaveIt) {
  struct Case {
    const BuildProfile* profile;
    std::string dbms, dbparm, database;
  };
  const Case cases[] = {
      {&orvexcom11_profile(), "SNC SQL Native Client(OLE DB)", kOleDbParm, ""},
      {&quorincom11_profile(), "SNC SQL Native Client(OLE DB)", kOleDbParm, ""},
      {&orvexcom_profile(), "Microsoft", std::string("Timeout=5,") + kOptions, "HOSP"},
      {&quorincom_profile(), "Microsoft", std::string("Timeout=5,") + kOptions, "HOSP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile->name);
    auto s = testing::make_session(tmp.path() / "drive");
    set_build_profile(*s, *c.profile);
    FakeWorld w;
    w.product = "Microsoft SQL Server";
    testing::use_fake(db::sqlca(*s), w);
    MapSettings settings(Keys{{"dbms", "Microsoft"}, {"dbparm", "Timeout=5"}, {"Database", "HOSP"}});
    std::string erro;
    EXPECT_TRUE(uof_dbconnect(*s, settings, erro, options())) << erro;
    const auto& t = db::sqlca(*s);
    EXPECT_EQ(t.dbms, c.dbms);
    if (c.database.empty()) {
      EXPECT_EQ(t.dbparm.rfind("Provider=", 0), 0u) << t.dbparm;
    } else {
      EXPECT_EQ(t.dbparm, c.dbparm);
      EXPECT_EQ(t.database, c.database);
    }
  }
}

TEST_F(DbSession, SecondConnectReadsNothing) {
  MapSettings settings(Keys{{"dbms", "ODBC"}});
  std::string erro;
  ASSERT_TRUE(uof_dbconnect(*session, settings, erro, options()));
  const int reads = settings.reads;
  sqlca().dbparm = "changed";
  EXPECT_TRUE(uof_dbconnect(*session, settings, erro, options()));
  EXPECT_EQ(settings.reads, reads);
  EXPECT_EQ(sqlca().dbparm, "changed");
  EXPECT_EQ(world.connects.size(), 1u);
}

TEST_F(DbSession, PasswordRewriteLeavesNothingOfTheOldValue) {
  // The new password has a ";", so inside a connect string it must be braced to add no key.
  struct Case {
    const char* dbparm;
    const char* expected;  // before the connect options
  } cases[] = {
      {"ConnectString='DSN=q;pwd=velha;UID=a'", "ConnectString='DSN=q;PWD={n;ova};UID=a'"},
      {"ConnectString='DSN=q;Pwd={a;b}'", "ConnectString='DSN=q;PWD={n;ova}'"},
      {"PWD=velha,Timeout=5", "PWD='n;ova',Timeout='5'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dbparm);
    auto s = testing::make_session(tmp.path() / "drive");
    FakeWorld w;
    testing::use_fake(db::sqlca(*s), w);
    MapSettings settings({{"dbms", "ODBC"}, {"dbparm", c.dbparm}, {"ELogPass", "cifra:n;ova"}});
    std::string erro;
    ASSERT_TRUE(uof_dbconnect(*s, settings, erro, options())) << erro;
    EXPECT_EQ(db::sqlca(*s).dbparm, std::string(c.expected) + "," + kOptions);
  }
}

TEST_F(DbSession, ProductIsDecidedFromTheConnection) {
  struct Case {
    const char* dbms;
    const char* database;
    const char* product;  // reported by the driver; nullptr: not connected
    bool mssql, oracle, sapdb;
  } cases[] = {
      {"ODBC", "ORACLE_MSS_MAXDB", "PostgreSQL", false, false, false},  // the name does not count
      {"ODBC", "", "Oracle", false, true, false},
      {"ODBC", "", "Microsoft SQL Server", true, false, false},
      {"ODBC", "", "MaxDB", false, false, true},
      {"ODBC", "", "SAP DB", false, false, true},
      {"ODBC", "", "LiveCache", false, false, true},
      {"JDBC", "", "Anything", false, false, true},
      {"SNC SQL Native Client(OLE DB)", "", "Microsoft SQL Server", true, false, false},
      {"ODBC", "MICROSOFT SQL SERVER", nullptr, false, false, false},
      {"TRACE MSS Microsoft SQL Server", "", nullptr, true, false, false},  // the interface's name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbms) + " / " + (c.product ? c.product : "-"));
    auto s = testing::make_session(tmp.path() / "drive");
    FakeWorld w;
    auto& t = db::sqlca(*s);
    testing::use_fake(t, w);
    t.dbms = c.dbms;
    t.dbparm = "ConnectString='DSN=x'";
    t.database = c.database;
    if (c.product) {
      w.product = c.product;
      t.connect();
      ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    }
    EXPECT_EQ(f_is_mssql(*s), c.mssql);
    EXPECT_EQ(f_is_oracle(*s), c.oracle);
    EXPECT_EQ(f_is_sapdb(*s), c.sapdb);
  }
}

TEST_F(DbSession, MissingSettingsFileStopsTheConnect) {
  MapSettings settings(Keys{{"dbms", "ODBC"}}, /*exists=*/false);
  std::string erro;
  EXPECT_FALSE(uof_dbconnect(*session, settings, erro, options()));
  EXPECT_EQ(erro, "Arquivo de inicialização C:\\quorin\\quorin.ini não encontrado.");
  EXPECT_EQ(settings.reads, 0);
  EXPECT_EQ(sqlca().dbms, "");

  // A client settings file that does not exist stops it though the main file exists.
  win::testing::write_bytes(tmp.path() / "drive" / "quorin" / "quorin.ini", "[quorin]\ndbms=ODBC\n");
  testing::RequestScope scope(testing::request_with(5, {{"root", "cliente1"}}));
  std::optional<u_nv_ini> ini;
  EXPECT_FALSE(uof_dbconnect(*session, ini, erro, options()));
  EXPECT_EQ(erro, "Arquivo de inicialização C:\\quorin\\webclientes\\cliente1\\quorin.ini não encontrado.");
  EXPECT_TRUE(ini.has_value());
  EXPECT_TRUE(world.connects.empty());
}

TEST_F(DbSession, FailedConnectNamesTheDriversTextWithoutThePassword) {
  world.connect_error = db::DbError(18456, "Login failed for user 'app' (password s3nha)");
  MapSettings settings({{"dbms", "ODBC"}, {"dbparm", "ConnectString='DSN=q;PWD=x'"},
                        {"ELogPass", "cifra:s3nha"}});
  std::string erro;
  EXPECT_FALSE(uof_dbconnect(*session, settings, erro, options()));
  EXPECT_EQ(erro, "Erro na conexão com o Banco de Dados. (-1)\r\n"
                  "Login failed for user 'app' (password ***)");
  EXPECT_FALSE(isconnected(*session));

  // A stored password the cipher cannot read is a failed connect, not an empty password.
  MapSettings bad({{"dbms", "ODBC"}, {"ELogPass", "garbage"}});
  EXPECT_FALSE(uof_dbconnect(*session, bad, erro, options()));
  EXPECT_EQ(erro, "Erro na conexão com o Banco de Dados. (-1)\r\n"
                  "A senha cifrada (ELogPass) não pode ser decifrada.");
  db_connect_options no_cipher;
  no_cipher.trace_db = false;
  MapSettings stored({{"dbms", "ODBC"}, {"ELogPass", "cifra:s3nha"}});
  EXPECT_FALSE(uof_dbconnect(*session, stored, erro, no_cipher));
}

// Every trace line of a transaction.
struct LinesSink final : db::TraceSink {
  void trace(const db::TraceEvent& event) override { lines.push_back(db::format_trace_line(event)); }
  std::vector<std::string> lines;
};

TEST_F(DbSession, TracedConnectShowsNoPassword) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed connect" : "connect");
    auto s = testing::make_session(tmp.path() / "drive");
    FakeWorld w;
    if (fails) w.connect_error = db::DbError(28000, "Login failed");
    auto& t = db::sqlca(*s);
    testing::use_fake(t, w);
    auto sink = std::make_shared<LinesSink>();
    t.set_trace_sink(sink);
    MapSettings settings(Keys{{"dbms", "ODBC"}, {"LogPass", "outra"},
                              {"dbparm", "ConnectString='DSN=q;PWD=x'"}, {"ELogPass", "cifra:s3nha"}});
    std::string erro;
    EXPECT_EQ(uof_dbconnect(*s, settings, erro, options(/*trace=*/true)), !fails);
    EXPECT_EQ(t.dbms, "TRACE ODBC");
    ASSERT_FALSE(sink->lines.empty());
    for (const auto& line : sink->lines) {
      EXPECT_EQ(line.find("s3nha"), std::string::npos) << line;
      EXPECT_EQ(line.find("outra"), std::string::npos) << line;
    }
    EXPECT_EQ(erro.find("s3nha"), std::string::npos) << erro;
  }
}

TEST_F(DbSession, OracleLanguageFix) {
  const std::string alter =
      "ALTER SESSION SET NLS_LANGUAGE='AMERICAN' NLS_TERRITORY= 'AMERICA' NLS_CURRENCY= '$' "
      "NLS_ISO_CURRENCY= 'AMERICA' NLS_NUMERIC_CHARACTERS= '.,' NLS_DATE_FORMAT= 'DD-MON-RR' "
      "NLS_DATE_LANGUAGE= 'AMERICAN'";  // the layer sends it without the final blank
  const std::string query = "SELECT value FROM NLS_SESSION_PARAMETERS WHERE parameter ='NLS_LANGUAGE'";
  struct Case {
    const char* name;
    const char* language;
    bool query_fails, alter_fails;
    bool ok;
    std::vector<std::string> statements;
    std::string erro;
  } cases[] = {
      {"another language is set to AMERICAN", "BRAZILIAN PORTUGUESE", false, false, true,
       {query, alter}, ""},
      {"AMERICAN already", "AMERICAN", false, false, true, {query}, ""},
      {"a failed query is no failure", "X", true, false, true, {query}, ""},
      {"a failed ALTER fails the connect", "X", false, true, false, {query, alter},
       "Erro ajustando linguagem de conexão do oracle.\nORA-12705: invalid NLS parameter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = testing::make_session(tmp.path() / "drive");
    FakeWorld w;
    w.product = "Oracle";
    w.nls_language = c.language;
    if (c.query_fails) w.failing.emplace("SELECT value", db::DbError(942, "ORA-00942: no table"));
    if (c.alter_fails)
      w.failing.emplace("ALTER SESSION", db::DbError(12705, "ORA-12705: invalid NLS parameter"));
    testing::use_fake(db::sqlca(*s), w);
    MapSettings settings(Keys{{"dbms", "ODBC"}});
    std::string erro;
    EXPECT_EQ(uof_dbconnect(*s, settings, erro, options()), c.ok);
    EXPECT_EQ(erro, c.erro);
    EXPECT_EQ(w.statements, c.statements);
    EXPECT_TRUE(isconnected(*s));  // still connected after a failed fix
  }
}

// Real connections from settings files the test writes.
class DbSessionFiles : public ::testing::Test {
 protected:
  fs::path drive() const { return tmp.path() / "drive"; }
  void write_ini(const std::string& text) {
    win::testing::write_bytes(drive() / "quorin" / "quorin.ini", text);
  }
  void make_database(const fs::path& file) {
    fs::create_directories(file.parent_path());
    db::Transaction t;
    t.dbms = "SQLITE";
    t.database = file.string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.execute("CREATE TABLE t (id INTEGER PRIMARY KEY)");
    t.commit();
    t.disconnect();
  }
  db_connect_options options() {
    db_connect_options o;
    o.trace_db = false;
    return o;
  }

  win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> session = testing::make_session(drive());
};

TEST_F(DbSessionFiles, SqliteThroughItsOwnInterface) {
  const fs::path file = drive() / "quorin" / "oracle_mss.db";  // the name makes no product
  make_database(file);
  write_ini("[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\oracle_mss.db\ndbparm=Timeout=2000\n");
  std::optional<u_nv_ini> ini;
  std::string erro;
  ASSERT_TRUE(uof_dbconnect(*session, ini, erro, options())) << erro;
  auto& t = db::sqlca(*session);
  EXPECT_EQ(t.database, file.string());
  EXPECT_EQ(t.dbparm, std::string("Timeout=2000,") + kOptions);
  t.execute("INSERT INTO t (id) VALUES (1)");
  EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  EXPECT_FALSE(f_is_mssql(*session) || f_is_oracle(*session) || f_is_sapdb(*session));

  // A failed statement leaves the connection as it is: still connected, disconnect works.
  t.execute("INSERT INTO nowhere VALUES (1)");
  EXPECT_EQ(t.sqlcode, -1);
  EXPECT_TRUE(isconnected(*session));
  EXPECT_TRUE(uof_dbconnect(*session, ini, erro, options()));
  uof_dbdisconnect(*session);
  EXPECT_FALSE(isconnected(*session));
  uof_dbdisconnect(*session);  // nothing to do
  EXPECT_FALSE(isconnected(*session));
}

TEST_F(DbSessionFiles, MissingSqliteFileIsAConnectErrorNotANewDatabase) {
  write_ini("[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\novo.db\ndbparm=Create='Yes'\n");
  std::optional<u_nv_ini> ini;
  std::string erro;
  EXPECT_FALSE(uof_dbconnect(*session, ini, erro, options()));
  EXPECT_EQ(erro, "Erro na conexão com o Banco de Dados. (-1)\r\n"
                  "O arquivo do banco de dados C:\\quorin\\novo.db não existe.");
  EXPECT_FALSE(fs::exists(drive() / "quorin" / "novo.db"));
  EXPECT_FALSE(isconnected(*session));
}

TEST_F(DbSessionFiles, SqliteThroughOdbc) {
  const fs::path file = drive() / "quorin" / "quorin.db";
  make_database(file);
  const std::string cs = db::odbc_connect_item(
                             "Driver", std::string(db::testing::kOdbcDir) + "libsqlite3odbc.so") +
                         ";" + db::odbc_connect_item("Database", file.string());
  write_ini("[quorin]\ndbms=ODBC\ndbparm=ConnectString=" + db::quote_dbparm_value(cs) + "\n");
  std::optional<u_nv_ini> ini;
  std::string erro;
  ASSERT_TRUE(uof_dbconnect(*session, ini, erro, options())) << erro;
  auto& t = db::sqlca(*session);
  EXPECT_EQ(t.database, "SQLITE");  // the product the driver reports
  EXPECT_EQ(t.dbparm, "ConnectString=" + db::quote_dbparm_value(cs) + "," + kOptions);
  t.execute("INSERT INTO t (id) VALUES (2)");
  EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  EXPECT_FALSE(f_is_mssql(*session) || f_is_oracle(*session) || f_is_sapdb(*session));
  // SQLite's error texts through its ODBC driver.
  t.execute("INSERT INTO t (id) VALUES (2)");
  ASSERT_EQ(t.sqlcode, -1);
  const long code = t.sqldbcode;
  EXPECT_EQ(f_remote_erro_sql(*session, "Gravando"),
            "Gravando\nRegistro Duplicado. (" + std::to_string(code) + ")");
  uof_dbdisconnect(*session);
  EXPECT_FALSE(isconnected(*session));
}

}  // namespace
}  // namespace quorin
