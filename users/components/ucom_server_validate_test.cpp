// Tests of the connection check: through comhost on the embedded default against a good and a
// bad settings file, over SQLite's ODBC driver for the parameter checks (SQLite is neither
// Oracle nor SAP DB, so its outer-join item can never be right), and the parameter rules per
// product as a table. No message shows a password.
#include "users/components/ucom_server_validate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "tools/comhost/comhost_test_support.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using quorin::comhost::testing::comhost;
using quorin::comhost::testing::DriveTest;
using quorin::comhost::testing::line;
using quorin::comhost::testing::Outcome;

class ServerValidate : public DriveTest {
 protected:
  ServerValidate() : DriveTest("quorin-ucom-validate-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin");
    platform::db::Transaction setup;
    setup.dbms = "SQLITE";
    setup.database = (drive_ / "quorin" / "app.db").string();
    setup.dbparm = "Create='Yes'";
    setup.connect();
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    setup.execute("CREATE TABLE t (id INTEGER)");
    setup.commit();
    ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
    ASSERT_EQ(comhost({"register", QUORIN_QUORIN_MODULE}).status, 0);
  }
  void settings(const std::string& text) { std::ofstream(drive_ / "quorin" / "quorin.ini") << text; }
  std::string check(const std::string& progid = "orvex11.ucom_server_validate") {
    Outcome r = comhost({"call", progid, "--", "uof_dbconnection", "--", "uof_get_msg"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("segredo"), std::string::npos) << "a password shown\n" << r.out;
    return r.out;
  }
  std::string odbc(const std::string& items) {
    return "[quorin]\ndbms=ODBC\nLogPass=segredo\ndbparm=\"ConnectString='Driver=/usr/lib/x86_64-linux-gnu/odbc/"
           "libsqlite3odbc.so;Database=" +
           (drive_ / "quorin" / "app.db").string() + ";PWD=segredo'" + items + "\"\n";
  }
};

TEST_F(ServerValidate, AGoodSettingsFileValidates) {
  settings("[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\nLogPass=segredo\n");
  for (const char* progid : {"orvex11.ucom_server_validate", "quorin11.ucom_server_validate"}) {
    const std::string out = check(progid);
    EXPECT_NE(out.find(line("uof_dbconnection", "1")), std::string::npos) << progid << out;
    EXPECT_NE(out.find(line("uof_get_msg", "\"<div class='msg sucess'>Conexão com o Banco de Dados validada!</div>\"")),
              std::string::npos)
        << progid << out;
  }
}

TEST_F(ServerValidate, ABadSettingsFileIsAFailureWithItsText) {
  struct Case {
    const char* settings;  // nullptr: no settings file
    const char* text;      // the connect's own message
  };
  const Case cases[] = {
      {"[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\falta.db\nLogPass=segredo\n", "falta.db não existe."},
      {nullptr, "Arquivo de inicialização C:\\\\quorin\\\\quorin.ini não encontrado."},
      {"[quorin]\ndbms=ODBC\nLogPass=segredo\ndbparm=\"ConnectString='DSN=nenhum;PWD=segredo'\"\n", "<div class='msg error'>"},
  };
  for (const Case& c : cases) {
    if (c.settings) settings(c.settings);
    else fs::remove(drive_ / "quorin" / "quorin.ini");
    const std::string out = check();
    EXPECT_NE(out.find(line("uof_dbconnection", "-1")), std::string::npos) << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_NE(out.find("<div class='msg error'>Erro na conexão com o Banco de Dados.</div>\""), std::string::npos)
        << "the check's own message comes last\n" << out;
    EXPECT_EQ(out.find("validada"), std::string::npos) << out;
    const std::size_t first = out.find("<div class='msg error'>");
    EXPECT_EQ(out.find(out.substr(first, out.find("</div>", first) - first), first + 1), std::string::npos)
        << "the connect's message comes once\n" << out;
  }
}

TEST_F(ServerValidate, OdbcParametersAreChecked) {
  settings(odbc(",DisableBind=1,DelimitIdentifier='No',OJSyntax='PB'"));
  std::string out = check();
  EXPECT_NE(out.find(line("uof_dbconnection", "-1")), std::string::npos) << out;
  EXPECT_NE(out.find("\"<div class='msg error'>Configuração da conexão com o Banco de Dados incorreta.</div>"
                     "<div class='msg error'>faltou: OJSyntax=&#39;ojsyntax=&#39;pb&#39;&#39;</div>\""),
            std::string::npos)
      << "only the product's outer-join syntax is missing\n" << out;

  settings(odbc(",disablebind = 1"));
  out = check();
  EXPECT_NE(out.find("Configuração da conexão com o Banco de Dados incorreta.</div>"
                     "<div class='msg error'>faltou: DelimitIdentifier=&#39;No&#39;</div>"
                     "<div class='msg error'>faltou: OJSyntax=&#39;&#39;</div>\""),
            std::string::npos)
      << out;
}

TEST(ServerValidateRules, ParametersPerProduct) {
  struct Case {
    const char* dbms;
    const char* database;
    const char* dbparm;
    std::vector<std::string> problems;
  };
  const std::string wrong = "Configuração da conexão com o Banco de Dados incorreta.";
  const Case cases[] = {
      {"ODBC", "ORACLE", "DisableBind=1,DelimitIdentifier='No',OJSyntax='PB'", {}},
      {"odbc", "ORACLE 19", "\"DisableBind=1,DelimitIdentifier='No',OJSyntax='PB'\"", {}},
      {"ODBC", "SAP DB", " disablebind = 1,DelimitIdentifier = 'NO' ,OJSyntax='ANSI'", {}},
      {"ODBC", "MAXDB", "DisableBind=1,DelimitIdentifier='No',OJSyntax='PB'", {wrong, "faltou: OJSyntax='ANSI'"}},
      {"ODBC", "ORACLE", "DisableBind=0,DelimitIdentifier='No',OJSyntax='ANSI',OJSyntax='PB'", {wrong, "faltou: DisableBind=1"}},
      {"ODBC", "ORACLE", "DisableBind=1,DelimitIdentifier='Yes',OJSyntax='PB',OJSyntax='ANSI'",
       {wrong, "faltou: DelimitIdentifier='No'", "faltou: OJSyntax='PB'"}},
      {"ODBC", "MICROSOFT SQL SERVER", "DisableBind=1,DelimitIdentifier='No',OJSyntax='ANSI'",
       {wrong, "faltou: OJSyntax='ojsyntax='ansi''"}},
      {"ODBC", "MICROSOFT SQL SERVER", "", {wrong, "faltou: DisableBind=1", "faltou: DelimitIdentifier='No'", "faltou: OJSyntax=''"}},
      {"TRACE ODBC", "ORACLE", "", {}},
      {"SNC SQL Native Client(OLE DB)", "QUORIN", "", {}},
      {"SQLITE", "x.db", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ucom_server_validate::configuration_problems(c.dbms, c.database, c.dbparm), c.problems)
        << c.dbms << " / " << c.database << " / " << c.dbparm;
}

}  // namespace
}  // namespace quorin
