// comhost serve's page host, driven in process: the session cookie (random, HttpOnly, never an id
// the browser makes up), static files kept inside the web folder, and the one-trip page against a
// fresh SQLite database: rows shown and escaped, an update saved, a refused context changing
// nothing; objects set by name from a run-time library, whose data rules apply, and an audited
// update with the reason the page posted. The same page in a real browser is tools/comhost/browser.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <regex>

#include "tools/comhost/comhost_test_support.h"
#include "tools/comhost/serve.h"

namespace quorin::comhost {
namespace {

namespace fs = std::filesystem;

class ServeTest : public testing::DriveTest {
 protected:
  ServeTest() : DriveTest("comhost-serve-") {}
  void SetUp() override {
    DriveTest::SetUp();
    const fs::path src = std::getenv("QUORIN_SOURCE_DIR") ? fs::path(std::getenv("QUORIN_SOURCE_DIR")) : fs::current_path();
    fs::create_directories(drive_ / "quorin" / "dwo");
    fs::copy_file(src / "tools" / "demo" / "d_demo_people.srd", drive_ / "quorin" / "dwo" / "d_demo_people.srd");
    std::ofstream(drive_ / "quorin" / "quorin.ini") << "[quorin]\nDBMS=SQLITE\nDatabase=\\quorin\\quorin.db\n";
    db_ = (drive_ / "quorin" / "quorin.db").string();
    std::ifstream ddl(src / "tools" / "demo" / "demo_people.sql");
    std::stringstream ss;
    ss << ddl.rdbuf();
    exec(ss.str() + "insert into demo_people(name, amount) values ('<b>Ana</b> \"x\"', 10.5), ('Bruno', 3);");
    options_.root = src / "web";
    options_.objects = drive_ / "quorin" / "dwo";
    // The one-trip page creates the Web DataWindow server by ProgID, as a page does.
    ASSERT_EQ(testing::comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  }
  void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  std::string names() {
    sqlite3* db = nullptr;
    sqlite3_open(db_.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select group_concat(name, '|') from (select name from demo_people order by id)", -1, &st,
                       nullptr);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  static std::string cookie_of(const HttpResponse& r) {
    for (const auto& [k, v] : r.headers)
      if (k == "Set-Cookie") return v;
    return {};
  }
  static HttpRequest get(const std::string& path, const std::string& cookie = "") {
    HttpRequest r;
    r.method = "GET";
    r.path = path;
    if (!cookie.empty()) r.headers.emplace_back("Cookie", cookie);
    return r;
  }
  static std::string context_of(const std::string& page) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(page, m, std::regex("NAME=\"d_demo_people_context\" VALUE=\"([^\"]*)\"")));
    std::string v = m[1];
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v.compare(i, 6, "&quot;") == 0) out += '"', i += 5;
      else if (v.compare(i, 5, "&amp;") == 0) out += '&', i += 4;
      else out += v[i];
    }
    return out;
  }

  std::string db_;
  ServeOptions options_;
};

TEST_F(ServeTest, SessionCookieIsRandomHttpOnlyAndKept) {
  PageHost host(options_);
  const HttpResponse first = host.handle(get("/htdw.js"));
  const std::string cookie = cookie_of(first);
  EXPECT_TRUE(std::regex_match(cookie, std::regex("QUORINSESSION=[0-9a-f]{64}; Path=/; HttpOnly; SameSite=Lax")))
      << cookie;
  const std::string pair = cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(cookie_of(host.handle(get("/htdw.js", "a=b; " + pair))), "") << "the session is kept";
  EXPECT_EQ(host.session_count(), 1u);
  const std::string made_up = cookie_of(host.handle(get("/htdw.js", "QUORINSESSION=0000")));
  EXPECT_NE(made_up.find("QUORINSESSION="), std::string::npos);
  EXPECT_EQ(made_up.find("QUORINSESSION=0000;"), std::string::npos) << "an id the browser made up is not taken";
  EXPECT_EQ(host.session_count(), 2u);
}

TEST_F(ServeTest, StaticFilesStayInsideTheWebFolder) {
  PageHost host(options_);
  const HttpResponse js = host.handle(get("/htdw.js"));
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.content_type, "text/javascript; charset=utf-8");
  EXPECT_NE(js.body.find("function HTDW_DataWindow"), std::string::npos);
  for (const char* path : {"/../tools/demo/demo_people.sql", "/a/../../dev", "/.git/config", "/htdw.js/", "//etc/passwd",
                           "/nope.js", "/dw/../htdw.js", "/dw/bad-name", "/dw/missing_object"})
    EXPECT_EQ(host.handle(get(path)).status, 404) << path;
  HttpRequest put = get("/htdw.js");
  put.method = "DELETE";
  EXPECT_EQ(host.handle(put).status, 405);
}

TEST_F(ServeTest, OneTripShowsRowsSavesAndRefusesTamperedContexts) {
  PageHost host(options_);
  const HttpResponse page = host.handle(get("/dw/d_demo_people"));
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("<script src=\"/htdw.js\"></script>"), std::string::npos);
  EXPECT_NE(page.body.find("<SCRIPT LANGUAGE=\"JavaScript\" _RC="), std::string::npos) << "the engine's include neutered";
  EXPECT_NE(page.body.find("VALUE=\"&lt;b&gt;Ana&lt;/b&gt; &quot;x&quot;\""), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("<b>Ana"), std::string::npos);
  EXPECT_NE(page.body.find("d_demo_people.rowCount=2; d_demo_people.pageSize='500' - 0;"), std::string::npos);

  std::string ctx = context_of(page.body);
  const std::string cookie = cookie_of(page).substr(0, cookie_of(page).find(';'));
  auto post = [&](const std::string& action, const std::string& context) {
    HttpRequest r = get("/dw/d_demo_people", cookie);
    r.method = "POST";
    r.form = {{"d_demo_people_action", action}, {"d_demo_people_context", context}};
    return host.handle(r);
  };
  std::string tampered = ctx;
  tampered.replace(tampered.find("\"retrieved\":2"), 13, "\"retrieved\":1");
  const HttpResponse refused = post("Update", tampered);
  EXPECT_NE(refused.body.find("<div class=\"dw_error\" id=\"dw_error\">SetHTMLAction: contexto recusado"),
            std::string::npos)
      << refused.body;
  EXPECT_EQ(names(), "<b>Ana</b> \"x\"|Bruno");

  std::string edited = ctx;
  edited.replace(edited.find("{\"o\":2}"), 7, "{\"o\":2,\"e\":{\"name\":\"Bruno </script>\"}}");
  const HttpResponse saved = post("Update", edited);
  EXPECT_EQ(saved.body.find("dw_error"), std::string::npos) << saved.body;
  EXPECT_EQ(names(), "<b>Ana</b> \"x\"|Bruno </script>");
  EXPECT_EQ(host.session_count(), 1u);
}

// With --library the page sets its object by name from the application's library folder (so the
// object's data rules apply); with --serviceclasses the posted reason reaches the audit trail.
TEST_F(ServeTest, LibraryObjectsRulesAndAuditedUpdates) {
  const fs::path src = std::getenv("QUORIN_SOURCE_DIR") ? fs::path(std::getenv("QUORIN_SOURCE_DIR")) : fs::current_path();
  auto read = [](const fs::path& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  const fs::path library = drive_ / "quorin" / "pbd11" / "tellavo" / "web_teste.pbd";
  fs::create_directories(library);
  const std::string demo = read(src / "tools" / "demo" / "d_demo_people.srd");
  std::ofstream(library / "d_demo_people.srd") << demo;
  std::string audited = demo;
  audited.insert(audited.find("htmlgen("), "text(band=header text=\"125\" x=\"500\" name=pad visible=\"0\")\n");
  std::ofstream(library / "d_demo_audit.srd") << audited;
  exec(read(src / "schema" / "02_datastore.sql"));
  const std::string utilities = read(src / "schema" / "05_utilities.sql");
  const std::size_t cnt = utilities.find("CREATE TABLE cnt (");
  ASSERT_NE(cnt, std::string::npos);
  exec(utilities.substr(cnt, utilities.find(");", cnt) + 2 - cnt));
  exec("insert into dce (dce_id, dce_nome, dce_funcao, dce_parametro, dce_query, dce_tipo) values "
       "(41, 'web_d_demo_people', 'DWG', '', 'SELECT ''<b>valor</b> acima de 100'' WHERE :amount; > 100', 'S');"
       "insert into mot (mot_tipo, mot_cod, mot_descr) values ('MAS', '07', 'Erro de digitação');");
  options_.library = "web_teste.pbd";
  options_.serviceclasses = "ucom_util";
  PageHost host(options_);
  const HttpResponse missing = host.handle(get("/dw/d_not_in_library"));
  EXPECT_NE(missing.body.find("<div class=\"dw_error\" id=\"dw_error\">o objeto d_not_in_library não se lê: "),
            std::string::npos)
      << missing.body;

  struct Case {
    std::string object, edit;  // the posted edit of row 2
    std::vector<std::pair<std::string, std::string>> reason;
    std::string error;  // a part of the error text shown; empty: none
    std::string names;
  };
  const std::vector<Case> cases = {
      {"d_demo_people", "\"amount\":\"500\"", {}, "&lt;b&gt;valor&lt;/b&gt; acima de 100", "<b>Ana</b> \"x\"|Bruno"},
      {"d_demo_people", "\"amount\":\"50\"", {}, "", "<b>Ana</b> \"x\"|Bruno"},
      {"d_demo_audit", "\"name\":\"Bruno Lima\"", {{"motivo", "07"}, {"motivo_obs", "pedido <x>"}}, "",
       "<b>Ana</b> \"x\"|Bruno Lima"},
  };
  for (const Case& c : cases) {
    const HttpResponse page = host.handle(get("/dw/" + c.object));
    ASSERT_EQ(page.status, 200) << page.body;
    ASSERT_EQ(page.body.find("dw_error"), std::string::npos) << page.body;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page.body, m, std::regex("NAME=\"" + c.object + "_context\" VALUE=\"([^\"]*)\"")));
    std::string ctx = m[1];
    for (std::size_t at = ctx.find("&quot;"); at != std::string::npos; at = ctx.find("&quot;", at + 1))
      ctx.replace(at, 6, "\"");
    ASSERT_NE(ctx.find("{\"o\":2}"), std::string::npos) << ctx;
    ctx.replace(ctx.find("{\"o\":2}"), 7, "{\"o\":2,\"e\":{" + c.edit + "}}");
    HttpRequest r = get("/dw/" + c.object, cookie_of(page).substr(0, cookie_of(page).find(';')));
    r.method = "POST";
    r.form = {{c.object + "_action", "Update"}, {c.object + "_context", ctx}};
    for (const auto& f : c.reason) r.form.push_back(f);
    const HttpResponse saved = host.handle(r);
    if (c.error.empty()) EXPECT_EQ(saved.body.find("dw_error"), std::string::npos) << c.edit << saved.body;
    else EXPECT_NE(saved.body.find(c.error), std::string::npos) << c.edit << saved.body;
    EXPECT_EQ(names(), c.names) << c.edit;
  }
  sqlite3* db = nullptr;
  sqlite3_open(db_.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select count(*), max(aud_pad_num || '|' || aud_tipo || '|' || aud_dados) from aud", -1, &st,
                     nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1) << "only the audited object's update is audited";
  const std::string aud = sqlite3_column_text(st, 1) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) : "";
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(aud.rfind("125|A|", 0), 0u) << aud;
  EXPECT_NE(aud.find("'Bruno Lima'"), std::string::npos) << aud;
  EXPECT_NE(aud.find("  Justificativa:  Erro de digitação (pedido <x>)"), std::string::npos) << aud;
}

}  // namespace
}  // namespace quorin::comhost
