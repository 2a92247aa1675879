// Tests of the database error texts: the table of every product for a normal user and for the
// support login, the message and rollback of the last failed statement, the runtime error, and
// real SQLite constraint failures through the fifth table.
#include "base/db_error.h"

#include <memory>

#include <gtest/gtest.h>

#include "base/fake_driver_test.h"
#include "base/request_scope_test.h"
#include "platform/db/session_transaction.h"
#include "platform/win/debug_output.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace win = platform::win;
using testing::FakeWorld;
using P = db_error_product;

constexpr const char* kDup = "Registro Duplicado.";
constexpr const char* kIdx = "Campo de Índice não pode sofrer alteração.";
constexpr const char* kRef = "Operação Impedida. Existem referências para este registro.";

// A session whose sqlca is connected through the fake to `product`.
struct Connected {
  Connected(const win::testing::TempFolder& tmp, const std::string& dbms, const std::string& product)
      : session(testing::make_session(tmp.path() / "drive")) {
    world.product = product;
    auto& t = db::sqlca(*session);
    testing::use_fake(t, world);
    t.dbms = dbms;
    t.dbparm = "ConnectString='DSN=x'";
    t.connect();
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  }
  FakeWorld world;
  std::shared_ptr<rt::Session> session;
};

TEST(DbError, ProductOfTheConnection) {
  win::testing::TempFolder tmp;
  struct Case {
    const char* dbms;
    const char* product;
    P expected;
  } cases[] = {
      {"ODBC", "MaxDB", P::sapdb},          {"JDBC", "x", P::sapdb},
      {"ODBC", "Microsoft SQL Server", P::mssql}, {"SNC SQL Native Client(OLE DB)", "x", P::mssql},
      {"ODBC", "Oracle", P::oracle},        {"ODBC", "SQLite", P::sqlite},
      {"ODBC", "PostgreSQL", P::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbms) + " " + c.product);
    Connected db(tmp, c.dbms, c.product);
    EXPECT_EQ(f_db_error_product(*db.session), c.expected);
  }
}

TEST(DbError, TablesOfEveryProduct) {
  struct Case {
    P product;
    long code;
    std::string text;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      // SAP DB / MaxDB
      {P::sapdb, 200, "Duplicate key", kDup},
      {P::sapdb, -127, "x", kIdx},
      {P::sapdb, -8004, "x", "Tamanho de campo excedido."},
      {P::sapdb, 300, "x", kRef},
      {P::sapdb, 350, "x", kRef},
      {P::sapdb, 360, "x", kRef},
      {P::sapdb, -5005, "Missing non-NULL value:CLI_NOME\r\nmore",
       "O campo [CLI_NOME] deve ser preenchido. \nNenhum dado foi gravado."},
      {P::sapdb, -5005, "Missing value", std::nullopt},  // no marker: no fixed offset either
      {P::sapdb, -1, "[x] General error;-1 Valor inválido No change", "Valor inválido"},
      {P::sapdb, -1, "No change General error;-1 x", std::nullopt},
      {P::sapdb, -1, "General error;-1 x", std::nullopt},
      {P::sapdb, 2627, "x", std::nullopt},
      // SQL Server
      {P::mssql, 2627, "Violation of PRIMARY KEY constraint", kDup},
      {P::mssql, 547, "The DELETE statement conflicted", kRef},
      {P::mssql, 233, "The column 'CLI_NOME' in table 'cli' cannot be null.",
       "O campo ['CLI_NOME'] deve ser preenchido."},
      {P::mssql, 515,
       "Cannot insert the value NULL into column 'CLI_NOME', table 'q.dbo.cli'; column does not "
       "allow nulls. INSERT fails.",
       "O campo [CLI_NOME] deve ser preenchido."},
      {P::mssql, 515, "Cannot insert the value NULL", std::nullopt},
      {P::mssql, 233, "short", std::nullopt},
      {P::mssql, 50000, "Saldo insuficiente No change", "Saldo insuficiente "},
      {P::mssql, 50000, "Outro erro", std::nullopt},
      // Oracle
      {P::oracle, 1, "ORA-00001: unique constraint (Q.PK_CLI) violated", "Registro Duplicado"},
      {P::oracle, 1400, "ORA-01400: cannot insert NULL into (\"Q\".\"CLI\".\"CLI_NOME\")",
       "O campo [CLI_NOME] deve ser preenchido"},
      {P::oracle, 1400, "ORA-01400: cannot insert NULL", std::nullopt},
      {P::oracle, 2292, "ORA-02292: integrity constraint violated - child record found", kRef},
      {P::oracle, 2290, "ORA-02290: check constraint (SCHEMA.CK_VALOR_POSITIVO) violated",
       "CK VALOR POSITIVO"},
      {P::oracle, 2290, "ORA-02290: check constraint violated", std::nullopt},
      // Other products
      {P::other, -193, "x", kDup},
      {P::other, -127, "x", kIdx},
      {P::other, -198, "x", kRef},
      {P::other, -195, "Column 'cli_nome' in table 'cli' cannot be NULL",
       "O campo [cli_nome] deve ser preenchido. \nNenhum dado foi gravado."},
      {P::other, -195, "cannot be NULL", std::nullopt},
      {P::other, 2627, "x", std::nullopt},
      // SQLite (extended codes through its own interface, 19 through its ODBC driver)
      {P::sqlite, 2067, "UNIQUE constraint failed: cli.cli_cpf", kDup},
      {P::sqlite, 1555, "UNIQUE constraint failed: cli.cli_cod", kDup},
      {P::sqlite, 19, "UNIQUE constraint failed: cli.cli_cpf (19)", kDup},
      {P::sqlite, 787, "FOREIGN KEY constraint failed", kRef},
      {P::sqlite, 1299, "NOT NULL constraint failed: cli.cli_nome",
       "O campo [cli_nome] deve ser preenchido. \nNenhum dado foi gravado."},
      {P::sqlite, 19, "NOT NULL constraint failed: cli.cli_nome (19)",
       "O campo [cli_nome] deve ser preenchido. \nNenhum dado foi gravado."},
      {P::sqlite, 275, "CHECK constraint failed: ck_valor_positivo", "ck valor positivo"},
      {P::sqlite, 1, "no such table: cli", std::nullopt},
      {P::sqlite, 1299, "NOT NULL constraint failed: ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.product)) + " " + std::to_string(c.code) + " " +
                 c.text);
    EXPECT_EQ(db_error_message(c.product, c.code, c.text), c.message);
  }
}

// f_db_error per product for a normal login and for the support login (the default and one set
// in the settings file).
TEST(DbError, SupportLoginSeesTheDatabaseText) {
  win::testing::TempFolder tmp;
  struct Case {
    const char* product;
    long code;
    const char* text;
    const char* message;  // nullptr: the text itself
  } cases[] = {
      {"MaxDB", 200, "Duplicate key", kDup},
      {"Microsoft SQL Server", 2627, "Violation of PRIMARY KEY constraint 'PK_cli'", kDup},
      {"Oracle", 1, "ORA-00001: unique constraint (Q.PK) violated", "Registro Duplicado"},
      {"PostgreSQL", -193, "duplicate", kDup},
      {"SQLite", 2067, "UNIQUE constraint failed: t.id", kDup},
      {"Microsoft SQL Server", 8152, "String or binary data would be truncated.", nullptr},
  };
  struct Login {
    const char* login;
    const char* setting;  // SupportLogin in the settings file, nullptr: none
    bool support;
  } logins[] = {
      {"joao", nullptr, false},     {"BROMELIAX", nullptr, true}, {"bromeliax", nullptr, false},
      {"BROMELIAX", "SUPORTE", false}, {"SUPORTE", "SUPORTE", true}, {"", "", false},
  };
  for (const Login& l : logins) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(l.login) + " " + c.product + " " + std::to_string(c.code));
      Connected db(tmp, "ODBC", c.product);
      const auto ini = tmp.path() / "drive" / "quorin" / "quorin.ini";
      std::filesystem::remove(ini);
      if (l.setting) win::testing::write_bytes(ini, std::string("[quorin]\nSupportLogin=") + l.setting + "\n");
      testing::RequestScope scope(testing::request_with(3, {{"userLoged", l.login}}));
      const std::string got = f_db_error(*db.session, c.code, c.text);
      if (!c.message) {
        EXPECT_EQ(got, c.text);
      } else if (l.support) {
        EXPECT_EQ(got, std::string(c.message) + "\n" + c.text);
      } else {
        EXPECT_EQ(got, c.message);
      }
    }
  }
}

TEST(DbError, RemoteErroSqlRollsBackAfterAFailure) {
  win::testing::TempFolder tmp;
  struct Case {
    const char* name;
    long code;
    const char* text;
    std::optional<std::string> p_msg;
    std::string expected;
  } cases[] = {
      {"translated", 2627, "Violation of PRIMARY KEY", "  Gravando o cliente ",
       "Gravando o cliente\nRegistro Duplicado. (2627)"},
      {"untranslated: the database text and the code", 8152, "would be truncated", "Gravando",
       "Gravando\nwould be truncated (8152)"},
      {"empty caller text: starts with LF", 2627, "x", "", "\nRegistro Duplicado. (2627)"},
      {"null caller text counts as empty", 2627, "x", std::nullopt, "\nRegistro Duplicado. (2627)"},
      {"nothing at all", 8152, "", "", "Erro desconhecido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connected db(tmp, "ODBC", "Microsoft SQL Server");
    db.world.failing.emplace("INSERT", db::DbError(c.code, c.text));
    auto& t = db::sqlca(*db.session);
    t.execute("INSERT INTO cli VALUES (1)");
    ASSERT_EQ(t.sqlcode, -1);
    EXPECT_EQ(f_remote_erro_sql(*db.session, c.p_msg), c.expected);
    EXPECT_EQ(db.world.statements.back(), "ROLLBACK");
    EXPECT_EQ(t.sqlcode, 0);
  }

  // Success and "no row" give "" and roll nothing back.
  Connected db(tmp, "ODBC", "Microsoft SQL Server");
  auto& t = db::sqlca(*db.session);
  t.execute("UPDATE cli SET x = 1");
  EXPECT_EQ(f_remote_erro_sql(*db.session, "x"), "");
  db::Row row;
  t.select_into("SELECT x FROM cli", {}, row);
  ASSERT_EQ(t.sqlcode, 100);
  EXPECT_EQ(f_remote_erro_sql(*db.session, "x"), "");
  for (const auto& s : db.world.statements) EXPECT_NE(s, "ROLLBACK");
}

TEST(DbError, ErroSqlThrowsTheMessage) {
  win::testing::TempFolder tmp;
  Connected db(tmp, "ODBC", "Oracle");
  auto& t = db::sqlca(*db.session);
  t.execute("UPDATE cli SET x = 1");
  std::string error = "before";
  EXPECT_FALSE(f_erro_sql_ex(*db.session, "Passo", error));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(f_erro_sql(*db.session, "Passo"));

  db.world.failing.emplace("DELETE", db::DbError(2292, "ORA-02292: child record found"));
  win::DebugCapture captured;
  t.execute("DELETE FROM cli");
  try {
    f_erro_sql_ex(*db.session, "Excluindo", error);
    ADD_FAILURE() << "no runtime error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.text(), std::string("Excluindo\n") + kRef + " (2292)");
    EXPECT_EQ(error, e.text());
  }
  EXPECT_EQ(captured.lines(), std::vector<std::string>{"**** EXCEPTION: " + error});
  t.execute("DELETE FROM cli");
  EXPECT_THROW(f_erro_sql(*db.session, "Excluindo"), rt::RuntimeError);
}

TEST(DbError, RuntimeErrorCarriesTheText) {
  win::testing::TempFolder tmp;
  auto s = testing::make_session(tmp.path() / "drive");
  const rt::RuntimeError e = f_create_runtime_error(*s, "Requisição recusada!");
  EXPECT_EQ(e.text(), "Requisição recusada!");
  const s_dados_erro record;
  EXPECT_FALSE(record.fechar);
  EXPECT_TRUE(record.erro_port.empty() && record.erro_banco.empty());
}

// The fifth table against SQLite's own texts and codes, through its own interface.
TEST(DbError, SqliteConstraintsThroughItsOwnInterface) {
  win::testing::TempFolder tmp;
  auto s = testing::make_session(tmp.path() / "drive");
  auto& t = db::sqlca(*s);
  t.dbms = "SQLITE";
  t.database = (tmp.path() / "e.db").string();
  t.dbparm = "Create='Yes'";
  t.connect();
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  for (const char* ddl :
       {"CREATE TABLE pai (id INTEGER PRIMARY KEY)",
        "CREATE TABLE filho (id INTEGER PRIMARY KEY, pai_id INTEGER REFERENCES pai(id), "
        "nome TEXT NOT NULL, valor INTEGER CONSTRAINT ck_valor_positivo CHECK (valor > 0))",
        "INSERT INTO pai VALUES (1)", "INSERT INTO filho VALUES (1, 1, 'a', 1)"}) {
    t.execute(ddl);
    ASSERT_EQ(t.sqlcode, 0) << ddl << ": " << t.sqlerrtext;
  }
  t.commit();
  struct Case {
    const char* sql;
    std::string message;
  } cases[] = {
      {"INSERT INTO pai VALUES (1)", kDup},
      {"INSERT INTO filho VALUES (2, 1, NULL, 1)",
       "O campo [nome] deve ser preenchido. \nNenhum dado foi gravado."},
      {"INSERT INTO filho VALUES (2, 1, 'b', -1)", "ck valor positivo"},
      {"DELETE FROM pai", kRef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    t.execute(c.sql);
    ASSERT_EQ(t.sqlcode, -1);
    EXPECT_EQ(f_db_error_product(*s), P::sqlite);
    const long code = t.sqldbcode;
    EXPECT_EQ(f_remote_erro_sql(*s, "Passo"), "Passo\n" + c.message + " (" + std::to_string(code) + ")");
  }
}

}  // namespace
}  // namespace quorin
