// The user component as a page and as business code reach it: log in through the probe's
// by-name call of uof_login (no automation member), read who logged in, fail to aim the change
// at another user, change the password and log out, each through comhost calls with session
// and server values over a SQLite database with the system's schema under the test's drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "schema/schema.h"
#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::comhost::testing;

std::string computer_name() {
  char buf[256] = {};
  ::gethostname(buf, sizeof buf - 1);
  std::string name(buf);
  if (auto dot = name.find('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

class ComhostUserTest : public DriveTest {
 protected:
  ComhostUserTest() : DriveTest("quorin-comhost-user-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin");
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n";
    db.dbms = "SQLITE";
    db.database = (drive_ / "quorin" / "app.db").string();
    db.dbparm = "Create='Yes'";
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    quorin::apply_schema(db);
    run("INSERT INTO usr (usr_login, usr_nome, usr_grp, usr_status, usr_senha, usr_login_fail_count, "
        "usr_primeiro_login) VALUES ('alice', 'Alice', 'MED', 'A', 'Senha1', 0, 'N'), "
        "('bob', 'Bob', 'MED', 'A', 'Bob1', 0, 'N')");
    const std::string me = computer_name() + ":80";
    run("INSERT INTO gr_wse (gr_wse_server_addr, gr_wse_usr_login) VALUES ('" + me + "', 'alice'), ('" + me +
        "', 'bob')");
    // A session silent since long ago: the next login ends it.
    run("INSERT INTO gr_ses (gr_ses_id, gr_usr_login, gr_ses_status, gr_ses_dthr_pulso) "
        "VALUES (1, 'carol', 'A', '2000-01-01 00:00:00')");
  }
  void TearDown() override {
    db.disconnect();
    DriveTest::TearDown();
  }
  void run(const std::string& sql) {
    db.execute(sql);
    ASSERT_EQ(db.sqlcode, 0) << sql << ": " << db.sqlerrtext;
    db.commit();
  }
  std::string value(const std::string& sql) {
    platform::db::Row row;
    db.select_into(sql, {}, row);
    db.commit();
    if (db.sqlcode != 0 || row.empty() || row[0].is_null()) return "<none>";
    return row[0].to_string();
  }
  Outcome call(const std::string& progid, std::vector<std::string> calls) {
    std::vector<std::string> args = {"call", progid, "--session", "APP_NAME=tellavo", "--server", "SERVER_PORT=80"};
    args.insert(args.end(), calls.begin(), calls.end());
    return comhost(args);
  }

  platform::db::Transaction db;
};

TEST_F(ComhostUserTest, LogInChangeThePasswordAndLogOut) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);

  Outcome in = call("probe11.probe_user", {"--", "of_login", "alice", "Senha1", "false", "--", "i_isloged", "--",
                                           "i_usuario", "--", "uof_get_usr_nome", "--", "uof_alterarsenha", "Nova1",
                                           "", "--", "uof_logout", "alice", "--", "completework"});
  EXPECT_EQ(in.status, 0) << in.out << in.err;
  EXPECT_NE(in.out.find(line("of_login", "0")), std::string::npos) << in.out;
  EXPECT_NE(in.out.find(line("i_isloged", "true")), std::string::npos) << in.out;
  EXPECT_NE(in.out.find(line("i_usuario", "\"alice\"")), std::string::npos) << in.out;
  EXPECT_NE(in.out.find(line("uof_get_usr_nome", "\"Alice\"")), std::string::npos) << in.out;
  EXPECT_NE(in.out.find(R"({"member": "uof_alterarsenha", "status": 0, "result": true, "byref": [""]})"),
            std::string::npos)
      << in.out;
  EXPECT_NE(in.out.find(line("uof_logout", "0")), std::string::npos) << in.out;
  EXPECT_NE(in.out.find(R"({"work": "committed")"), std::string::npos) << in.out;

  EXPECT_EQ(value("SELECT length(usr_senha_hash) FROM usr WHERE usr_login = 'alice'"), "32");
  EXPECT_EQ(value("SELECT usr_senha FROM usr WHERE usr_login = 'alice'"), "");
  EXPECT_EQ(value("SELECT COUNT(*) FROM gr_wse WHERE gr_wse_usr_login = 'alice'"), "0");
  EXPECT_EQ(value("SELECT COUNT(*) FROM gr_wse WHERE gr_wse_usr_login = 'bob'"), "1");
  EXPECT_EQ(value("SELECT gr_ses_status FROM gr_ses WHERE gr_ses_id = 1"), "C");
  EXPECT_EQ(value("SELECT COUNT(*) FROM evt WHERE evt_usr_login = 'alice'"), "2");

  // The new password logs in, the old one no longer does.
  Outcome again = call("probe11.probe_user", {"--", "of_login", "alice", "Nova1", "false", "--", "of_login", "alice",
                                              "Senha1", "false"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find(line("of_login", "0")), std::string::npos) << again.out;
  EXPECT_NE(again.out.find(line("of_login", "-3")), std::string::npos) << again.out;
  EXPECT_EQ(value("SELECT usr_login_fail_count FROM usr WHERE usr_login = 'alice'"), "1");
}

TEST_F(ComhostUserTest, ABiometricLoginTakesTheSessionsLogin) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  Outcome r = comhost({"call", "probe11.probe_user", "--session", "APP_NAME=tellavo", "--session", "userBiometria=bob",
                       "--", "of_login", "anyone", "", "true", "--", "i_usuario", "--", "i_bloginbio"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("of_login", "0")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("i_usuario", "\"bob\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("i_bloginbio", "true")), std::string::npos) << r.out;
  EXPECT_EQ(value("SELECT evt_registro FROM evt WHERE evt_usr_login = 'bob'"), "Usuário 'bob' logado com sucesso () ");
}

TEST_F(ComhostUserTest, APageCannotLogInNorAimTheChangeAtAnotherUser) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);

  // uof_login is no member of the interface.
  Outcome login = call("orvex11.ucom_user", {"--", "uof_login", "alice", "Senha1"});
  EXPECT_NE(login.status, 0) << login.out;
  EXPECT_EQ(login.out.find("\"member\": \"uof_login\", \"status\": 0"), std::string::npos) << login.out;

  // Without a login nothing changes, whatever the page puts into the properties.
  Outcome page = call("orvex11.ucom_user", {"--", "i_usuario", "bob", "--", "i_isloged", "true", "--",
                                            "uof_set_login", "bob", "--", "uof_alterarsenha", "Roubada1", "", "--",
                                            "i_usuario"});
  EXPECT_NE(page.out.find(line("i_usuario", "null", -8313)), std::string::npos) << page.out;
  EXPECT_NE(page.out.find(line("i_isloged", "null", -8313)), std::string::npos) << page.out;
  EXPECT_NE(page.out.find(R"({"member": "uof_alterarsenha", "status": 0, "result": false, "byref": [""]})"),
            std::string::npos)
      << page.out;
  EXPECT_NE(page.out.find(line("i_usuario", "\"\"")), std::string::npos) << page.out;

  // Logged in as alice, a put of bob is refused and the change stays alice's.
  Outcome aimed = call("probe11.probe_user", {"--", "of_login", "alice", "Senha1", "false", "--", "i_usuario", "bob",
                                              "--", "uof_alterarsenha", "Nova1", "", "--", "completework"});
  EXPECT_NE(aimed.out.find(line("i_usuario", "null", -8313)), std::string::npos) << aimed.out;
  EXPECT_EQ(value("SELECT usr_senha FROM usr WHERE usr_login = 'bob'"), "Bob1");
  EXPECT_EQ(value("SELECT length(usr_senha_hash) FROM usr WHERE usr_login = 'alice'"), "32");
}

}  // namespace
