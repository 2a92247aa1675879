// Tests of the function access check over a fresh SQLite database with the system's schema: one
// table of logins, function codes and ASP session groups against the rights below (the decision
// table of a restricted function, open and blocked functions, levels, deleted groups, the
// session's group, the privileged logins), the level comparison on its own, the privileged
// logins as settings, and what a failed lookup does.
#include "users/f_acess_control_sem_msg.h"

#include <gtest/gtest.h>

#include "base/request_scope_test.h"
#include "base/u_nv_app.h"
#include "platform/db/session_transaction.h"
#include "platform/win/debug_output.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace db = platform::db;
using platform::win::testing::TempFolder;
using platform::win::testing::write_bytes;
using Text = std::optional<std::string>;

// The rights every case of the table runs against.
//   groups: ADM and MED live, OLD logically deleted; SEM has rights but no grp row.
//   users (group, level): ana ADM 7, bia ADM 10, caio ADM 3, duda MED 9, eli OLD 9, fabi ADM
//   null, gil ADM "A", hal SEM 9.
const char* const kRights = R"sql(
INSERT INTO grp (grp_cod, grp_del_logica) VALUES ('ADM', 'N'), ('MED', 'N'), ('OLD', 'S');
INSERT INTO usr (usr_login, usr_grp, usr_nivel) VALUES
  ('ana', 'ADM', '7'), ('bia', 'ADM', '10'), ('caio', 'ADM', '3'), ('duda', 'MED', '9'),
  ('eli', 'OLD', '9'), ('fabi', 'ADM', NULL), ('gil', 'ADM', 'A'), ('hal', 'SEM', '9');
INSERT INTO fnc (fnc_cod, fnc_bloq) VALUES ('ABERTA', 'N'), ('BLOQ', 'S'), ('NIVEL5', 'S');
INSERT INTO acs (acs_fnc_cod, acs_grp_cod, acs_nivel) VALUES
  ('NIVEL5', 'ADM', '5'), ('DECIDE', 'ADM', '5'), ('VELHO', 'OLD', '1'), ('VELHO_S', 'OLD', '1'),
  ('SEMGRP', 'SEM', '1'), ('SO_MED', 'MED', '1'), ('NULO', 'ADM', NULL), ('VAZIO', 'ADM', '');
INSERT INTO uaf (uaf_usr_login, uaf_fnc_cod, uaf_ind_acesso) VALUES
  ('ana', 'SO_UAF', 'S'), ('bia', 'SO_UAF', 'N'),
  ('ana', 'DECIDE', 'N'), ('caio', 'DECIDE', 'S'), ('bia', 'DECIDE', 'S'), ('fabi', 'DECIDE', 'X'),
  ('eli', 'VELHO_S', 'S'),
  ('ana', 'Q''T', 'S');
)sql";

class FunctionAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& sqlca = db::sqlca(*session);
    sqlca.dbms = "SQLITE";
    sqlca.database = (tmp.path() / "quorin.db").string();
    sqlca.dbparm = "Create='Yes'";
    sqlca.connect();
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrtext;
    apply_schema(sqlca);
    run(kRights);
  }
  void run(const std::string& script) {
    auto& sqlca = db::sqlca(*session);
    std::size_t start = 0;
    while (start < script.size()) {
      std::size_t end = script.find(";\n", start);
      if (end == std::string::npos) end = script.size();
      const std::string statement = script.substr(start, end - start);
      start = end + 2;
      if (statement.find_first_not_of(" \n") == std::string::npos) continue;
      sqlca.execute(statement);
      ASSERT_EQ(sqlca.sqlcode, 0) << statement << ": " << sqlca.sqlerrtext;
    }
    sqlca.commit();
  }
  void write_settings(const std::string& text) {
    write_bytes(tmp.path() / "drive" / "quorin" / "quorin.ini", text);
  }
  // The check with the ASP session's group `asp_grp` (nullptr: no request at all).
  bool check(const std::string& login, const std::string& code, const char* asp_grp = nullptr) {
    std::optional<testing::RequestScope> scope;
    if (asp_grp) scope.emplace(testing::request_with(31, {{"usr_grp", asp_grp}}));
    return f_acess_control_sem_msg(*session, login, code);
  }

  TempFolder tmp;
  std::shared_ptr<rt::Session> session = testing::make_session(tmp.path() / "drive");
};

TEST_F(FunctionAccess, TableOfLoginsAndFunctions) {
  struct Case {
    const char* login;
    const char* code;
    const char* asp_grp;  // the ASP session's usr_grp; nullptr: no request
    bool allowed;
    const char* catches;
  };
  const Case cases[] = {
      // Unrestricted functions: only the block flag counts.
      {"ana", "ABERTA", nullptr, true, "an fnc row not blocked"},
      {"ninguem", "SEM_FNC", nullptr, true, "no acs, no uaf and no fnc row: open to everybody"},
      {"ana", "BLOQ", nullptr, false, "blocked although nobody is restricted"},
      {"BROMELIAX", "BLOQ", nullptr, true, "the support login passes a block"},
      {"BRAXIL", "BLOQ", nullptr, true, "the partner login passes a block"},
      {"bromeliax", "BLOQ", nullptr, false, "privileged logins compare exactly"},
      {"", "BLOQ", nullptr, false, "the empty login is not privileged"},
      {"BROMELIAX", "SO_UAF", nullptr, true, "privileged on a restricted function"},
      // Only per-user rows: exactly the logins with a grant.
      {"ana", "SO_UAF", nullptr, true, "uaf 'S'"},
      {"bia", "SO_UAF", nullptr, false, "uaf 'N'"},
      {"caio", "SO_UAF", nullptr, false, "no uaf row of the login"},
      {"ninguem", "SO_UAF", nullptr, false, "an unknown login"},
      // A group right with a minimum level "5": levels compare as numbers.
      {"ana", "NIVEL5", nullptr, true, "7 >= 5"},
      {"bia", "NIVEL5", nullptr, true, "10 >= 5 as numbers (as text \"10\" < \"5\")"},
      {"caio", "NIVEL5", nullptr, false, "3 < 5, no grant"},
      {"fabi", "NIVEL5", nullptr, false, "a null level reaches no minimum"},
      {"gil", "NIVEL5", nullptr, true, "\"A\" is no number: as text \"A\" >= \"5\""},
      {"duda", "NIVEL5", nullptr, false, "a group without the right"},
      {"ninguem", "NIVEL5", "ADM", false, "an unknown login has an empty level"},
      {"ninguem", "VAZIO", "ADM", true, "an empty minimum is reached by the empty level"},
      {"ana", "NULO", nullptr, false, "a null minimum is reached by nobody"},
      // The decision table: group right and level, then the per-user rows.
      {"bia", "DECIDE", nullptr, true, "right, level reached, uaf 'S' is no denial"},
      {"ana", "DECIDE", nullptr, false, "right, level reached, uaf 'N' refuses"},
      {"caio", "DECIDE", nullptr, true, "right, level too low, uaf 'S' grants"},
      {"fabi", "DECIDE", nullptr, false, "right, level not reached, an uaf value other than 'S'"},
      {"gil", "DECIDE", nullptr, true, "right, level reached, no uaf row"},
      {"duda", "DECIDE", nullptr, false, "no right, no uaf row"},
      // Groups: logically deleted, without a grp row, and the ASP session's group.
      {"eli", "VELHO", nullptr, false, "the group is logically deleted"},
      {"eli", "VELHO_S", nullptr, true, "deleted group, but a uaf grant"},
      {"hal", "SEMGRP", nullptr, false, "a group right whose group has no grp row"},
      {"ana", "SO_MED", nullptr, false, "the stored group ADM has no right"},
      {"ana", "SO_MED", "MED", true, "the ASP session's group wins over the stored one"},
      {"duda", "SO_MED", "ADM", false, "... also when it loses the right"},
      {"duda", "SO_MED", "", true, "an empty session group falls back to the stored one"},
      {"ana", "NIVEL5", "MED", false, "the session group MED has no right on NIVEL5"},
      // Values are bound: quotes in a login or code are plain characters.
      {"ana", "Q'T", nullptr, true, "a code with a quote finds its own rows"},
      {"bia", "Q'T", nullptr, false, "... and only those"},
      {"x' OR '1'='1", "SO_UAF", nullptr, false, "a login made to widen the SQL finds nothing"},
      {"ana", "SO_UAF' OR 'a'='a", nullptr, true, "a code that names no function is open"},
      {"bia", "SO_UAF' OR 'a'='a", nullptr, true, "... the same for everybody, not SO_UAF's rows"},
  };
  platform::win::DebugCapture capture;
  for (const Case& c : cases)
    EXPECT_EQ(check(c.login, c.code, c.asp_grp), c.allowed)
        << c.catches << " [" << c.login << " / " << c.code << " / "
        << (c.asp_grp ? c.asp_grp : "no request") << "]";
  EXPECT_TRUE(capture.lines().empty()) << "no lookup failed, nothing is written";
}

TEST_F(FunctionAccess, LevelsCompareAsNumbersWhenBothAreNumbers) {
  struct Case {
    Text usr, acs;
    bool reaches;
    const char* catches;
  };
  const Case cases[] = {
      {"10", "5", true, "numbers: 10 >= 5 (text would say no)"},
      {"9", "10", false, "numbers: 9 < 10 (text would say yes)"},
      {"5", "5", true, "equal"},
      {"05", "5", true, "leading zeros"},
      {" 10 ", "5", true, "blanks around a number"},
      {"1.5", "1.25", true, "decimals"},
      {"-1", "0", false, "signs"},
      {"A", "5", true, "not both numbers: text, 'A' after '5'"},
      {"10", "5A", false, "not both numbers: text, '1' before '5'"},
      {"b", "abc", true, "text, character by character"},
      {"", "", true, "the empty minimum"},
      {"", "5", false, "the empty level"},
      {std::nullopt, "5", false, "a null level"},
      {"5", std::nullopt, false, "a null minimum"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nivel_atende(c.usr, c.acs), c.reaches)
        << c.catches << " [" << c.usr.value_or("null") << " >= " << c.acs.value_or("null") << "]";
}

TEST_F(FunctionAccess, PrivilegedLoginsAreSettings) {
  struct Case {
    const char* settings;  // quorin.ini; nullptr: no file
    const char* login;
    bool privileged;
  };
  const Case cases[] = {
      {nullptr, "BROMELIAX", true},
      {nullptr, "BRAXIL", true},
      {"[quorin]\r\nSupportLogin=SUPORTE\r\n", "SUPORTE", true},
      {"[quorin]\r\nSupportLogin=SUPORTE\r\n", "BROMELIAX", false},
      {"[quorin]\r\nSupportLogin=SUPORTE\r\n", "BRAXIL", true},
      {"[QUORIN]\r\npartnerlogin=PARCEIRO\r\n", "PARCEIRO", true},
      {"[QUORIN]\r\npartnerlogin=PARCEIRO\r\n", "BRAXIL", false},
      // A setting left empty names nobody, and the empty login matches no setting.
      {"[quorin]\r\nSupportLogin=\r\nPartnerLogin=\r\n", "", false},
      {"[quorin]\r\nSupportLogin=\r\nPartnerLogin=\r\n", "BROMELIAX", false},
      {"[quorin]\r\nSupportLogin=\r\nPartnerLogin=\r\n", "BRAXIL", false},
  };
  for (const Case& c : cases) {
    fs::remove(tmp.path() / "drive" / "quorin" / "quorin.ini");
    if (c.settings) write_settings(c.settings);
    EXPECT_EQ(privileged_login(*session, c.login), c.privileged)
        << c.login << " with " << (c.settings ? c.settings : "no settings file");
    // The check itself follows: BLOQ is refused to everybody else.
    EXPECT_EQ(f_acess_control_sem_msg(*session, c.login, "BLOQ"), c.privileged) << c.login;
  }
}

TEST_F(FunctionAccess, PrivilegedLoginsFromTheClientSettingsFile) {
  write_settings("[quorin]\r\nPartnerLogin=MAIN\r\n");
  write_bytes(tmp.path() / "drive" / "quorin" / "webclientes" / "cli1" / "quorin.ini",
              "[quorin]\r\nPartnerLogin=CLIENTE\r\n");
  testing::RequestScope scope(testing::request_with(5, {{"root", "cli1"}}));
  EXPECT_TRUE(f_acess_control_sem_msg(*session, "CLIENTE", "BLOQ"));
  EXPECT_FALSE(f_acess_control_sem_msg(*session, "MAIN", "BLOQ"));
  EXPECT_TRUE(f_acess_control_sem_msg(*session, "BROMELIAX", "BLOQ")) << "a key the client lacks";
}

TEST_F(FunctionAccess, TheWorkersGroupInWorkerMode) {
  // Inside the worker program the group comes from its run context, as the ASP session's does.
  auto worker = testing::make_session(tmp.path() / "drive", /*worker=*/true);
  auto& sqlca = db::sqlca(*worker);
  sqlca.dbms = "SQLITE";
  sqlca.database = (tmp.path() / "quorin.db").string();
  sqlca.connect();
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrtext;
  EXPECT_FALSE(f_acess_control_sem_msg(*worker, "ana", "SO_MED"));
  u_nv_app(*worker).uof_set_usr_grp_cod("MED");
  EXPECT_TRUE(f_acess_control_sem_msg(*worker, "ana", "SO_MED"));
  // A request that happens to be there does not count in worker mode.
  testing::RequestScope scope(testing::request_with(9, {{"usr_grp", "ADM"}}));
  EXPECT_TRUE(f_acess_control_sem_msg(*worker, "ana", "SO_MED"));
}

TEST_F(FunctionAccess, AFailedLookupRefuses) {
  struct Case {
    const char* login;
    const char* code;
    const char* catches;
  };
  // Without uaf every lookup of it fails: the per-user denial can no longer be read, and neither
  // can the restriction test of a function without group rights.
  run("DROP TABLE uaf;\n");
  const Case cases[] = {
      {"bia", "NIVEL5", "level reached, but the denial lookup failed"},
      {"ana", "ABERTA", "the restriction test failed"},
      {"caio", "NIVEL5", "the grant lookup failed"},
  };
  platform::win::DebugCapture capture;
  for (const Case& c : cases) EXPECT_FALSE(check(c.login, c.code)) << c.catches;
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("f_acess_control_sem_msg(", 0), 0u) << line;
    EXPECT_NE(line.find("falhou"), std::string::npos) << line;
    for (const char* login : {"bia", "ana", "caio"}) EXPECT_EQ(line.find(login), std::string::npos) << line;
  }
  // The privileged logins need no lookup.
  EXPECT_TRUE(check("BROMELIAX", "NIVEL5"));
}

TEST_F(FunctionAccess, WithoutAConnectionOnlyThePrivilegedPass) {
  db::sqlca(*session).disconnect();
  platform::win::DebugCapture capture;
  EXPECT_FALSE(check("ana", "ABERTA"));
  EXPECT_FALSE(check("ninguem", "SEM_FNC"));
  EXPECT_TRUE(check("BRAXIL", "SEM_FNC"));
  EXPECT_FALSE(capture.lines().empty());
}

}  // namespace
}  // namespace quorin
