// Tests of the web-call log on a fresh SQLite file under a test drive: the switch values, the
// row an open writes (number, URL, cut query string and address, login, process), the close,
// two opens by one holder, a close without an open, and the page's work, which the log neither
// commits nor loses its row with.
#include "base/web_call_log.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace asp = platform::asp;
namespace comrt = platform::comrt;
namespace fs = std::filesystem;

// A clock that moves one second on at every reading.
class TickClock : public rt::Clock {
 public:
  rt::DateTime now() const override { return rt::DateTime::from_microseconds(start_ + 1000000LL * ticks_++); }

 private:
  std::int64_t start_ = rt::DateTime::parse("2026-05-04 08:00:00")->microseconds();
  mutable std::int64_t ticks_ = 0;
};

class WebCallLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
                                      std::string(library_application_name));
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    s->set_clock(std::make_shared<TickClock>());
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    t.execute("CREATE TABLE page_work (n INTEGER)");
    t.commit();

    request = std::make_shared<asp::RequestContext>();
    request->add(asp::Scope::session, "userLoged", "MARIA");
    request->add(asp::Scope::server, "PATH_INFO", "/tellavo/" + std::string(300, 'p') + ".asp");
    request->add(asp::Scope::server, "QUERY_STRING", std::string(300, 'q'));
    request->add(asp::Scope::server, "REMOTE_ADDR", "fe80:0000:0000:0000:0202:b3ff:fe1e:8329");
    context.attach(request);
    for (const char* name : {"Session", "Request", "Response", "Server", "Application"})
      context.set_item(name, request->item(name));
    scope.emplace(&context);
  }
  void switch_to(const char* line) {
    std::ofstream(tmp.path() / "quorin" / "quorin.ini") << "[QUORIN]\r\n" << line << "\r\n";
  }
  std::int64_t count(const std::string& where = "1 = 1") {
    db::Row row;
    db::sqlca(*s).select_into("SELECT COUNT(*) FROM kvt WHERE " + where, {}, row);
    return row.empty() ? -1 : row[0].to_int64();
  }
  db::Row row_of(std::int32_t id, const rt::DateTime& at) {
    db::Row row;
    db::sqlca(*s).select_into(
        "SELECT kvt_status, kvt_url, kvt_get_args, kvt_object, kvt_method, kvt_msg_ini, kvt_process_id, "
        "kvt_usr_login, kvt_client_ip, kvt_dthr_fim, kvt_msg_fim FROM kvt WHERE kvt_instance_id = ? AND kvt_dthr_ini = ?",
        {rt::Value::long_(id), rt::Value::datetime(at)}, row);
    return row;
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<asp::RequestContext> request;
  comrt::ObjectContext context;
  std::optional<comrt::ContextScope> scope;
};

TEST_F(WebCallLog, TheSwitch) {
  struct Case {
    const char* line;  // the settings line, "" for no key
    bool on;
  };
  const Case cases[] = {
      {"", false},              // missing: off
      {"TELLAVO_LOG=N", false},  // exactly N
      {"TELLAVO_LOG=S", true},
      {"TELLAVO_LOG=", true},   // empty is on
      {"TELLAVO_LOG=n", true},  // a lower-case n is on
  };
  for (const Case& c : cases) {
    switch_to(c.line);
    std::int32_t id = -1;
    std::optional<rt::DateTime> start;
    std::string url = "?";
    f_kvt_ini(*s, id, start, url, "htmldw", "", "d_x");
    EXPECT_EQ(id > 0, c.on) << c.line;
    EXPECT_EQ(start.has_value(), c.on) << c.line;
    EXPECT_EQ(url == "?", !c.on) << c.line << ": with the log off the holders stay as they were";
  }
  EXPECT_EQ(count(), 3);
}

TEST_F(WebCallLog, OpenAndCloseRows) {
  switch_to("TELLAVO_LOG=S");
  std::int32_t id = -1;
  std::optional<rt::DateTime> start;
  std::string url = "?";
  f_kvt_ini(*s, id, start, url, "htmldw", "", "d_item");
  ASSERT_GE(id, 1);
  ASSERT_LE(id, 32767);
  EXPECT_EQ(url.size(), 255u) << "the request path cut to 255 characters";
  const rt::DateTime first = *start;
  db::Row r = row_of(id, first);
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r[0].to_string(), "E");
  EXPECT_EQ(r[1].to_string(), url);
  EXPECT_EQ(r[2].to_string(), std::string(255, 'q')) << "the query string cut to 255";
  EXPECT_EQ(r[3].to_string(), "htmldw");
  EXPECT_EQ(r[4].to_string(), "");
  EXPECT_EQ(r[5].to_string(), "d_item");
  EXPECT_EQ(r[6].to_int64(), ::getpid());
  EXPECT_EQ(r[7].to_string(), "MARIA");
  EXPECT_EQ(r[8].to_string(), std::string("fe80:0000:0000:0000:0202:b3ff:fe1e:8329").substr(0, 30));
  EXPECT_TRUE(r[9].is_null());

  // A second open by the same holder: same number and URL, a new start; the close marks it only.
  const std::int32_t number = id;
  f_kvt_ini(*s, id, start, url, "htmldw", "", "d_item");
  EXPECT_EQ(id, number);
  ASSERT_NE(*start, first);
  f_kvt_fim(*s, id, start, "svc_a; svc_b");
  EXPECT_EQ(row_of(id, first)[0].to_string(), "E") << "the earlier row stays open";
  r = row_of(id, *start);
  EXPECT_EQ(r[0].to_string(), "C");
  EXPECT_FALSE(r[9].is_null());
  EXPECT_EQ(r[10].to_string(), "svc_a; svc_b");

  // A URL the caller passes is kept whole.
  std::string own = std::string(300, 'u');
  std::int32_t other = -1;
  std::optional<rt::DateTime> other_start;
  f_kvt_ini(*s, other, other_start, own, "htmldw", "", "d_item");
  EXPECT_EQ(row_of(other, *other_start)[1].to_string(), own);

  // A close before any open changes no row.
  std::int32_t none = -1;
  std::optional<rt::DateTime> never;
  f_kvt_fim(*s, none, never, "x");
  EXPECT_EQ(count("kvt_status = 'C'"), 1);
}

TEST_F(WebCallLog, ThePagesWorkIsNotTheLogs) {
  switch_to("TELLAVO_LOG=S");
  auto& t = db::sqlca(*s);
  t.execute("INSERT INTO page_work VALUES (1)");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  std::int32_t id = -1;
  std::optional<rt::DateTime> start;
  std::string url = "?";
  f_kvt_ini(*s, id, start, url, "htmldw", "", "d_item");
  f_kvt_fim(*s, id, start, "fim");
  t.rollback();  // the page's work goes; the log rows stay
  db::Row row;
  t.select_into("SELECT COUNT(*) FROM page_work", {}, row);
  EXPECT_EQ(row[0].to_int64(), 0) << "the log never commits the page's work";
  EXPECT_EQ(count("kvt_status = 'C'"), 1) << "the row and its close survive the rollback";
}

}  // namespace
}  // namespace quorin
