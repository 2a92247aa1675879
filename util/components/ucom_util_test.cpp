// Tests of the utility component as a page reaches it: created by ProgID in both libraries and
// called late bound through comhost, over a settings file and a SQLite database with the schema
// under the test's drive; plus the list and literal helpers on the C++ class.
#include "util/components/ucom_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "schema/schema.h"
#include "tools/comhost/comhost_test_support.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
using quorin::comhost::testing::comhost;
using quorin::comhost::testing::DriveTest;
using quorin::comhost::testing::line;
using quorin::comhost::testing::Outcome;

class UcomUtil : public DriveTest {
 protected:
  UcomUtil() : DriveTest("quorin-ucom-util-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin");
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Timeout=2000\nLogPass=segredo\n"
           "[GRUPO]\nCODIGO=do arquivo\n[SECAO]\nCHAVE=da secao\n";
    platform::db::Transaction setup;
    setup.dbms = "SQLITE";
    setup.database = (drive_ / "quorin" / "app.db").string();
    setup.dbparm = "Create='Yes'";
    setup.connect();
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    apply_schema(setup);
    for (const char* sql : {
             "INSERT INTO ini VALUES ('GRUPO', 'CODIGO', 'da tabela'), ('GRUPO', 'NULO', NULL), "
             "('QUORIN', 'MULT_EMP', 'S')",
             "INSERT INTO usr (usr_login, usr_nome, usr_grp, usr_nivel, usr_str_cod) VALUES "
             "('ana', 'Ana O''Neil', 'G1', '5', 'S12'), ('bia', 'Bia', 'G1', '5', NULL), "
             "('caio', 'Caio', 'G1', '5', 'SOLTO')",
             "INSERT INTO grp (grp_cod) VALUES ('G1')",
             "INSERT INTO fnc (fnc_cod, fnc_descr) VALUES ('CAD_PAC', 'Cadastro de pacientes'), ('LIVRE', 'Livre')",
             "INSERT INTO acs (acs_grp_cod, acs_fnc_cod, acs_nivel) VALUES ('G2', 'CAD_PAC', '1'), "
             "('G2', 'SEM_FNC', '1')",
             "INSERT INTO gcc (gcc_cod, gcc_str_cod) VALUES ('E3', 'S2'), ('E9', '999')",
         }) {
      setup.execute(sql);
      ASSERT_EQ(setup.sqlcode, 0) << sql << ": " << setup.sqlerrtext;
    }
    // A sector chain S12 -> S11 -> ... -> S1 (12 levels); the tenth parent of S12 is S2.
    for (int i = 12; i > 1; --i)
      setup.execute("INSERT INTO str (str_cod, str_str_cod) VALUES (?, ?)",
                    {rt::Value::string("S" + std::to_string(i)), rt::Value::string("S" + std::to_string(i - 1))});
    setup.execute("INSERT INTO str (str_cod, str_str_cod) VALUES ('S1', NULL)");
    setup.commit();
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
    ASSERT_EQ(comhost({"register", QUORIN_QUORIN_MODULE}).status, 0);
  }
  void TearDown() override {
    ::unsetenv("QUORIN_CLOCK");
    DriveTest::TearDown();
  }
  // One call of the utility component with the given members, the exit status checked.
  std::string call(std::vector<std::string> members, std::vector<std::string> before = {},
                   const std::string& progid = "orvex11.ucom_util", int status = 0) {
    std::vector<std::string> args = {"call", progid, "--session", "APP_NAME=tellavo"};
    args.insert(args.end(), before.begin(), before.end());
    args.insert(args.end(), members.begin(), members.end());
    Outcome r = comhost(args);
    EXPECT_EQ(r.status, status) << r.out << r.err;
    return r.out;
  }
};

// A JSON text as comhost writes it.
std::string js(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST_F(UcomUtil, BothLibrariesCreateItAndItsMembersComeInInterfaceOrder) {
  for (const char* progid : {"orvex11.ucom_util", "quorin11.ucom_util", "orvex11.ucom_util.1.0"}) {
    const std::string out = call({"--", "uof_get_versao_com", "--", "uof_valid_versao_com_plus", "--", "i_ssplit"}, {},
                                 progid);
    EXPECT_NE(out.find(line("uof_get_versao_com", "584")), std::string::npos) << progid << out;
    EXPECT_NE(out.find(line("uof_valid_versao_com_plus", "\"S\"")), std::string::npos) << progid << out;
    EXPECT_NE(out.find(line("i_ssplit", "\"/n\"")), std::string::npos) << progid << out;
  }
  Outcome listing = comhost({"classes"});
  ASSERT_EQ(listing.status, 0) << listing.err;
  const std::size_t at = listing.out.find("orvex11.ucom_util");
  ASSERT_NE(at, std::string::npos) << listing.out;
  const std::size_t end = listing.out.find("\norvex11.", at + 20);
  const std::string block = listing.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::size_t last = 0;
  for (const char* member :
       {"i_smensagem", "i_busarodbc", "i_sgcccod", "i_ssplit", "getcurrentthreadid", "uof_getsqlerrtext",
        "uof_get_server_datetime", "uof_msg_sucesso", "uof_get_db_vals", "uof_query", "uof_access_control",
        "uof_contador", "uof_definir_empresa", "uof_profilestring", "uof_valid_versao_com_plus", "debugstart",
        "uof_set_prefix"}) {
    const std::size_t pos = block.find(member, last);
    EXPECT_NE(pos, std::string::npos) << member << " missing or out of order in\n" << block;
    if (pos != std::string::npos) last = pos;
  }
}

TEST_F(UcomUtil, ServerDateAndTimeFollowTheClockAndTheDaylightSwitch) {
  ::setenv("QUORIN_CLOCK", "2025-01-01 23:30:05", 1);
  std::string out = call({"--", "uof_get_server_datetime", "--", "uof_get_server_date"});
  EXPECT_NE(out.find(line("uof_get_server_datetime", "\"2025-01-01 23:30:05.000000\"")), std::string::npos) << out;
  EXPECT_NE(out.find(line("uof_get_server_date", "\"2025-01-01 00:00:00.000000\"")), std::string::npos) << out;
  out = call({"--", "uof_get_server_datetime", "--", "uof_get_server_date"}, {"--session", "horario_verao=S"});
  EXPECT_NE(out.find(line("uof_get_server_datetime", "\"2025-01-02 00:30:05.000000\"")), std::string::npos) << out;
  EXPECT_NE(out.find(line("uof_get_server_date", "\"2025-01-02 00:00:00.000000\"")), std::string::npos) << out;
}

TEST_F(UcomUtil, MessageBoxesRenderAsTheComponentBaseDoes) {
  struct Case {
    const char* member;
    const char* text;
    const char* html;
  };
  const Case cases[] = {
      {"uof_msg_erro", "   ", ""},
      {"uof_msg_erro", "  falhou  ", "<div class='msg error'>  falhou  </div>"},
      {"uof_msg_info", "a<b>&c", "<div class='msg info'>a&lt;b&gt;&amp;c</div>"},
      {"uof_msg_aviso", "linha 1\nlinha 2", "<div class='msg warn'>linha 1<BR>linha 2</div>"},
      {"uof_msg_sucesso", "feito", "<div class='msg sucess'>feito</div>"},
  };
  for (const Case& c : cases) {
    const std::string out = call({"--", c.member, c.text});
    EXPECT_NE(out.find(line(c.member, js(c.html))), std::string::npos) << c.member << " " << c.text << "\n" << out;
  }
  // The same rendering as uof_get_msg of the base.
  const std::string out = call({"--", "uof_add_msg_erro_out", "  falhou  ", "--", "uof_get_msg"});
  EXPECT_NE(out.find(line("uof_get_msg", js("<div class='msg error'>  falhou  </div>"))), std::string::npos) << out;
}

TEST_F(UcomUtil, SettingsLookups) {
  const std::string out =
      call({"--", "uof_busca_ini", "GRUPO", "CODIGO", "--", "uof_busca_ini", "GRUPO", "FALTA", "--", "uof_busca_ini",
            "GRUPO", "NULO", "--", "uof_busca_dupla_ini", "GRUPO", "CODIGO", "SECAO", "CHAVE", "padrao", "--",
            "uof_busca_dupla_ini", "GRUPO", "FALTA", "SECAO", "CHAVE", "padrao", "--", "uof_busca_dupla_ini", "GRUPO",
            "FALTA", "SECAO", "FALTA", "padrao", "--", "uof_busca_dupla_ini", "GRUPO", "CODIGO", "GRUPO", "CODIGO",
            "padrao", "--", "uof_profilestring", "\\quorin\\quorin.ini", "SECAO", "CHAVE", "nada", "--",
            "uof_profilestring", "\\quorin\\quorin.ini", "quorin", "LogPass", "oculta", "--", "uof_profilestring",
            "\\quorin\\quorin.ini", "quorin", "dbparm", "oculta", "--", "uof_profilestring", "\\quorin\\app.db",
            "quorin", "dbms", "nao e ini", "--", "uof_profilestring", "\\quorin\\falta.ini", "a", "b", "sem arquivo"});
  const char* expected[] = {
      R"({"member": "uof_busca_ini", "status": 0, "result": "da tabela", "byref": []})",
      R"({"member": "uof_busca_ini", "status": 0, "result": "", "byref": []})",
      R"({"member": "uof_busca_dupla_ini", "status": 0, "result": "do arquivo", "byref": []})",
      R"({"member": "uof_busca_dupla_ini", "status": 0, "result": "da secao", "byref": []})",
      R"({"member": "uof_busca_dupla_ini", "status": 0, "result": "padrao", "byref": []})",
      R"({"member": "uof_busca_dupla_ini", "status": 0, "result": "da tabela", "byref": []})",
      R"({"member": "uof_profilestring", "status": 0, "result": "da secao", "byref": []})",
      R"({"member": "uof_profilestring", "status": 0, "result": "oculta", "byref": []})",
      R"({"member": "uof_profilestring", "status": 0, "result": "nao e ini", "byref": []})",
      R"({"member": "uof_profilestring", "status": 0, "result": "sem arquivo", "byref": []})",
  };
  std::size_t from = 0;
  for (const char* e : expected) {
    const std::size_t at = out.find(e, from);
    EXPECT_NE(at, std::string::npos) << e << "\n" << out;
    if (at != std::string::npos) from = at + 1;
  }
  EXPECT_EQ(out.find("segredo"), std::string::npos) << out;
  EXPECT_EQ(out.find("Timeout"), std::string::npos) << out;
}

TEST_F(UcomUtil, CountersOnTwoConnections) {
  // Each comhost call is a session of its own with its own connection.
  std::string first = call({"--", "uof_contador", "tst", "124", "--", "uof_contador", "TST", "124"});
  EXPECT_NE(first.find(line("uof_contador", "1")), std::string::npos) << first;
  EXPECT_NE(first.find(line("uof_contador", "2")), std::string::npos) << first;
  std::string second = call({"--", "uof_contador", "TST", "124", "--", "uof_contador", "TST", "-5"},
                            {}, "quorin11.ucom_util");
  EXPECT_NE(second.find(line("uof_contador", "3")), std::string::npos) << second;
  EXPECT_NE(second.find(line("uof_contador", "1")), std::string::npos) << "another series\n" << second;
  // A series beyond 16 bits and a label of four characters fail the call.
  std::string bad = call({"--", "uof_contador", "TST", "40000"}, {}, "orvex11.ucom_util", 1);
  EXPECT_NE(bad.find("\"member\": \"uof_contador\", \"status\": -"), std::string::npos) << bad;
  bad = call({"--", "uof_contador", "LONG", "1"}, {}, "orvex11.ucom_util", 1);
  EXPECT_NE(bad.find("\"member\": \"uof_contador\", \"status\": -"), std::string::npos) << bad;
}

TEST_F(UcomUtil, AccessAnswers) {
  struct Case {
    const char* login;  // the call's argument
    const char* user;   // the request's logged-in user
    const char* code;
    const char* answer;
  };
  const Case cases[] = {
      {"ana", "ana", "LIVRE", ""},
      {"ana", "ana", "CAD_PAC", "Acesso negado para 'Cadastro de pacientes' (CAD_PAC)"},
      {"ana", "ana", "SEM_FNC", "Acesso negado para '' (SEM_FNC)"},
      {"BROMELIAX", "BROMELIAX", "CAD_PAC", ""},
      {"BROMELIAX", "ana", "LIVRE", "Acesso negado para 'Livre' (LIVRE)"},
  };
  for (const Case& c : cases) {
    const std::string out = call({"--", "uof_access_control", c.login, c.code}, {"--session", std::string("userLoged=") + c.user});
    EXPECT_NE(out.find(line("uof_access_control", js(c.answer))), std::string::npos)
        << c.login << "/" << c.user << "/" << c.code << "\n" << out;
  }
}

TEST_F(UcomUtil, SingleRowQueriesBindTheirValues) {
  struct Case {
    std::vector<std::string> args;
    const char* result;
    const char* what;
  };
  const Case cases[] = {
      {{"uof_query", "SELECT usr_login, usr_nome, usr_str_cod FROM usr WHERE usr_login = 'bia'"}, "bia/nBia/n",
       "a null column is an empty item"},
      {{"uof_query", "SELECT 1 + 1, 2.5, usr_nome FROM usr WHERE usr_login = 'ana'"}, "2/n2.5/nAna O'Neil", "numbers"},
      {{"uof_query", "SELECT usr_login FROM usr WHERE usr_login = 'ninguem'"}, "", "no row"},
      {{"uof_query", "DELETE FROM usr"}, "", "only reads"},
      {{"uof_query", "SELECT 1; DELETE FROM usr"}, "", "one statement"},
      {{"uof_get_db_vals", "usr_login", "'ana'", "usr_nome/nusr_grp", "usr"}, "Ana O'Neil/nG1", "a quoted key"},
      {{"uof_get_db_vals", "usr_nome", "'Ana O''Neil'", "usr_login", "usr"}, "ana", "a doubled quote"},
      {{"uof_get_db_vals", "gcc_str_cod/ngcc_cod", "'S2'/n'E3'", "gcc_cod", "gcc"}, "E3", "two keys"},
      {{"uof_get_db_vals", "usr_login", "ana", "usr_nome", "usr"}, "", "an unquoted word"},
      {{"uof_get_db_vals", "usr_login", "'x' OR '1'='1'", "usr_nome", "usr"}, "", "more than one literal"},
      {{"uof_get_db_vals", "usr_login", "'ana'", "usr_nome", "usr; DELETE FROM usr"}, "", "a table that is no name"},
      {{"uof_get_db_vals", "usr_login", "'ana'", "usr_nome FROM usr --", "usr"}, "", "a column that is no name"},
      {{"uof_get_db_vals", "usr_login/nusr_grp", "'ana'", "usr_nome", "usr"}, "", "fewer values than keys"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> members = {"--"};
    members.insert(members.end(), c.args.begin(), c.args.end());
    const std::string out = call(members);
    EXPECT_NE(out.find(line(c.args[0], js(c.result))), std::string::npos) << c.what << "\n" << out;
  }
  const std::string out = call({"--", "uof_query", "SELECT usr_login FROM usr WHERE usr_login = 'ana'", "--",
                                "uof_getsqlnrows", "--", "uof_query", "UPDATE usr SET usr_nome = 'x'", "--",
                                "uof_getsqlerrtext", "--", "uof_get_database"});
  EXPECT_NE(out.find("\"member\": \"uof_getsqlerrtext\", \"status\": 0, \"result\": \"A consulta foi recusada"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("app.db\""), std::string::npos) << out;
  platform::db::Transaction t;
  t.dbms = "SQLITE";
  t.database = (drive_ / "quorin" / "app.db").string();
  t.connect();
  platform::db::Row row;
  t.select_into("SELECT COUNT(*) FROM usr WHERE usr_nome <> 'x'", {}, row);
  EXPECT_EQ(row[0].to_int64(), 3) << "the rows were left as they were";
}

TEST_F(UcomUtil, TheCompanyOfALogin) {
  struct Case {
    const char* login;
    const char* company;  // JSON
    const char* what;
  };
  const Case cases[] = {
      {"ana", "\"E3\"", "a chain of 12 levels stops at the tenth parent"},
      {"bia", "\"E9\"", "a null sector is 999"},
      {"caio", "\"!!!\"", "a sector without a company"},
      {"ninguem", "\"!!!\"", "a login without a row"},
  };
  for (const Case& c : cases) {
    const std::string out = call({"--", "uof_definir_empresa", c.login, "--", "uof_get_empresa", "--", "i_sgcccod"});
    EXPECT_NE(out.find(line("uof_definir_empresa", c.company)), std::string::npos) << c.what << "\n" << out;
    EXPECT_NE(out.find(line("i_sgcccod", c.company)), std::string::npos) << c.what << "\n" << out;
  }
  platform::db::Transaction t;
  t.dbms = "SQLITE";
  t.database = (drive_ / "quorin" / "app.db").string();
  t.connect();
  t.execute("UPDATE ini SET ini_valor = 'N' WHERE ini_cod = 'MULT_EMP'");
  t.commit();
  const std::string out = call({"--", "uof_definir_empresa", "ana", "--", "uof_get_empresa"});
  // A null text reaches a page as the empty BSTR.
  EXPECT_NE(out.find(line("uof_definir_empresa", "\"\"")), std::string::npos) << out;
  EXPECT_NE(out.find(line("uof_get_empresa", "\"\"")), std::string::npos) << out;
}

TEST_F(UcomUtil, ArgumentFormatting) {
  std::string out = call({"--", "uof_monta_arg_dw_format", "", "1,A", "--", "uof_monta_arg_dw_format", "pre", "",
                          "--", "uof_monta_selfarg_dw_format", "", "a,b,c", "f(1),x|y,texto", "--",
                          "uof_monta_link_url_format", "page.asp", "a/nb", "1/n2", "--", "uof_monta_link_url_format",
                          "page.asp?x=0", "a", "1", "--", "uof_urlargs_to_dwargs", "a=1&b=2=3&&c", "--",
                          "uof_array_to_string", "x,,z", "|", "--", "uof_is_str_null", "", "--", "uof_is_number_null",
                          "7"});
  const char* expected[] = {
      R"({"member": "uof_monta_arg_dw_format", "status": 0, "result": null, "byref": ["1\\nA"]})",
      R"({"member": "uof_monta_arg_dw_format", "status": 0, "result": null, "byref": ["p"]})",
      R"({"member": "uof_monta_selfarg_dw_format", "status": 0, "result": null, "byref": ["a='f(1)'|x|y|c='\"texto\"'"]})",
      R"({"member": "uof_monta_link_url_format", "status": 0, "result": "page.asp?a=1&b=2&", "byref": []})",
      R"({"member": "uof_monta_link_url_format", "status": 0, "result": "page.asp?x=0a=1&", "byref": []})",
      R"({"member": "uof_urlargs_to_dwargs", "status": 0, "result": "a='\"1\"'&b='\"2=3\"'&c='\"\"'&", "byref": []})",
      R"({"member": "uof_array_to_string", "status": 0, "result": "x||z", "byref": []})",
      R"({"member": "uof_is_str_null", "status": 0, "result": false, "byref": []})",
      R"({"member": "uof_is_number_null", "status": 0, "result": false, "byref": []})",
  };
  for (const char* e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
}

TEST(UcomUtilHelpers, SplitIdentifiersAndLiterals) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ucom_util::split("a/nb/n", "/n"), (V{"a", "b", ""}));
  EXPECT_EQ(ucom_util::split("", "/n"), (V{""}));
  EXPECT_EQ(ucom_util::split("abc", "/n"), (V{"abc"}));
  EXPECT_EQ(ucom_util::split("a/nb", ""), (V{"a/nb"})) << "an empty separator cuts nothing";
  struct Ident {
    const char* name;
    bool ok;
  };
  for (const Ident& c : {Ident{"usr", true}, Ident{"dbo.usr_2", true}, Ident{"_x", true}, Ident{"2x", false},
                         Ident{"a.b.c", false}, Ident{"a b", false}, Ident{"", false}, Ident{"a.", false},
                         Ident{"usr;", false}, Ident{"nome\"", false}})
    EXPECT_EQ(ucom_util::is_identifier(c.name), c.ok) << c.name;
  struct Lit {
    const char* text;
    const char* value;  // nullptr: refused
  };
  for (const Lit& c : {Lit{"'abc'", "abc"}, Lit{"'O''Neil'", "O'Neil"}, Lit{"''", ""}, Lit{"-12", "-12"},
                       Lit{"3.50", "3.50"}, Lit{"'a'b'", nullptr}, Lit{"'a", nullptr}, Lit{"abc", nullptr},
                       Lit{"1e5", nullptr}, Lit{"1.", nullptr}, Lit{"", nullptr}, Lit{"'x' OR '1'='1'", nullptr},
                       Lit{"1 ", nullptr}}) {
    const auto v = ucom_util::literal_value(c.text);
    if (!c.value) {
      EXPECT_FALSE(v.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(v->to_string(), c.value) << c.text;
  }
}

}  // namespace
}  // namespace quorin
