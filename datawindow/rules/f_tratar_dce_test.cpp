// Document field rules over a fresh SQLite database holding the schema and small seeded order,
// sample and receipt tables: context values by function code, placeholder replacement as SQL
// literals, formatting by rule type, and the empty answer on every failure.
#include "datawindow/rules/f_tratar_dce.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
using dce_detail::Placeholder;

rt::DateTime dt(int y, int mo, int d, int h, int mi, int s, int us = 0) {
  return {{y, mo, d}, {h, mi, s, us}};
}

class DocumentRules : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(),
                                      std::string(library_application_name));
    std::filesystem::create_directories(tmp.path() / "quorin");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path(), tmp.path()));
    auto& t = sqlca();
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    // The callers' tables, with the columns the rules read (results, rcl, are the schema's).
    for (const char* sql : {
             "CREATE TABLE pex (pex_pac INTEGER, pex_dthr TIMESTAMP, pex_osm_serie INTEGER, "
             "pex_osm_num INTEGER, pex_hsp INTEGER)",
             "CREATE TABLE apm (apm_pac INTEGER, apm_dthr TIMESTAMP, apm_hsp INTEGER)",
         }) {
      t.execute_immediate(sql);
      ASSERT_EQ(t.sqlcode, 0) << sql << ": " << t.sqlerrtext;
    }
    run("INSERT INTO rcl (rcl_pac, rcl_tpcod, rcl_cod, rcl_dthr, rcl_osm_serie, rcl_osm, rcl_smm, rcl_hsp) "
        "VALUES (?, 'S', 'HEM', ?, 3, 77, 2, 501)",
        {rt::Value::long_(10), rt::Value::datetime(when)});
    run("INSERT INTO rcl (rcl_pac, rcl_tpcod, rcl_cod, rcl_dthr, rcl_osm_serie, rcl_osm, rcl_smm, rcl_hsp) "
        "VALUES (?, 'S', 'GLI', ?, 3, 78, 1, NULL)",
        {rt::Value::long_(10), rt::Value::datetime(when)});
    run("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_cod_amostra, smm_exec) VALUES (3, 77, 2, 'AM-9', 'N')", {});
    run("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_cod_amostra, smm_exec) VALUES (4, 11, 1, 'LOT1', 'C')", {});
    run("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_cod_amostra, smm_exec) VALUES (5, 12, 1, 'LOT1', 'N')", {});
    run("INSERT INTO pex VALUES (?, ?, 8, 90, 600)",
        {rt::Value::long_(10), rt::Value::datetime(when)});
    run("INSERT INTO apm VALUES (?, ?, 700)", {rt::Value::long_(10), rt::Value::datetime(when)});
    t.commit();
  }
  db::Transaction& sqlca() { return db::sqlca(*s); }
  void run(const std::string& sql, const db::Params& params) {
    db::DynamicStatement st;
    sqlca().prepare(st, sql);
    ASSERT_EQ(sqlca().sqlcode, 0) << sql << ": " << sqlca().sqlerrtext;
    sqlca().execute(st, params);
    ASSERT_EQ(sqlca().sqlcode, 0) << sql << ": " << sqlca().sqlerrtext;
  }
  void rule(int id, const std::string& function, const std::string& type, const std::string& query,
            const std::string& format = "") {
    run("INSERT INTO dce (dce_id, dce_nome, dce_funcao, dce_query, dce_tipo, dce_formato) "
        "VALUES (?, 'doc', ?, ?, ?, ?)",
        {rt::Value::long_(id), rt::Value::string(function), rt::Value::string(query),
         rt::Value::string(type), rt::Value::string(format)});
  }

  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  const rt::DateTime when = dt(2025, 3, 4, 9, 15, 30);
};

TEST_F(DocumentRules, ValuesByFunctionCodeAndType) {
  struct Case {
    const char* what;
    const char* function;
    const char* type;
    const char* query;
    const char* format;
    std::optional<std::int32_t> patient;
    bool with_date;
    std::optional<std::string> code;
    std::optional<std::int32_t> number;
    const char* expected;
  };
  const Case cases[] = {
      {"NFS splits the code into type and series", "NFS", "S",
       "SELECT :nf_tipo || '|' || :nf_serie || '|' || :nf_num || '|' || :codigo", "", 1, false,
       "F.12", 7, "F|12|7|12"},
      {"an image rule prefixes the number", "XYZ", "I", "SELECT 42", "", 1, false, "", 0,
       "#IMG#42"},
      {"receipt placeholders are replaced before :serie and :num", "CXA", "S",
       "SELECT :serie_recibo || '/' || :num_recibo || '/' || :serie || '/' || :num", "", 1, false,
       "3.15", 9, "3/15/0/0"},
      {":id with a numeric sample", "XYZ", "S", "SELECT :id + 1", "", 1, false, "123", 0, "124"},
      {":id stays for a text sample and the query fails", "XYZ", "S", "SELECT :id", "", 1, false,
       "ABC", 0, ""},
      {"a quote in the code arrives doubled", "XYZ", "S", "SELECT :codigo || :LOTE", "", 1, false,
       "O'Neil", 0, "O'NeilO'Neil"},
      {"a placeholder inside a value is not replaced again", "XYZ", "S",
       "SELECT :servico || '|' || :codigo", "", 1, false, ":codigo", 0, ":codigo|:codigo"},
      {"RCL reads the order, item, hsp and the item's sample", "RCL", "S",
       "SELECT :os_serie || '-' || :os_num || '-' || :item_num || '-' || :ih || '-' || "
       ":cod_amostra || '-' || :dtrcl",
       "", 10, true, "HEM", 0, "3-77-2-501-AM-9-2025-03-04 09:15:30.000"},
      {"RCL with a null hsp uses 0", "TAG", "S", "SELECT :ih || '/' || :sma_num", "", 10, true,
       "GLI", 0, "0/78"},
      {"RCL without a row keeps zeros", "CEX", "S",
       "SELECT :os_serie || '-' || :os_num || '-' || :cod_amostra || '-'", "", 10, true, "XXX", 0,
       "0-0--"},
      {"PEX reads its order", "PEX", "S", "SELECT :os_serie || '.' || :os_num || '.' || :ih", "",
       10, true, "", 0, "8.90.600"},
      {"APM reads the hsp", "APM", "S", "SELECT :ih", "", 10, true, "", 0, "700"},
      {"ETQ takes the first live order of the sample", "ETQ", "S",
       "SELECT :serie || '.' || :num || ' ' || :lote || ' ' || :ih", "", 0, true, "LOT1", 44,
       "5.12 LOT1 44"},
      {"DED dates and psv", "DED", "S", "SELECT :dtini || '~' || :dtfim || '~' || :psv", "", 10,
       true, "05/06/2024 10:00:00|resto", 0,
       "2025-03-04 09:15:30.000~2024-06-05 10:00:00.000~10"},
      {"OSM series and number before the next point", "OSM", "S",
       "SELECT :os_serie || '/' || :os_num || '/' || :ih", "", 1, false, "4.99.1", 5, "4/99/5"},
      {"MTE reads the code as the series", "MTE", "S", "SELECT :serie || '/' || :num", "", 1,
       false, "17", 3, "17/3"},
      {"a date rule shows its format", "XYZ", "D", "SELECT '2024-05-06 07:08:09'",
       "dd/mm/yyyy hh:mm", 1, false, "", 0, "06/05/2024 07:08"},
      {"a number rule shows its format", "XYZ", "N", "SELECT 1234.5", "#,##0.00", 1, false, "",
       0, "1,234.50"},
      {"a null patient makes the text null", "XYZ", "S", "SELECT :paciente", "", std::nullopt,
       false, "", 0, ""},
      {"a null number leaves other rules alone", "NFL", "S", "SELECT :paciente || :modulo", "", 5,
       false, "", std::nullopt, "5TELLAVO"},
      {"a null value answers empty", "XYZ", "S", "SELECT NULL", "", 1, false, "", 0, ""},
      {"a query without rows answers empty", "XYZ", "S", "SELECT 1 WHERE 1 = 0", "", 1, false, "",
       0, ""},
      {"CR entities become CR", "XYZ", "S", "SELECT 'a&#x0D;b'", "", 1, false, "", 0, "a\rb"},
      {"a statement that writes is refused", "XYZ", "S", "DELETE FROM dce", "", 1, false, "", 0,
       ""},
  };
  int id = 100;
  for (const Case& c : cases) {
    rule(++id, c.function, c.type, c.query, c.format);
    sqlca().commit();
    const std::optional<rt::DateTime> date =
        c.with_date ? std::optional<rt::DateTime>(when) : std::nullopt;
    EXPECT_EQ(f_tratar_dce(*s, id, c.patient, date, c.code, c.number), c.expected) << c.what;
  }
  // The refused DELETE removed nothing.
  db::Row row;
  sqlca().select_into("SELECT COUNT(*) FROM dce", {}, row);
  ASSERT_FALSE(row.empty());
  EXPECT_EQ(row[0].to_int64(), id - 100);
}

TEST_F(DocumentRules, MissingRuleOrTextAnswersEmpty) {
  EXPECT_EQ(f_tratar_dce(*s, 999, 1, when, "X", 1), "");
  run("INSERT INTO dce (dce_id, dce_nome, dce_funcao, dce_tipo) VALUES (5, 'doc', 'XYZ', 'S')",
      {});
  EXPECT_EQ(f_tratar_dce(*s, 5, 1, when, "X", 1), "");
  // A failed rule leaves the session's transaction usable.
  rule(6, "XYZ", "S", "SELECT no_such_column FROM dce");
  EXPECT_EQ(f_tratar_dce(*s, 6, 1, when, "X", 1), "");
  rule(7, "XYZ", "S", "SELECT 'ok'");
  EXPECT_EQ(f_tratar_dce(*s, 7, 1, when, "X", 1), "ok");
}

TEST(DocumentRuleText, SubstituteAndLiterals) {
  const Placeholder table[] = {{":serie_recibo", "1"}, {":serie", "2"}, {":x", std::nullopt},
                               {":keep", std::nullopt, true}};
  EXPECT_EQ(dce_detail::substitute(":SERIE_recibo :Serie :keep :serie2", table),
            std::optional<std::string>("1 2 :keep 22"));
  EXPECT_EQ(dce_detail::substitute("a :x b", table), std::nullopt);
  EXPECT_EQ(dce_detail::substitute("no placeholders: here", table),
            std::optional<std::string>("no placeholders: here"));
  EXPECT_EQ(dce_detail::quoted("it's"), "'it''s'");

  const rt::DateTime t = dt(2024, 1, 2, 3, 4, 5, 678901);
  struct Case {
    DbProduct product;
    char variant;
    const char* expected;
  };
  const Case cases[] = {
      {DbProduct::oracle, 'A', "to_date ( '02/01/2024 03:04:05', 'dd/mm/yyyy hh24:mi:ss' ) "},
      {DbProduct::oracle, 'C', "to_date ( '02/01/2024 03:04:05', 'dd/mm/yyyy hh24:mi:ss' ) "},
      {DbProduct::sapdb, 'A', "'2024-01-02 03:04:05.678901'"},
      {DbProduct::sapdb, 'B', "'2024-01-02 03:04:05.678901'"},
      {DbProduct::sapdb, 'C', "'2024-01-02 03:04:05'"},
      {DbProduct::mssql, 'B', "'2024-01-02 03:04:05.678'"},
      {DbProduct::other, 'C', "'2024-01-02 03:04:05.678'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dce_detail::rule_date_literal(c.product, t, c.variant), c.expected)
        << static_cast<int>(c.product) << c.variant;
}

}  // namespace
}  // namespace quorin
