// Tests of the search DataStore u_ds_busca_ext: its rewrite by cases (pairs, the condition for
// every WHERE with the FROM additions, the forced indexes), then on a fresh SQLite database the
// condition kept for every retrieval with its bound values, updates sent as made, the
// settings-table switch, and database errors answered without an error text.
#include "datawindow/u_ds_busca_ext.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/session_drive.h"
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

const char* item_source =
    "release 10;\ndatawindow(units=0)\n"
    "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
    " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
    " retrieve=\"SELECT id, name FROM qd_item WHERE id >= :lo ORDER BY id\" update=\"qd_item\" updatewhere=0"
    " arguments=((\"lo\", number)))\n";

class BuscaExt : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_busca_ext, ucom_msg>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    t.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL)");
    t.execute("INSERT INTO qd_item VALUES (1, 'um'), (2, 'dois'), (3, 'tres'), (4, 'quatro')");
    t.commit();
    ds = s->create_as<u_ds_busca_ext>("u_ds_busca_ext");
    std::string e;
    ASSERT_EQ(ds->create(item_source, e), 1) << e;
    ds->settransobject(t);
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<u_ds_busca_ext> ds;
};

TEST_F(BuscaExt, Rewrite) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string from, query;
    bool force;
    std::string statement, expected;
    const char* why;
  };
  const Case cases[] = {
      {{}, "", "", false, "SELECT a FROM t WHERE x = 1", "SELECT a FROM t WHERE x = 1", "nothing to do"},
      {{{"x", "y"}}, "", "", false, "SELECT x FROM t WHERE x = 1", "SELECT y FROM t WHERE x = 1",
       "a pair replaces its first occurrence only"},
      {{{"X", "y"}}, "", "", false, "SELECT x FROM t", "SELECT x FROM t", "pairs match letter case exactly"},
      {{}, "", "b = 2", false, "SELECT a FROM t WHERE x = 1 OR z = 3",
       "SELECT a FROM t  WHERE (b = 2) AND ( x = 1 OR z = 3) ", "the condition cannot be widened by an OR"},
      {{}, ", u", "b = 2", false, "SELECT a FROM t WHERE x IN (SELECT y FROM v WHERE w = 1)",
       "SELECT a FROM t , u WHERE (b = 2) AND ( x IN (SELECT y FROM v , u WHERE (b = 2) AND ( w = 1) )) ",
       "every WHERE, sub-queries too, with the FROM addition"},
      {{}, "", "b = 2", false, "SELECT a FROM t", "SELECT a FROM t", "no WHERE: nothing"},
      {{}, "", "", true, "SELECT * FROM fat, pac, osm, smm WHERE fat.n = 1",
       "SELECT * FROM  fat (index=fat_nfs_idx) ,  pac (index=pk_pac) ,  osm (index=pk_osm) ,  smm (index=smm_fat_idx)  "
       "WHERE fat.n = 1",
       "the four billing tables get their indexes"},
      {{}, "", "", true, "SELECT fatura FROM fatura, pac WHERE pac.x = 1",
       "SELECT fatura FROM fatura,  pac (index=pk_pac)  WHERE pac.x = 1", "whole words only; a missing table is left out"},
      {{}, "", "", false, "SELECT * FROM fat WHERE 1 = 1", "SELECT * FROM fat WHERE 1 = 1", "indexes only when switched"},
  };
  for (const Case& c : cases) {
    ds->i_ssubst_origem.clear();
    ds->i_ssubst_destino.clear();
    for (const auto& [a, b] : c.pairs) ds->uof_substituir(a, b);
    ds->uof_reset_query();
    if (!c.from.empty()) ds->sql_fields().i_saddfrom = c.from;
    if (!c.query.empty()) ds->uof_add_query(c.query);
    EXPECT_EQ(ds->rewrite(c.statement, c.force), c.expected) << c.why;
  }
}

TEST_F(BuscaExt, RetrievalsUpdatesAndErrors) {
  ds->uof_reset_query();
  ds->uof_add_query("name <> 'dois'");
  EXPECT_EQ(ds->retrieve({platform::dw::RetrieveArg(2)}), 2) << "the bound argument stays with its marker";
  EXPECT_EQ(ds->retrieve({platform::dw::RetrieveArg(1)}), 3) << "the condition stays for the next retrieval";
  EXPECT_EQ(ds->uof_get_last_query_executed(), "") << "no last statement is kept";

  // An update is sent as the engine made it.
  ds->setitem(1, "name", rt::Value::string("UM"));
  EXPECT_EQ(ds->update(), 1);
  db::Row row;
  db::sqlca(*s).select_into("SELECT name FROM qd_item WHERE id = 1", {}, row);
  EXPECT_EQ(row[0].to_string(), "UM");

  // The settings-table switch forces the indexes, which SQLite refuses: the error is answered and
  // nothing is recorded.
  auto& t = db::sqlca(*s);
  t.execute("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('QUORIN', 'FORCEIDX', 'S')");
  t.commit();
  ds->uof_reset_query();
  std::string e;
  // The schema's pre-invoice table, empty here.
  ASSERT_EQ(ds->create("release 10;\ndatawindow(units=0)\ntable(column=(type=long name=fat_num dbname=\"fat.fat_num\")\n"
                       " retrieve=\"SELECT fat_num FROM fat\")\n", e), 1) << e;
  EXPECT_LT(ds->retrieve(), 0);
  EXPECT_EQ(ds->getlasterrorstring(), "") << "no error text";
  EXPECT_FALSE(ds->haderror());
  ds->i_bnotafiscal = false;
  EXPECT_EQ(ds->retrieve(), 0) << "not a billing search: no index";
}

}  // namespace
}  // namespace quorin
