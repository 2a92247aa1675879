// Tests of the SQL rewriting at preview: the steps by table of statements, the markers and values
// kept together through additions and a UNION split, the identifying comment, the rewriting
// through a DataStore (additions cleared, retrieval only, the one-part-at-a-time retrieval) and
// the slow-query log on its side unit of work.
#include "datawindow/ds_sql_rewrite.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/fake_driver_test.h"
#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace fs = std::filesystem;

TEST(SqlRewrite, AddToEveryWhere) {
  struct Case {
    const char* sql;
    const char* from;
    const char* cond;
    const char* expected;
  };
  const Case cases[] = {
      // No WHERE: nothing changes.
      {"SELECT a FROM t", "", "x = 1", "SELECT a FROM t"},
      // The original's OR cannot widen the added condition.
      {"SELECT a FROM t WHERE a = 1 OR b = 2 ORDER BY a", "", "x = 1",
       "SELECT a FROM t  WHERE (x = 1) AND ( a = 1 OR b = 2 ) ORDER BY a"},
      {"SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = 1)", ", v", "k = 2",
       "SELECT a FROM t , v WHERE (k = 2) AND ( a IN (SELECT b FROM u , v WHERE (k = 2) AND ( c = 1) )) "},
      // A column named like the keyword is no WHERE.
      {"SELECT somewhere FROM t", "", "x = 1", "SELECT somewhere FROM t"},
  };
  for (const auto& c : cases) EXPECT_EQ(sql_rewrite::add_to_every_where(c.sql, c.from, c.cond), c.expected) << c.sql;

  // Twelve WHEREs: only the first ten get the condition.
  std::string sql = "SELECT a FROM t0 WHERE a = 0";
  for (int i = 1; i < 12; ++i) sql += " UNION SELECT a FROM t" + std::to_string(i) + " WHERE a = " + std::to_string(i);
  const std::string out = sql_rewrite::add_to_every_where(sql, "", "z = 9");
  std::size_t n = 0;
  for (std::size_t p = out.find("(z = 9)"); p != std::string::npos; p = out.find("(z = 9)", p + 1)) ++n;
  EXPECT_EQ(n, 10u);
}

TEST(SqlRewrite, AddToMainAndFirstWhere) {
  EXPECT_EQ(sql_rewrite::add_to_main_where(
                "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = 1) UNION SELECT a FROM w WHERE d = 2", "", "m = 1"),
            "SELECT a FROM t  WHERE (m = 1) AND ( a IN (SELECT b FROM u WHERE c = 1) ) UNION SELECT a FROM w  WHERE (m = "
            "1) AND ( d = 2) ");
  EXPECT_EQ(sql_rewrite::add_to_main_where("SELECT a FROM t", "", "m = 1"), "SELECT a FROM t");
  EXPECT_EQ(sql_rewrite::add_to_first_where("SELECT a FROM t WHERE a = 1 OR b = 2 UNION SELECT a FROM u WHERE c = 3", "f = 1"),
            "SELECT a FROM t  WHERE (f = 1) AND ( a = 1 OR b = 2 ) UNION SELECT a FROM u WHERE c = 3");
}

TEST(SqlRewrite, ReplacementsAndParts) {
  EXPECT_EQ(sql_rewrite::replace_pairs("a.x = a.y AND a.z", {"a.", "z"}, {"b.", "w"}, {2, 5}), "b.x = b.y AND a.w");
  EXPECT_EQ(sql_rewrite::replace_pairs("xx", {"x"}, {"xx"}, {3}), "xxxx");  // never re-reads its own text
  struct Case {
    const char* sql;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"SELECT 1", {"SELECT 1"}},
      {"SELECT 1 UNION ALL SELECT 2 union SELECT 3", {"SELECT 1 ", " SELECT 2 ", " SELECT 3"}},
      {"SELECT a FROM t WHERE a IN (SELECT 1 UNION SELECT 2)", {"SELECT a FROM t WHERE a IN (SELECT 1 UNION SELECT 2)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(sql_rewrite::union_parts(c.sql), c.parts) << c.sql;
}

TEST(SqlRewrite, SqlServerHints) {
  struct Case {
    const char* sql;
    const char* maxdop;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT a FROM aaa, bbb, ccc WHERE a = 1", "N",
       "SELECT a FROM aaa WITH (NOLOCK),  bbb WITH (NOLOCK),  ccc  WITH (NOLOCK) WHERE  a = 1"},
      {"SELECT a FROM aaa x INNER JOIN bbb y ON x.a = y.a WHERE x.a = 1", "N",
       "SELECT a FROM aaa x  WITH (NOLOCK) INNER JOIN bbb y WITH (NOLOCK)  ON x.a = y.a WHERE x.a = 1"},
      {"SELECT a FROM aaa (NOLOCK) WHERE a = 1", "S", "SELECT a FROM aaa (NOLOCK) WHERE a = 1"},
      {"SELECT a FROM t", "X", "SELECT a FROM t OPTION ( LOOP JOIN ) "},
      {"SELECT a FROM t", "S", "SELECT a FROM t OPTION ( LOOP JOIN, MAXDOP 1 ) "},
  };
  for (const auto& c : cases) EXPECT_EQ(sql_rewrite::sqlserver_hints(c.sql, c.maxdop), c.expected) << c.sql;
}

TEST(SqlRewrite, CommentTakesOutCommentMarkers) {
  EXPECT_EQ(sql_rewrite::identifying_comment("", "", "", 0, "", 0), " /* dw: , pagina: , uservs: , dwo: 0, login: , rls_cod: 0 */");
  EXPECT_EQ(sql_rewrite::identifying_comment("d_x", "/a.asp", "u_a; u_b", 3, "bob*/ DROP TABLE x; --'?", 7),
            " /* dw: d_x, pagina: /a.asp, uservs: u_a; u_b, dwo: 3, login: bob DROP TABLE x; , rls_cod: 7 */");
}

TEST(SqlRewrite, MarkersKeepTheirValues) {
  const std::vector<rt::Value> values = {rt::Value::long_(1), rt::Value::string("b"), rt::Value::long_(3)};
  const auto m = marked_sql::encode("SELECT '?' FROM t WHERE a = ? UNION SELECT x FROM u WHERE b = ? AND c = ?", values);
  const auto parts = sql_rewrite::union_parts(m.text);
  ASSERT_EQ(parts.size(), 2u);
  auto [first, v1] = marked_sql{parts[0], m.values}.decode();
  auto [second, v2] = marked_sql{parts[1], m.values}.decode();
  EXPECT_EQ(first, "SELECT '?' FROM t WHERE a = ? ");
  EXPECT_EQ(v1, (std::vector<rt::Value>{values[0]}));
  EXPECT_EQ(second, " SELECT x FROM u WHERE b = ? AND c = ?");
  EXPECT_EQ(v2, (std::vector<rt::Value>{values[1], values[2]}));
}

// A clock the test moves.
struct TestClock : rt::Clock {
  rt::DateTime t = *rt::DateTime::parse("2026-03-04 10:00:00");
  rt::DateTime now() const override { return t; }
};

// Through a DataStore on SQLite.
class DataStoreRewrite : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    clock = std::make_shared<TestClock>();
    s->set_clock(clock);
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    t.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL, grp INTEGER)");
    t.execute("INSERT INTO qd_item VALUES (1, 'um', 1), (2, 'dois', 1), (3, 'tres', 2), (4, 'quatro', 2)");
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
  }
  std::shared_ptr<nv_datastore> store(const std::string& select, const std::string& args = "") {
    auto ds = s->create_as<nv_datastore>("nv_datastore");
    const std::string src =
        "release 10;\ndatawindow(units=0)\n"
        "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
        " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
        " retrieve=\"" + select + "\" update=\"qd_item\" updatewhere=0 updatekeyinplace=no " + args + ")\n";
    std::string e;
    EXPECT_EQ(ds->create(src, e), 1) << e;
    ds->settransobject(db::sqlca(*s));
    return ds;
  }
  db::Row row(const std::string& sql) {
    db::Row r;
    db::sqlca(*s).select_into(sql, {}, r);
    return r;
  }
  long log_rows() { return static_cast<long>(row("SELECT COUNT(*) FROM rls_emissao").at(0).to_int64()); }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<TestClock> clock;
};

TEST_F(DataStoreRewrite, AdditionsNarrowRetrievalsWithTheirValues) {
  auto ds = store("SELECT id, name FROM qd_item WHERE grp = :g OR id = 4 ORDER BY id", "arguments=((\"g\", number))");
  // The original OR stays inside its own parentheses: (id <> 4) AND (grp = 1 OR id = 4).
  ds->uof_add_query("id <> 4");
  EXPECT_EQ(ds->retrieve({rt::Value::long_(1)}), 2) << ds->engine().last_error();
  EXPECT_EQ(ds->uof_get_last_query_executed().find("(id <> 4)") != std::string::npos, true);
  EXPECT_EQ(ds->engine().get_sql_preview().find("/* dw: ") != std::string::npos, true) << ds->engine().get_sql_preview();
  // Cleared after the first statement it changed.
  EXPECT_EQ(ds->retrieve({rt::Value::long_(1)}), 3);
  // An update is sent as the engine made it, even with an addition pending.
  ds->uof_add_query("id = 99");
  ds->setitem(1, "name", rt::Value::string("UM"));
  EXPECT_EQ(ds->update(), 1) << ds->getlasterrorstring();
  EXPECT_EQ(ds->uof_get_last_query_executed().rfind("UPDATE", 0), 0u) << ds->uof_get_last_query_executed();
}

TEST_F(DataStoreRewrite, OnePartAtATime) {
  auto ds = store("SELECT id, name FROM qd_item WHERE id = :a UNION ALL SELECT id, name FROM qd_item WHERE id = :b "
                  "UNION SELECT id, name FROM qd_item WHERE grp = :c",
                  "arguments=((\"a\", number),(\"b\", number),(\"c\", number))");
  ds->sql_fields().i_bonequerypertime = true;
  const std::vector<platform::dw::RetrieveArg> args = {rt::Value::long_(1), rt::Value::long_(2), rt::Value::long_(2)};
  EXPECT_EQ(ds->retrieve(args), 1) << ds->engine().last_error();
  EXPECT_EQ(ds->sql_fields().i_squeries.size(), 3u);
  EXPECT_EQ(ds->retrieve(args), 2);  // appended
  EXPECT_EQ(ds->retrieve(args), 4);
  EXPECT_TRUE(ds->sql_fields().i_squeries.empty());
  EXPECT_EQ(ds->getitem(2, "id").to_int64(), 2);
  EXPECT_EQ(ds->getitem(4, "id").to_int64(), 4);
}

TEST_F(DataStoreRewrite, SlowQueryLog) {
  auto ds = store("SELECT id, name FROM qd_item ORDER BY id");
  // Ten seconds or less: no row.
  ASSERT_EQ(ds->retrieve(), 4);
  EXPECT_EQ(log_rows(), 0);
  // Eleven seconds: retrievestart noted the start; the clock moves before retrieveend.
  ds->sql_fields().i_tbase = clock->t;
  clock->t = *rt::DateTime::parse("2026-03-04 10:00:11");
  ds->i_srlstitulo = "titulo";
  ds->sql_fields().i_slastqueryexecuted = std::string(2500, 'q');
  auto& t = db::sqlca(*s);
  t.execute("INSERT INTO qd_item VALUES (9, 'nove', 3)");  // the page's own work, still open
  ds->uof_registra_rls_emissao();
  t.rollback();  // the page's work goes; the log row stays
  EXPECT_EQ(log_rows(), 1);
  const auto r = row("SELECT rls_e_tempo_segs, LENGTH(rls_e_query), rls_e_apl_nome, rls_e_rls_titulo FROM rls_emissao");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].to_int64(), 11);
  EXPECT_EQ(r[1].to_int64(), 2000);
  EXPECT_EQ(r[2].to_string(), "TELLAVO");
  EXPECT_EQ(r[3].to_string(), "titulo");  // the object has no name here
  EXPECT_EQ(row("SELECT COUNT(*) FROM qd_item WHERE id = 9").at(0).to_int64(), 0);
}

// The retrievals of a DataStore connected to SQL Server (a driver that plays it and keeps what it
// is sent) go through the outer-join rewrite; the update statements and other products do not.
TEST(DataStoreOuterJoin, RetrievalsOnSqlServerAreRewritten) {
  platform::win::testing::TempFolder tmp;
  fs::create_directories(tmp.path() / "quorin");
  {
    std::ofstream ini(tmp.path() / "quorin" / "quorin.ini");
    ini << "[QUORIN]\nANSI_TESTE=S\n";
  }
  auto registry = std::make_shared<rt::ClassRegistry>();
  rt::add_classes<nv_datastore, u_ds_print, ucom_msg>(*registry);
  auto s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
  set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
  testing::FakeWorld world;
  auto& t = db::sqlca(*s);
  testing::use_fake(t, world);
  t.dbms = "ODBC";
  t.dbparm = "ConnectString='DSN=x'";
  t.connect();
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;

  struct Case {
    const char* select;
    const char* sent;  // the statement sent, before the identifying comment
    const char* why;
  };
  const Case cases[] = {
      {"SELECT a.id, b.v FROM ta a, tb b WHERE (a.id *= b.id) AND a.nome <> 'x *= y' AND b.v = :v",
       "SELECT A.ID, B.V FROM ta a LEFT OUTER JOIN tb b ON ( (A.ID = B.ID) ) \r\n WHERE  A.NOME <> 'x *= y' AND B.V = ?",
       "rewritten, the literal as written, the marker with its condition"},
      {"SELECT a.id, b.v FROM ta a, tb b WHERE id *= b.id AND b.v = :v",
       "SELECT a.id, b.v FROM ta a, tb b WHERE id *= b.id AND b.v = ?", "a table it cannot identify: as it was"},
      {"SELECT a.id, b.v FROM ta a, tb b WHERE a.id = b.id AND b.v = :v",
       "SELECT a.id, b.v FROM ta a, tb b WHERE a.id = b.id AND b.v = ?", "no outer join: as it was"},
  };
  for (const auto& c : cases) {
    auto ds = s->create_as<nv_datastore>("nv_datastore");
    std::string e;
    const std::string src =
        std::string("release 10;\ndatawindow(units=0)\n"
                    "table(column=(type=long name=id dbname=\"ta.id\") column=(type=long name=v dbname=\"tb.v\")\n"
                    " retrieve=\"") +
        c.select + "\" arguments=((\"v\", number)))\n";
    ASSERT_EQ(ds->create(src, e), 1) << e;
    ds->settransobject(t);
    world.statements.clear();
    ds->retrieve(std::vector<platform::dw::RetrieveArg>{rt::Value::long_(5)});
    std::string sent;
    for (const auto& st : world.statements)
      if (st.rfind("SELECT A", 0) == 0 || st.rfind("SELECT a", 0) == 0) sent = st;
    const auto comment = sent.find(" /* dw:");
    EXPECT_EQ(sent.substr(0, comment), c.sent) << c.why;
  }
}

}  // namespace
}  // namespace quorin
