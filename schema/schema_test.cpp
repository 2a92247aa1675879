// The schema applied to a fresh SQLite file: every table is there, and the keys the rules rely
// on refuse a second row for the same key while a row of another key goes in.
#include "schema/schema.h"

#include <gtest/gtest.h>

#include "platform/db/column_type.h"
#include "platform/db/script.h"
#include "platform/db/test_backends.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using platform::db::Row;
using platform::db::Transaction;
using platform::rt::Kind;
using platform::rt::Value;

class Schema : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.dbms = "SQLITE";
    db_.database = (folder_.path() / "quorin.db").string();
    db_.dbparm = "Create='Yes'";
    db_.connect();
    ASSERT_EQ(db_.sqlcode, 0) << db_.sqlerrtext;
    apply_schema(db_);
  }
  platform::db::testing::TempFolder folder_;
  Transaction db_;
};

TEST_F(Schema, CreatesEveryTable) {
  const char* const tables[] = {"ini", "cfg", "kvt", "dwo", "dce", "fnc", "pad", "aud", "mot",
                                "rls_emissao", "usr", "grp", "acs", "uaf", "str", "stu", "gcc",
                                "gr_ses", "gr_wse", "cnt", "evt"};
  for (const char* t : tables) {
    Row row;
    db_.select_into("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = ?",
                    {Value::string(t)}, row);
    ASSERT_EQ(db_.sqlcode, 0) << db_.sqlerrtext;
    EXPECT_EQ(row.at(0).to_int64(), 1) << t;
  }
}

TEST_F(Schema, KeysRefuseASecondRowForTheSameKey) {
  const Value dthr = Value::datetime(*platform::rt::DateTime::parse("2024-03-05 14:07:09.250000"));
  const Value later = Value::datetime(*platform::rt::DateTime::parse("2024-03-05 14:07:10"));
  struct Case {
    const char* insert;
    std::vector<Value> row;
    std::vector<Value> other;  // differs in one key column: accepted
    const char* what;
  };
  const std::vector<Case> cases = {
      {"INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES (?, ?, 'x')",
       {Value::string("QUORIN"), Value::string("MULT_EMP")},
       {Value::string("QUORIN"), Value::string("TIPO_HASH")}, "one row per ini_ing_cod, ini_cod"},
      {"INSERT INTO cnt (cnt_tipo, cnt_serie, cnt_num) VALUES (?, ?, 1)",
       {Value::string("AUD"), Value::long_(124)}, {Value::string("AUD"), Value::long_(125)},
       "one counter per cnt_tipo, cnt_serie"},
      {"INSERT INTO evt (evt_usr_login, evt_dthr, evt_processo) VALUES (?, ?, 'p')",
       {Value::string("ana"), dthr}, {Value::string("ana"), later},
       "one event per user and date-time"},
      {"INSERT INTO aud (aud_serie, aud_num) VALUES (?, ?)", {Value::long_(124), Value::long_(1)},
       {Value::long_(124), Value::long_(2)}, "audit series and number"},
      {"INSERT INTO kvt (kvt_instance_id, kvt_dthr_ini) VALUES (?, ?)", {Value::long_(7), dthr},
       {Value::long_(7), later}, "web-call log instance and start"},
      {"INSERT INTO mot (mot_tipo, mot_cod) VALUES (?, ?)", {Value::string("MAS"), Value::string("1")},
       {Value::string("MAS"), Value::string("2")}, "reason kind and code"},
      {"INSERT INTO usr (usr_login) VALUES (?)", {Value::string("ana")}, {Value::string("bia")},
       "one user per login"},
      {"INSERT INTO acs (acs_fnc_cod, acs_grp_cod) VALUES (?, ?)",
       {Value::string("ME_ACESS"), Value::string("G1")}, {Value::string("ME_ACESS"), Value::string("G2")},
       "group right per function and group"},
      {"INSERT INTO uaf (uaf_usr_login, uaf_fnc_cod) VALUES (?, ?)",
       {Value::string("ana"), Value::string("F1")}, {Value::string("ana"), Value::string("F2")},
       "user right per login and function"},
      {"INSERT INTO gr_ses (gr_ses_id) VALUES (?)", {Value::long_(1)}, {Value::long_(2)}, "session number"},
      {"INSERT INTO pad (pad_num) VALUES (?)", {Value::long_(10)}, {Value::long_(11)}, "program number"},
      {"INSERT INTO fnc (fnc_cod) VALUES (?)", {Value::string("ADM_DWO")}, {Value::string("X")}, "function code"},
      {"INSERT INTO dwo (dwo_id, dwo_dataobject) VALUES (?, 'd_x')", {Value::long_(1)}, {Value::long_(2)}, "stored object id"},
      {"INSERT INTO dce (dce_id, dce_nome) VALUES (?, 'web_d_x')", {Value::long_(1)}, {Value::long_(2)}, "rule id"},
  };
  for (const auto& c : cases) {
    db_.execute(c.insert, c.row);
    ASSERT_EQ(db_.sqlcode, 0) << c.what << ": " << db_.sqlerrtext;
    db_.execute(c.insert, c.other);
    EXPECT_EQ(db_.sqlcode, 0) << c.what << " (another key): " << db_.sqlerrtext;
    db_.execute(c.insert, c.row);
    EXPECT_EQ(db_.sqlcode, -1) << c.what;
    EXPECT_TRUE(db_.sqldbcode == 1555 || db_.sqldbcode == 2067 || db_.sqldbcode == 19)
        << c.what << ": " << db_.sqldbcode << " " << db_.sqlerrtext;
    db_.commit();
  }
}

TEST_F(Schema, ColumnsReadAsTheKindsTheRulesUse) {
  auto cols = db_.describe_select("SELECT cnt_tipo, cnt_serie, cnt_num FROM cnt");
  ASSERT_TRUE(cols.has_value()) << db_.sqlerrtext;
  EXPECT_EQ((*cols)[0].kind, Kind::String);
  EXPECT_EQ((*cols)[0].size, 3);
  EXPECT_EQ((*cols)[1].kind, Kind::Long);
  EXPECT_EQ((*cols)[2].kind, Kind::Long);
  cols = db_.describe_select("SELECT evt_dthr, rls_e_query_full FROM evt, rls_emissao");
  ASSERT_TRUE(cols.has_value()) << db_.sqlerrtext;
  EXPECT_EQ((*cols)[0].kind, Kind::DateTime);
  EXPECT_EQ((*cols)[1].kind, Kind::Blob);
}

// The rule for numbers with a fraction on SQLite (see 01_base.sql): DECIMAL(p,s) or NUMERIC(p,s)
// with p at most 15, so that SQLite's INTEGER or REAL keeps every value exactly and the exact
// sum of the database layer adds them; never a binary floating-point type. "" when `declared`
// keeps the rule, else the reason.
std::string money_rule_problem(const std::string& declared) {
  const platform::db::ProductType t = platform::db::product_type(declared);
  if (t.kind == Kind::Double) return "binary floating point";
  if (t.kind != Kind::Decimal) return "";
  if (t.size <= 0) return "no precision";
  if (t.size > 15) return "more than 15 digits";
  return "";
}

TEST(SchemaRules, NumbersWithAFractionKeepTheMoneyRule) {
  struct Case {
    const char* declared;
    bool keeps;
  };
  const Case cases[] = {{"DECIMAL(15,2)", true}, {"NUMERIC(9,4)", true}, {"DECIMAL(10)", true},
                        {"INTEGER", true},       {"VARCHAR(20)", true},  {"DECIMAL(18,2)", false},
                        {"DECIMAL", false},      {"MONEY", false},       {"DOUBLE", false},
                        {"REAL", false},         {"FLOAT", false}};
  for (const auto& c : cases) EXPECT_EQ(money_rule_problem(c.declared).empty(), c.keeps) << c.declared;
}

TEST_F(Schema, EveryNumberWithAFractionIsExactOnSqlite) {
  platform::db::Cursor c = db_.declare_cursor(
      "SELECT m.name, p.name, p.type FROM sqlite_schema m, pragma_table_info(m.name) p "
      "WHERE m.type = 'table' ORDER BY 1, p.cid");
  db_.open(c);
  ASSERT_EQ(db_.sqlcode, 0) << db_.sqlerrtext;
  Row row;
  int columns = 0;
  while (db_.fetch(c, row)) {
    ++columns;
    const std::string problem = money_rule_problem(row.at(2).to_string());
    EXPECT_EQ(problem, "") << row.at(0).to_string() << "." << row.at(1).to_string() << " "
                           << row.at(2).to_string();
  }
  db_.close(c);
  EXPECT_GT(columns, 50);
}

TEST_F(Schema, ApplyingTwiceFailsWithoutHalfWrittenChanges) {
  db_.execute("INSERT INTO ini (ini_ing_cod, ini_cod) VALUES ('A', 'B')");
  db_.commit();
  EXPECT_THROW(apply_schema(db_), platform::rt::RuntimeError);
  Row row;
  db_.select_into("SELECT COUNT(*) FROM ini", {}, row);
  EXPECT_EQ(db_.sqlcode, 0) << "the transaction is usable after the failure";
  EXPECT_EQ(row.at(0).to_int64(), 1);
}

TEST(SchemaFiles, AreOrderedAndSplitIntoStatements) {
  auto files = schema_files();
  ASSERT_GE(files.size(), 4u);
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].name, files[i].name);
  auto statements = platform::db::split_sql_script(
      "-- lead\nCREATE TABLE a (x TEXT DEFAULT ';');\n/* c; */ CREATE TRIGGER t AFTER INSERT ON a "
      "BEGIN SELECT 1; SELECT 2; END;\nSELECT 3 -- no semicolon\n-- trailing comment only\n");
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_NE(statements[0].find("DEFAULT ';'"), std::string::npos);
  EXPECT_NE(statements[1].find("SELECT 2; END"), std::string::npos);
  EXPECT_EQ(statements[2].rfind("SELECT 3", 0), 0u);
}

}  // namespace
}  // namespace quorin
