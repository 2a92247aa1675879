// Tests of the report DataStore on a fresh SQLite database: additions that reach the statement
// run (an OR in the original keeps its rows out), the UNION run one part per retrieval, the
// billing guard, the unfiltered d_proc_realiz, the slow-retrieval log with an injected clock
// (10 s, 11 s, 2,500 characters, across midnight), stored versions and the state blob.
#include "datawindow/u_ds_print.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/fake_driver_test.h"
#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/db/transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace fs = std::filesystem;

std::string source(const std::string& name, const std::string& select) {
  return "$PBExportHeader$" + name + ".srd\nrelease 10;\ndatawindow(units=0)\n"
         "table(column=(type=long name=id dbname=\"r.id\")\n column=(type=char(10) name=k dbname=\"r.k\")\n"
         " retrieve=\"" + select + "\")\n";
}

// Hands out the times it holds, one a call, the last one again when they run out.
class StepClock : public rt::Clock {
 public:
  explicit StepClock(std::vector<rt::DateTime> times) : times_(std::move(times)) {}
  rt::DateTime now() const override { return times_[std::min(next_++, times_.size() - 1)]; }

 private:
  std::vector<rt::DateTime> times_;
  mutable std::size_t next_ = 0;
};

rt::DateTime at(const char* text) { return *rt::DateTime::parse(text); }

class UDsPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    t.execute("CREATE TABLE r (id INTEGER, k VARCHAR(10), f INTEGER)");
    t.execute("INSERT INTO r VALUES (1, 'a', 0), (2, 'b', 1), (3, 'c', 1), (4, 'a', 1)");
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
  }
  std::shared_ptr<u_ds_print> report(const std::string& name, const std::string& select) {
    auto ds = s->make<u_ds_print>();
    std::string e;
    EXPECT_EQ(ds->create(source(name, select), e), 1) << e;
    ds->settransobject(db::sqlca(*s));
    return ds;
  }
  long count(const std::string& sql) {
    db::Row row;
    db::sqlca(*s).select_into(sql, {}, row);
    return row.empty() ? -1 : std::stol(row[0].to_string());
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
};

TEST_F(UDsPrint, AdditionsReachTheStatementOnce) {
  // The original's OR stays together: without the parentheses id 1 ('a', f = 0) would come back.
  auto ds = report("d_rel", "SELECT id, k FROM r WHERE k = 'a' OR k = 'b' ORDER BY id");
  ds->uof_add_query("f = 1");
  EXPECT_EQ(ds->retrieve(), 2);
  EXPECT_EQ(ds->engine().get_item_number(1, "id")->to_string(), "2");
  EXPECT_EQ(ds->uof_get_last_query(), "SELECT id, k FROM r WHERE (f = 1) AND ( k = 'a' OR k = 'b') ORDER BY id");
  EXPECT_EQ(ds->i_saddquery, "") << "consumed";
  EXPECT_EQ(ds->retrieve(), 3) << "the next retrieval runs the object's own statement";

  // Replacements and a WHERE inside a literal.
  auto lit = report("d_rel", "SELECT id, k FROM r WHERE k <> 'where' ORDER BY id");
  lit->uof_replace("ORDER BY id", "ORDER BY id DESC", 1);
  lit->i_saddqueryone = "id > 1";
  EXPECT_EQ(lit->retrieve(), 3);
  EXPECT_EQ(lit->engine().get_item_number(1, "id")->to_string(), "4");
  EXPECT_TRUE(lit->i_sreplace.empty() && lit->i_nqtde.empty());
  EXPECT_EQ(lit->i_saddqueryone, "id > 1") << "the first-WHERE condition stays";
}

TEST_F(UDsPrint, AUnionRunsOnePartPerRetrievalAndAppends) {
  auto ds = report("d_rel", "SELECT id, k FROM r WHERE id = 1 UNION ALL SELECT id, k FROM r WHERE id > 2");
  ds->i_bonequerypertime = true;
  EXPECT_EQ(ds->retrieve(), 1);
  EXPECT_FALSE(ds->i_squeries.empty()) << "a part remains";
  EXPECT_EQ(ds->retrieve(), 3) << "the second part appends";
  EXPECT_TRUE(ds->i_squeries.empty());
  EXPECT_EQ(ds->retrieve(), 1) << "a new split replaces the rows";
}

TEST_F(UDsPrint, BillingGuards) {
  auto opm = report("d_opm", "SELECT id, k FROM r WHERE 1 = 1");
  EXPECT_EQ(opm->retrieve(), -1);
  EXPECT_EQ(opm->rowcount(), 0) << "an unfiltered d_opm is not run";
  opm->uof_add_query("id = 2");
  EXPECT_EQ(opm->retrieve(), 1);

  // Its updates are no retrieval: they run, additions or not.
  auto upd = s->make<u_ds_print>();
  std::string e;
  ASSERT_EQ(upd->create("$PBExportHeader$d_opm.srd\nrelease 10;\ndatawindow(units=0)\n"
                        "table(column=(type=long key=yes update=yes name=id dbname=\"r.id\")\n"
                        " column=(type=char(10) update=yes name=k dbname=\"r.k\")\n"
                        " retrieve=\"SELECT id, k FROM r\" update=\"r\" updatewhere=0)\n",
                        e),
            1)
      << e;
  upd->settransobject(db::sqlca(*s));
  const long row = upd->engine().insert_row(0);
  upd->engine().set_item(row, "id", rt::Value::long_(9));
  upd->engine().set_item(row, "k", rt::Value::string("z"));
  EXPECT_EQ(upd->update(), 1) << upd->engine().last_error();
  db::sqlca(*s).commit();
  EXPECT_EQ(count("SELECT COUNT(*) FROM r WHERE id = 9"), 1);

  auto proc = report("d_proc_realiz", "SELECT id, k FROM r WHERE 1 = 1");
  const long events = count("SELECT COUNT(*) FROM evt");
  try {
    proc->retrieve();
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("Ocorreu um erro durante a busca. Tente novamente."), std::string::npos);
  }
  EXPECT_EQ(proc->rowcount(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM evt"), events + 1) << "one event-log row";
  proc->uof_add_query_main("f = 1");
  EXPECT_EQ(proc->retrieve(), 3) << "filtered by its main WHERE (id 9 has a null f)";
}

TEST_F(UDsPrint, SlowRetrievalLog) {
  const std::string long_select = "SELECT id, k FROM r WHERE k <> '" + std::string(2450, 'x') + "'";
  struct Case {
    const char* start;
    const char* end;
    std::string select;
    long rows;
    bool whole;
    const char* why;
  } cases[] = {
      {"2026-03-01 10:00:00", "2026-03-01 10:00:10", "SELECT id, k FROM r", 0, false, "10 seconds: no row"},
      {"2026-03-01 10:00:00", "2026-03-01 10:00:11", "SELECT id, k FROM r", 1, false, "11 seconds: one row"},
      {"2026-03-01 23:59:55", "2026-03-02 00:00:07", "SELECT id, k FROM r", 1, false, "across midnight: 12 s"},
      {"2026-03-01 10:00:00", "2026-03-01 10:00:30", long_select, 1, true, "2,500 characters"},
  };
  for (const auto& c : cases) {
    db::sqlca(*s).execute("DELETE FROM rls_emissao");
    db::sqlca(*s).commit();
    s->set_clock(std::make_shared<StepClock>(std::vector<rt::DateTime>{at(c.start), at(c.end)}));
    auto ds = report("d_rel", c.select);
    EXPECT_EQ(ds->retrieve(), 4) << c.why;
    EXPECT_EQ(count("SELECT COUNT(*) FROM rls_emissao"), c.rows) << c.why;
    if (c.rows == 0) continue;
    db::Row row;
    db::sqlca(*s).select_into("SELECT rls_e_tempo_segs, length(rls_e_query), rls_e_rls_titulo, rls_e_query_full FROM rls_emissao", {}, row);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0].to_string(), c.whole ? "30" : (std::string(c.start).find("23:59") != std::string::npos ? "12" : "11")) << c.why;
    EXPECT_EQ(row[1].to_string(), c.whole ? "2000" : std::to_string(c.select.size())) << c.why;
    EXPECT_EQ(row[2].to_string(), "d_rel");
    EXPECT_EQ(row[3].is_null(), !c.whole) << c.why;
    EXPECT_EQ(ds->uof_get_last_query(), c.select) << "the last query stays whole";
  }
  // A log that cannot be written never fails the retrieval it measures.
  db::sqlca(*s).execute("DROP TABLE rls_emissao");
  db::sqlca(*s).commit();
  s->set_clock(std::make_shared<StepClock>(std::vector<rt::DateTime>{at("2026-03-01 10:00:00"), at("2026-03-01 10:01:00")}));
  EXPECT_EQ(report("d_rel", "SELECT id, k FROM r")->retrieve(), 4);
}

TEST_F(UDsPrint, DatabaseErrorsKeepTheirShortForm) {
  auto ds = report("d_rel", "SELECT id, k FROM nada");
  try {
    ds->retrieve();
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro na busca dos dados. (d_rel)\r\n", 0), 0u) << e.what();
  }
  EXPECT_NE(ds->i_sdberror.find("nada"), std::string::npos) << ds->i_sdberror;
  EXPECT_EQ(ds->i_sdberror.back(), ')') << "the text, a blank and the code in parentheses";
}

TEST_F(UDsPrint, StoredVersionsAndState) {
  auto& t = db::sqlca(*s);
  const std::string v_prod = source("d_rel", "SELECT id, k FROM r WHERE id = 1");
  const std::string v_test = source("d_rel", "SELECT id, k FROM r WHERE id > 1");
  t.execute("INSERT INTO dwo (dwo_id, dwo_dataobject, dwo_tipo, dwo_status, dwo_usr_login_status, dwo_syntax) VALUES "
            "(7, 'd_rel', 'N', 'P', 'x', ?), (9, 'd_rel', 'A', 'P', 'x', ?)",
            {rt::Value::string(v_prod), rt::Value::string(v_prod)});
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  t.commit();
  auto ds = report("d_rel", "SELECT id, k FROM r");
  EXPECT_FALSE(ds->uof_check_dwo()) << "the newest production row is of kind A";
  // The test login of this session is "", which the test version names.
  t.execute("INSERT INTO dwo (dwo_id, dwo_dataobject, dwo_tipo, dwo_status, dwo_usr_login_teste, dwo_syntax) "
            "VALUES (3, 'd_rel', 'N', 'T', '', ?)", {rt::Value::string(v_test)});
  t.commit();
  EXPECT_TRUE(ds->uof_check_dwo()) << "the login's test version";
  EXPECT_EQ(ds->i_ndwoid, 3) << "a test version wins over a newer production one";
  EXPECT_EQ(ds->retrieve(), 3);
  EXPECT_NE(ds->uof_get_last_query().find("id > 1"), std::string::npos);
  EXPECT_NE(ds->describe("dwo_indic.band"), "!") << "the footer marker";

  const rt::Blob state = ds->uof_get_fullstate();
  auto copy = s->make<u_ds_print>();
  copy->uof_set_fullstate(state);
  EXPECT_EQ(copy->rowcount(), 3);
}

// On SQL Server (a driver that plays it and keeps what it is sent) a report's retrieval goes
// through the outer-join rewrite, its string literals as written.
TEST(UDsPrintOuterJoin, RetrievalsOnSqlServerAreRewritten) {
  platform::win::testing::TempFolder tmp;
  fs::create_directories(tmp.path() / "quorin");
  std::ofstream(tmp.path() / "quorin" / "quorin.ini") << "[QUORIN]\nANSI_TESTE=S\n";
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
  auto ds = s->make<u_ds_print>();
  std::string e;
  ASSERT_EQ(ds->create(source("d_rel", "SELECT a.id, b.k FROM ta a, tb b WHERE a.id *= b.id AND b.k <> 'x *= y'"), e), 1)
      << e;
  ds->settransobject(t);
  try {
    ds->retrieve();
  } catch (const rt::RuntimeError&) {
    // the driver that plays the server has no rows to give; the statement sent is what counts
  }
  EXPECT_EQ(ds->uof_get_last_query(),
            "SELECT A.ID, B.K FROM ta a LEFT OUTER JOIN tb b ON ( A.ID = B.ID ) \r\n WHERE B.K <> 'x *= y'");
  bool sent = false;
  for (const auto& st : world.statements) sent = sent || st.rfind(ds->uof_get_last_query(), 0) == 0;
  EXPECT_TRUE(sent) << "the rewritten statement is the one sent";
}

}  // namespace
}  // namespace quorin
