// Tests of u_nv_evento on fresh SQLite files: the row's columns from the request and the object,
// the cuts, one event per user and date-time, the caller's rolled-back unit (the event stays),
// the login of the portal's anonymous events, a refused write and the link to an audit record.
#include "util/audit/u_nv_evento.h"

#include "platform/runtime/error.h"
#include "util/audit/audit_test_support.h"

namespace quorin {
namespace {

using testing::dt;

class Evento : public testing::TrailDb {};

constexpr const char* kEvt =
    "SELECT evt_dthr, evt_usr_login, evt_processo, evt_registro, evt_obs, evt_pacdel_origem, evt_aud_serie, "
    "evt_aud_num, evt_gr_ses_id, evt_utc FROM evt ORDER BY evt_dthr, evt_usr_login";

TEST_F(Evento, TheRowOfAnEvent) {
  testing::RequestScope scope(testing::request_with(3, {{"userLoged", "maria"}, {"gr_ses_id", "88"}}));
  u_nv_evento evt(*s);
  EXPECT_EQ(evt.usr_login, "maria");
  evt.novo("Autenticação de usuário", "Login efetuado", "");
  EXPECT_EQ(committed(kEvt), std::vector<std::string>{
                                 "2025-01-01 08:30:00|maria|Autenticação de usuário|Login efetuado|~|~|~|~|88|-03:00"})
      << "an empty observation and the -1 defaults are Null";

  // Texts cut by characters, not bytes; the process text whole; patient and audit record kept.
  const std::string long_process(600, 'p');
  std::string registro;
  for (int i = 0; i < 300; ++i) registro += "é";
  const std::string obs(256, 'o');
  clock->set(dt(2025, 1, 1, 9, 0, 0));
  evt.pac_reg = 77;
  evt.aud_serie = 125;
  evt.aud_num = 3;
  evt.novo(long_process, registro, obs);
  const auto rows = committed(kEvt);
  ASSERT_EQ(rows.size(), 2u);
  std::string cut;
  for (int i = 0; i < 255; ++i) cut += "é";
  EXPECT_EQ(rows[1], "2025-01-01 09:00:00|maria|" + long_process + "|" + cut + "|" + std::string(255, 'o') +
                         "|77|125|3|88|-03:00");

  // Values not above 0 become Null, on the object too.
  clock->set(dt(2025, 1, 1, 9, 30, 0));
  evt.pac_reg = 0;
  evt.aud_serie = 0;
  evt.novo("p", "r");
  EXPECT_EQ(committed(kEvt).back(), "2025-01-01 09:30:00|maria|p|r|~|~|~|~|88|-03:00");
  EXPECT_FALSE(evt.pac_reg.has_value());
  EXPECT_FALSE(evt.aud_serie.has_value());
  EXPECT_FALSE(evt.aud_num.has_value());
}

TEST_F(Evento, OneEventPerUserAndDateTime) {
  testing::RequestScope scope(testing::request_with(3, {{"userLoged", "ana"}}));
  u_nv_evento evt(*s);
  evt.novo("p", "1");
  evt.novo("p", "2");  // the clock has not moved: one second on
  evt.novo("p", "3");
  u_nv_evento other(*s);
  other.usr_login = "bia";
  other.novo("p", "4");  // another user at the same moment keeps it
  EXPECT_EQ(committed("SELECT evt_dthr, evt_usr_login, evt_registro, evt_gr_ses_id FROM evt ORDER BY evt_registro"),
            (std::vector<std::string>{"2025-01-01 08:30:00|ana|1|0", "2025-01-01 08:30:01|ana|2|0",
                                      "2025-01-01 08:30:02|ana|3|0", "2025-01-01 08:30:00|bia|4|0"}))
      << "web session 0 without the session value";
}

// A clock that moves on by a millisecond each time it is read.
class TickingClock : public platform::rt::Clock {
 public:
  platform::rt::DateTime now() const override {
    return platform::rt::DateTime::from_microseconds(start_.microseconds() + 1000 * reads_++);
  }

 private:
  platform::rt::DateTime start_ = dt(2025, 3, 4, 5, 6, 7);
  mutable std::int64_t reads_ = 0;
};

TEST_F(Evento, OtherProductsReadTheClockAgain) {
  s->set_clock(std::make_shared<TickingClock>());
  u_nv_evento evt(*s);
  evt.usr_login = "ana";
  sqlca().execute("INSERT INTO evt (evt_dthr, evt_usr_login, evt_processo) VALUES (?, 'ana', 'p')",
                  {platform::rt::Value::datetime(dt(2025, 3, 4, 5, 6, 7))});
  sqlca().commit();
  evt.novo("p", "new");
  EXPECT_EQ(committed("SELECT evt_dthr FROM evt WHERE evt_registro = 'new'"),
            std::vector<std::string>{"2025-03-04 05:06:07.001000"});
}

TEST_F(Evento, AnEventInsideARolledBackUnitStaysLogged) {
  auto& t = sqlca();
  t.execute("INSERT INTO cfg (cfg_matriz) VALUES ('caller')");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  u_nv_evento evt(*s);
  evt.usr_login = "ana";
  evt.novo("p", "first");
  evt.novo("p", "second");  // waits with the first: still one second on
  EXPECT_TRUE(committed("SELECT cfg_matriz FROM cfg").empty()) << "the event committed the caller's work";
  EXPECT_TRUE(committed(kEvt).empty());
  t.rollback();
  EXPECT_TRUE(committed("SELECT cfg_matriz FROM cfg").empty());
  EXPECT_EQ(committed("SELECT evt_dthr, evt_registro FROM evt ORDER BY evt_dthr"),
            (std::vector<std::string>{"2025-01-01 08:30:00|first", "2025-01-01 08:30:01|second"}));
}

TEST_F(Evento, TheLoginOfThePortalsAnonymousEvents) {
  sqlca().execute("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES (?, ?, 'visitante')",
                  {platform::rt::Value::string(portal_event_login_group),
                   platform::rt::Value::string(portal_event_login_code)});
  sqlca().commit();
  struct Case {
    const char* app;
    const char* login;
    const char* expected;
  };
  const Case cases[] = {
      {"orvex", "", "visitante"},
      {"Orvex", "ana", "ana"},
      {"tellavo", "", ""},
  };
  for (const Case& c : cases) {
    testing::RequestScope scope(testing::request_with(3, {{"APP_NAME", c.app}, {"userLoged", c.login}}));
    EXPECT_EQ(u_nv_evento(*s).usr_login, c.expected) << c.app << "/" << c.login;
  }
  u_nv_evento none(*s);
  none.novo("p", "r");
  EXPECT_EQ(committed("SELECT evt_usr_login FROM evt"), std::vector<std::string>{""}) << "recorded with no login";
}

TEST_F(Evento, ARefusedWriteIsARuntimeError) {
  sqlca().execute("DROP TABLE evt");
  sqlca().commit();
  u_nv_evento evt(*s);
  try {
    evt.novo("p", "r");
    FAIL() << "no error";
  } catch (const platform::rt::RuntimeError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind(std::string(event_error_text) + "\n", 0), 0u) << what;
  }
}

TEST_F(Evento, LinkToTheLastAuditRecordOfADataStore) {
  auto ds = s->create_as<nv_datastore>("nv_datastore");
  u_nv_evento evt(*s);
  evt.link_auditoria(*ds);
  EXPECT_EQ(evt.aud_serie, -1) << "a DataStore that wrote no record changes nothing";
  ds->set_auditoria(125, 8);
  ds->set_auditoria(125, 9);
  evt.link_auditoria(*ds);
  EXPECT_EQ(evt.aud_serie, 125);
  EXPECT_EQ(evt.aud_num, 9) << "the last record";
  evt.novo("Exclusão", "linha");
  EXPECT_EQ(committed("SELECT evt_aud_serie, evt_aud_num FROM evt"), std::vector<std::string>{"125|9"});
}

}  // namespace
}  // namespace quorin
