// Tests of the web-session register over a fresh database and a clock the test sets: the row a
// registration writes (the address rule, the browser cut), the pulse and what it tells about an
// ended session (the exact user texts), ending by logout and by another party, the inactivity
// cleaning at the five-minute edge, and the open-session lookup with the support login's rule.
#include "users/u_nv_session.h"

#include <gtest/gtest.h>

#include "users/users_test_support.h"
#include "platform/runtime/strings.h"
#include "winsvc/machine_info.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
using Text = std::optional<std::string>;

class WebSessions : public testing::UsersDb {
 protected:
  void SetUp() override {
    UsersDb::SetUp();
    host = f_get_computer_name(*session).value_or("");
    server = host + ":8080";
  }
  // A request of ASP session 77 on port 8080, current while the scope lives.
  testing::RequestScope request() {
    return testing::RequestScope(testing::request_with(77, {}, {{"SERVER_PORT", "8080"}}));
  }
  std::int32_t register_one(u_nv_session& s, const std::string& login, std::string browser = "Firefox") {
    std::string error;
    EXPECT_TRUE(s.register_("asp77", login, "ignored", 20, browser, error)) << error;
    EXPECT_EQ(error, "");
    return s.i_ngrsesid;
  }
  Text column(const std::string& name, std::int32_t id) {
    return value("SELECT " + name + " FROM gr_ses WHERE gr_ses_id = ?", {rt::Value::long_(id)});
  }
  // A session row written as another server would have written it.
  void seed(std::int32_t id, const char* status, const char* pulse, const char* login = "ana",
            const char* server_name = nullptr) {
    sql("INSERT INTO gr_ses (gr_ses_id, gr_ses_eqp_nome, gr_ses_apl_cod, gr_usr_login, gr_ses_status, "
        "gr_ses_dthr_pulso, gr_ses_server_name) VALUES (?, 'srv / 9', 'TELLAVO', ?, ?, ?, ?)",
        {rt::Value::long_(id), rt::Value::string(login), rt::Value::string(status),
         rt::Value::datetime(*rt::DateTime::parse(pulse)), rt::Value::string(server_name ? server_name : server)});
  }

  std::string host, server;
};

TEST_F(WebSessions, RegisterWritesTheRowAndTheAddressRule) {
  auto scope = request();
  u_nv_session s(*session);
  const std::int32_t first = register_one(s, "ana");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(column("gr_ses_eqp_nome", first), server + " / asp77");
  EXPECT_EQ(column("gr_ses_apl_cod", first), "TELLAVO");
  EXPECT_EQ(column("gr_usr_login", first), "ana");
  EXPECT_EQ(column("gr_ses_status", first), "A");
  EXPECT_EQ(column("gr_ses_dthr_ini", first), "2024-03-10 10:00:00");
  EXPECT_EQ(column("gr_ses_dthr_pulso", first), "2024-03-10 10:00:00");
  EXPECT_EQ(column("gr_ses_server_name", first), server);
  EXPECT_EQ(column("gr_ses_versao", first), "?");

  struct Case {
    Text sip;
    std::string stored;
    const char* why;
  };
  const Case cases[] = {
      {std::string("1.2.3.4"), rt::left(server, 15), "7 characters are no address"},
      {std::string("10.0.0.1"), "10.0.0.1", "8 characters are stored"},
      {std::string("192.168.100.200"), "192.168.100.200", "15 characters are stored"},
      {std::string("2001:db8::1:2:3:4"), rt::left(server, 15), "16 or more are not"},
      {std::nullopt, rt::left(server, 15), "no address set"},
  };
  for (const Case& c : cases) {
    s.i_sip = c.sip;
    const std::int32_t id = register_one(s, "ana");
    EXPECT_EQ(column("gr_ses_remote_addr", id), c.stored) << c.why;
  }

  std::string long_browser(300, 'b');
  const std::int32_t id = register_one(s, "ana", long_browser);
  EXPECT_EQ(column("gr_ses_browser", id), std::string(255, 'b'));
}

TEST_F(WebSessions, ARegistrationThatCannotBeWrittenAnswersFalseWithTheDatabaseText) {
  sql("DROP TABLE gr_ses");
  u_nv_session s(*session);
  std::string browser = "x", error;
  EXPECT_FALSE(s.register_("1", "ana", "", 0, browser, error));
  EXPECT_EQ(error.rfind("Erro registrando usuario.\n", 0), 0u) << error;
}

TEST_F(WebSessions, PulseRenewsAnOpenSessionAndReportsAnEndedOne) {
  u_nv_session s(*session);
  seed(5, "A", "2024-03-10 09:58:00");
  std::string error = "before";
  EXPECT_TRUE(s.update("5", error, 0));
  EXPECT_EQ(column("gr_ses_dthr_pulso", 5), "2024-03-10 10:00:00");
  EXPECT_TRUE(s.update(" 5 ", error, 10));
  EXPECT_EQ(column("gr_ses_dthr_pulso", 5), "2024-03-10 10:10:00");
  EXPECT_EQ(error, "before");

  for (const char* unknown : {"6", "0", "abc", ""}) {
    EXPECT_FALSE(s.update(unknown, error, 0)) << unknown;
    EXPECT_EQ(error, "before") << unknown;
  }

  // What the user reads after each kind of end.
  struct Case {
    const char* how;
    std::string stored;
  };
  const Case cases[] = {
      {"OVERWRITE", "Sessao encerrada! (srv / 9) Logado em outra sessao. (7)"},
      {"admin", "Sessao encerrada! (srv / 9) admin (7)"},
      {"<null>", "Sessao encerrada! (srv / 9) (7)"},
      {"", "Sessao encerrada! (srv / 9)  (7)"},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM gr_ses WHERE gr_ses_id = 7");
    seed(7, "A", "2024-03-10 09:59:00");
    std::string ignored;
    if (std::string(c.how) == "<null>") {
      sql("UPDATE gr_ses SET gr_ses_status = 'C' WHERE gr_ses_id = 7");
    } else if (std::string(c.how).empty()) {
      EXPECT_TRUE(s.unregister("7", ignored, ""));
    } else {
      EXPECT_TRUE(s.kill(7, ignored, c.how));
    }
    std::string message;
    EXPECT_FALSE(s.update("7", message, 0)) << c.how;
    EXPECT_EQ(message, "Sessao encerrada por inatividade!") << c.how;
    EXPECT_EQ(column("gr_ses_msg_usr", 7), c.stored) << c.how;
  }

  // The user text keeps its first 100 characters; an empty equipment name reads as "?".
  sql("UPDATE gr_ses SET gr_ses_eqp_nome = '', gr_ses_kill_obs = ? WHERE gr_ses_id = 7",
      {rt::Value::string(std::string(120, 'k'))});
  std::string message;
  EXPECT_FALSE(s.update("7", message, 0));
  EXPECT_EQ(column("gr_ses_msg_usr", 7), rt::left("Sessao encerrada! (?) " + std::string(120, 'k'), 100));
}

TEST_F(WebSessions, EndingTouchesOnlyOpenSessions) {
  u_nv_session s(*session);
  seed(1, "A", "2024-03-10 09:59:00");
  std::string error;
  clock->set("2024-03-10 10:01:00");
  EXPECT_TRUE(s.unregister("1", error, "logout"));
  EXPECT_EQ(column("gr_ses_status", 1), "E");
  EXPECT_EQ(column("gr_ses_kill_obs", 1), "logout");
  EXPECT_EQ(column("gr_ses_dthr_fim", 1), "2024-03-10 10:01:00");

  // Ended already: neither a second logout nor a kill changes it, and both still answer true.
  clock->set("2024-03-10 10:02:00");
  EXPECT_TRUE(s.unregister("1", error, "again"));
  EXPECT_TRUE(s.kill(1, error, "admin"));
  EXPECT_EQ(column("gr_ses_status", 1), "E");
  EXPECT_EQ(column("gr_ses_kill_obs", 1), "logout");
  EXPECT_EQ(column("gr_ses_dthr_fim", 1), "2024-03-10 10:01:00");
  EXPECT_EQ(column("gr_ses_kill_dthr", 1), std::nullopt);

  // A text already in as_error makes unregister answer false; it is not cleared.
  seed(2, "A", "2024-03-10 09:59:00");
  error = "earlier";
  EXPECT_FALSE(s.unregister("2", error, "x"));
  EXPECT_EQ(column("gr_ses_status", 2), "E");

  struct Case {
    const char* killer;
    const char* status;
  };
  for (const Case& c : {Case{"OVERWRITE", "C"}, Case{"myself", "X"}}) {
    sql("DELETE FROM gr_ses WHERE gr_ses_id = 3");
    seed(3, "A", "2024-03-10 09:59:00");
    std::string e;
    EXPECT_TRUE(s.kill(3, e, c.killer));
    EXPECT_EQ(column("gr_ses_status", 3), c.status);
    EXPECT_EQ(column("gr_ses_kill_obs", 3), c.killer);
    EXPECT_EQ(column("gr_ses_kill_dthr", 3), "2024-03-10 10:02:00");
    EXPECT_EQ(column("gr_ses_dthr_fim", 3), "2024-03-10 10:02:00");
  }
}

TEST_F(WebSessions, FailedEndsReportOrRaiseAsEachOperationSays) {
  u_nv_session s(*session);
  sql("DROP TABLE gr_ses");
  std::string error;
  EXPECT_FALSE(s.kill(1, error, "admin"));
  EXPECT_EQ(error.rfind("Erro no encerramento da sessão. \n", 0), 0u) << error;
  std::string e2;
  EXPECT_THROW(s.unregister("1", e2, "x"), rt::RuntimeError);
  std::string e3 = "kept";
  EXPECT_FALSE(s.update("1", e3, 0));
  EXPECT_EQ(e3, "kept");
  std::string e4;
  EXPECT_FALSE(s._clean(e4));
  EXPECT_EQ(e4.rfind("Erro buscando as sessões inativas.\n", 0), 0u) << e4;
}

TEST_F(WebSessions, CleaningEndsSessionsSilentForMoreThanFiveMinutes) {
  auto scope = request();
  seed(1, "A", "2024-03-10 09:55:00");         // exactly five minutes: stays
  seed(2, "A", "2024-03-10 09:54:59");         // a second older: ended
  seed(3, "A", "2024-03-10 08:00:00");         // long silent: ended
  seed(4, "E", "2024-03-10 08:00:00");         // already ended: untouched
  sql("UPDATE gr_ses SET gr_ses_kill_obs = 'logout' WHERE gr_ses_id = 4");
  u_nv_session s(*session);
  std::string error;
  EXPECT_TRUE(s._clean(error)) << error;
  const std::string note = "TELLAVO (?) @ " + host + " / S: 77";
  EXPECT_EQ(column("gr_ses_status", 1), "A");
  for (int id : {2, 3}) {
    EXPECT_EQ(column("gr_ses_status", id), "C") << id;
    EXPECT_EQ(column("gr_ses_kill_obs", id), note) << id;
    EXPECT_EQ(column("gr_ses_dthr_fim", id), "2024-03-10 10:00:00") << id;
  }
  EXPECT_EQ(column("gr_ses_status", 4), "E");
  EXPECT_EQ(column("gr_ses_kill_obs", 4), "logout");
}

TEST_F(WebSessions, OpenSessionLookupAndTheSupportLoginsRule) {
  auto scope = request();
  u_nv_session s(*session);
  EXPECT_EQ(s.get_session_id("ana"), std::nullopt);
  seed(12, "A", "2024-03-10 09:59:00", "ana");
  seed(11, "E", "2024-03-10 09:59:00", "ana");
  seed(13, "A", "2024-03-10 09:59:00", "ana");
  seed(10, "A", "2024-03-10 09:59:00", "ana", "other:80");
  EXPECT_EQ(s.get_session_id("ana"), "12");
  EXPECT_EQ(s.get_session_id("bia"), std::nullopt);

  seed(21, "A", "2024-03-10 09:59:00", "BROMELIAX");
  EXPECT_EQ(s.get_session_id("BROMELIAX"), std::nullopt);
  seed(22, "A", "2024-03-10 09:59:00", "BROMELIAX");
  EXPECT_EQ(s.get_session_id("BROMELIAX"), std::nullopt);
  seed(23, "A", "2024-03-10 09:59:00", "BROMELIAX");
  EXPECT_EQ(s.get_session_id("BROMELIAX"), "21");

  sql("DROP TABLE gr_ses");
  EXPECT_EQ(s.get_session_id("ana"), std::nullopt);
}

}  // namespace
}  // namespace quorin
