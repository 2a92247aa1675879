// The component base and the query component as a page reaches them: created by ProgID, called
// late bound inside an object context with ASP values, over a settings file and a SQLite
// database written under the test's drive. Activation connects from the settings, the vote
// decides an insert, an SQL failure becomes the Portuguese message with SetAbort, the outgoing
// messages render as HTML boxes, and queryone/query answer or refuse.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/automation/com_ptr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/context.h"
#include "platform/db/transaction.h"
#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;

using namespace quorin::comhost::testing;


class ComhostWebgenTest : public DriveTest {
 protected:
  ComhostWebgenTest() : DriveTest("quorin-comhost-webgen-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin");
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n";
    platform::db::Transaction setup;
    setup.dbms = "SQLITE";
    setup.database = (drive_ / "quorin" / "app.db").string();
    setup.dbparm = "Create='Yes'";
    setup.connect();
    setup.execute("CREATE TABLE probe_rows (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL UNIQUE)");
    setup.execute("INSERT INTO probe_rows (name) VALUES ('existe')");
    setup.commit();
    EXPECT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
  }
  std::int64_t rows() {
    platform::db::Transaction reader;
    reader.dbms = "SQLITE";
    reader.database = (drive_ / "quorin" / "app.db").string();
    reader.connect();
    platform::db::Row row;
    reader.select_into("SELECT COUNT(*) FROM probe_rows", {}, row);
    EXPECT_EQ(reader.sqlcode, 0) << reader.sqlerrtext;
    return row[0].to_int64();
  }
  static std::string last(const std::string& out) { return out.substr(out.rfind('\n', out.size() - 2) + 1); }
};

TEST_F(ComhostWebgenTest, ActivationConnectsFromTheSettingsAndReportsAMissingFile) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome ok = comhost({"call", "orvex11.ucom_database", "--session", "APP_NAME=tellavo", "--", "isconnected", "--",
                        "uof_count_msg_out", "--", "uof_get_msg"});
  ASSERT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find(line("isconnected", "true")), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find(line("uof_count_msg_out", "0")), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find(line("uof_get_msg", "\"\"")), std::string::npos) << ok.out;

  fs::remove(drive_ / "quorin" / "quorin.ini");
  Outcome missing = comhost({"call", "orvex11.ucom_database", "--", "isconnected", "--", "uof_count_msg_ex_out", "erro",
                             "--", "uof_get_msg"});
  ASSERT_EQ(missing.status, 0) << missing.out << missing.err;
  EXPECT_NE(missing.out.find(line("isconnected", "false")), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find(line("uof_count_msg_ex_out", "1")), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find("<div class='msg error'>Arquivo de inicialização C:\\\\quorin\\\\quorin.ini não encontrado.</div>"),
            std::string::npos)
      << missing.out;
}

TEST_F(ComhostWebgenTest, TheVoteDecidesTheInsertAndAnSqlErrorAbortsWithItsPortugueseText) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  struct Case {
    std::vector<std::string> calls;
    std::int64_t rows;
    const char* work;
    const char* what;
  };
  const Case cases[] = {
      {{"--", "of_insert", "a", "--", "completework"}, 2,
       R"({"work": "committed", "vote": "commit", "committed": 1, "rolled_back": 0, "errors": []})",
       "an insert and the vote: committed after the deactivation handed the unit over"},
      {{"--", "of_insert", "b", "--", "of_insert", "existe", "--", "completework"}, 2,
       R"({"work": "rolled back", "vote": "abort", "committed": 0, "rolled_back": 1, "errors": []})",
       "a constraint violation: rolled back and the vote is SetAbort"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"call", "probe11.probe_webgen", "--session", "APP_NAME=tellavo"};
    args.insert(args.end(), c.calls.begin(), c.calls.end());
    args.insert(args.end(), {"--", "uof_get_mensagem", "--", "uof_count_msg_ex_out", "ERRO"});
    Outcome r = comhost(args);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(last(r.out), std::string(c.work) + "\n") << c.what << "\n" << r.out;
    EXPECT_EQ(rows(), c.rows) << c.what;
    if (c.rows == 2 && c.calls.size() > 5) {
      EXPECT_NE(r.out.find(line("of_insert", "true")), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\"result\": \"Falha ao gravar a linha\\nRegistro Duplicado. (2067)\""), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(line("uof_count_msg_ex_out", "1")), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find(line("uof_get_mensagem", "\"\"")), std::string::npos) << r.out;
    }
  }
}

// Without an object context (not running under COM+) nothing raises activate: the page connects
// with uof_dbconnect, and the vote runs COMMIT or ROLLBACK itself. Each unit is one object.
TEST_F(ComhostWebgenTest, WithoutAnObjectContextTheVoteCommitsOrRollsBackItself) {
  namespace au = platform::automation;
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  ASSERT_EQ(platform::comrt::get_context_service("TransactionServer"), nullptr);
  struct Case {
    std::vector<std::string> names;
    std::vector<bool> failed;  // of_insert's answers
    std::int64_t rows;         // after the vote
    const char* message;       // uof_get_mensagem
    const char* what;
  };
  const Case cases[] = {
      {{"a"}, {false}, 2, "", "an insert and the vote: committed"},
      {{"b", "existe"}, {false, true}, 2, "Falha ao gravar a linha\nRegistro Duplicado. (2067)",
       "a constraint violation rolls back the unit at once, and the vote rolls back"},
      {{"c"}, {false}, 3, "", "the next object commits again"},
  };
  for (const Case& c : cases) {
    au::ComPtr<au::IDispatch> object;
    ASSERT_EQ(platform::comrt::create_by_progid("probe11.probe_webgen", au::IID_IDispatch, object.out_void()), au::S_OK);
    au::Variant result;
    ASSERT_EQ(au::invoke_by_name(object.get(), "uof_dbconnect", au::DISPATCH_METHOD, {}, &result), au::S_OK);
    EXPECT_EQ(result.get()->boolVal, au::VARIANT_TRUE) << c.what;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      ASSERT_EQ(au::invoke_by_name(object.get(), "of_insert", au::DISPATCH_METHOD, {au::Variant::string(c.names[i])},
                                   &result),
                au::S_OK);
      EXPECT_EQ(result.get()->boolVal == au::VARIANT_TRUE, c.failed[i]) << c.what << ": " << c.names[i];
    }
    ASSERT_EQ(au::invoke_by_name(object.get(), "completework", au::DISPATCH_METHOD, {}, &result), au::S_OK);
    EXPECT_EQ(rows(), c.rows) << c.what;  // decided before the disconnect
    ASSERT_EQ(au::invoke_by_name(object.get(), "uof_get_mensagem", au::DISPATCH_METHOD, {}, &result), au::S_OK);
    EXPECT_EQ(au::bstr_to_utf8(result.get()->bstrVal), c.message) << c.what;
    ASSERT_EQ(au::invoke_by_name(object.get(), "uof_dbdisconnect", au::DISPATCH_METHOD, {}, &result), au::S_OK);
    EXPECT_EQ(rows(), c.rows) << c.what;
  }
}

TEST_F(ComhostWebgenTest, OutgoingMessagesRenderAsEscapedHtmlBoxes) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = comhost({"call", "orvex11.ucom_database", "--",
                       "uof_add_msg_erro_out", "a\r\nb\rc\nd", "--",
                       "uof_add_msg_info_out", "info <b>&'\"", "--",
                       "uof_add_msg_atencao_out", "cuidado", "--",
                       "uof_add_msg_sucesso_out", "feito", "--",
                       "uof_add_msg_dado_out", "oculto", "k", "--",
                       "uof_add_msg_dado_out", "ultimo", "K", "--",
                       "uof_add_msg_confirmacao_out", "confirma?", "c", "--",
                       "uof_add_msg_erro_out", "   ", "--",
                       "uof_get_msg", "--", "uof_get_msg_dado_out", "k", "--", "uof_count_msg_out"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string html = "<div class='msg error'>a<BR>b<BR>c<BR>d</div>"
                           "<div class='msg info'>info &lt;b&gt;&amp;&#39;&quot;</div>"
                           "<div class='msg warn'>cuidado</div>"
                           "<div class='msg sucess'>feito</div>"
                           "<div class='msg info'>confirma?</div>";
  EXPECT_NE(r.out.find(line("uof_get_msg", "\"" + html + "\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_get_msg_dado_out", "\"ultimo\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_count_msg_out", "7")), std::string::npos) << r.out;
}

TEST_F(ComhostWebgenTest, QueryAnswersReadOnlyStatementsAndRefusesTheRest) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  struct Case {
    const char* sql;
    const char* result;  // queryone's JSON result
    int errors;          // erro messages left
  };
  const Case cases[] = {
      {"SELECT name, id FROM probe_rows", "\"existe\"", 0},
      {"SELECT name FROM probe_rows WHERE id < 0", "\"\"", 0},
      {"SELECT id FROM probe_rows", "\"1\"", 0},
      {"DELETE FROM probe_rows", "\"\"", 1},
      {"SELECT 1; DELETE FROM probe_rows", "\"\"", 1},
      {"SELECT nothing FROM nowhere", "\"\"", 1},
  };
  for (const Case& c : cases) {
    Outcome r = comhost({"call", "orvex11.ucom_database", "--", "queryone", c.sql, "--", "uof_count_msg_ex_out", "ERRO"});
    EXPECT_EQ(r.status, 0) << c.sql << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(line("queryone", c.result)), std::string::npos) << c.sql << "\n" << r.out;
    EXPECT_NE(r.out.find(line("uof_count_msg_ex_out", std::to_string(c.errors))), std::string::npos) << c.sql << "\n" << r.out;
  }
  EXPECT_EQ(rows(), 1);
  Outcome q = comhost({"call", "orvex11.ucom_database", "--", "query", "SELECT id, name FROM probe_rows", "--",
                       "query", "UPDATE probe_rows SET name = 'x'", "--", "uof_get_msg"});
  EXPECT_EQ(q.status, 0) << q.out << q.err;
  EXPECT_NE(q.out.find("<div class='msg error'>A consulta foi recusada"), std::string::npos) << q.out;
  EXPECT_NE(q.out.find(line("query", "{\"object\": \"ResultSet\"}")), std::string::npos) << q.out;
  EXPECT_NE(q.out.find(line("query", "null")), std::string::npos) << q.out;
}

}  // namespace
