// Tests of the SQL fragment cleaning: a table of texts and what is left of them (the order of the
// fragments and the single pass per fragment decide most of them), and the debug lines, which
// name fragments and never the cleaned value.
#include "users/u_nv_security_validator.h"

#include <gtest/gtest.h>

#include "platform/win/debug_output.h"

namespace quorin {
namespace {

TEST(SqlFragmentCleaning, TableOfTexts) {
  struct Case {
    const char* text;
    const char* cleaned;
    const char* catches;
  };
  const Case cases[] = {
      {"SELECT * FROM t", "FROM t", "fragment 1 goes before fragment 3 is tried"},
      {"select * from t", "select * from t", "the search is case-sensitive"},
      {"1 UNION SELECT 2", "1 UNION 2", "fragment 2 goes before fragment 7 is tried"},
      {"1 UNION ALL SELECT 2", "1  2", "fragments 2 and 6 both go"},
      {"SESELECT LECT x", "SELECT x", "one pass: a fragment a removal brings together stays"},
      {"SELWHEREECT y", "SELECT y", "an earlier fragment is not tried after a later removal"},
      {"DROWHEREP x", "x", "a later fragment that a removal forms is still removed"},
      {"a+CHAR(39)+ CHAR(40)+ CHAR (41)", "a39)40)41)", "the three CHAR spellings"},
      {"DROP TABLE usr", "TABLE usr", "DROP with its blank; TABLE without an underscore stays"},
      {"SYS.OBJECTS", "", "SYS. first, then OBJECTS"},
      {"ALL_TABLES, USER_TAB_COLUMNS", "ALL, USER", "dictionary view names"},
      {"INFORMATION_SCHEMA.TABLE_NAME", "INFORMATION_SCHEMA.NAME", "TABLE_"},
      {"DELETE FROM x WHERE a=1", "FROM x  a=1", "WHERE, then DELETE with its blank"},
      {"SELECTx WHEREWHERE", "SELECTx ", "SELECT without its blank stays; every WHERE goes"},
      {"João SELECT Ç ação", "João Ç ação", "characters outside ASCII are kept whole"},
      {"nada a limpar", "nada a limpar", "a text without fragments"},
      {"", "", "the empty text"},
  };
  const u_nv_security_validator v;
  for (const Case& c : cases) {
    std::string text = c.text;
    v.uof_sanitize_sql(text);
    EXPECT_EQ(text, c.cleaned) << c.catches << " [" << c.text << "]";
  }
}

TEST(SqlFragmentCleaning, TheListIsTheValidatorsOwn) {
  u_nv_security_validator v;
  ASSERT_EQ(v.sql_injection_array.size(), 17u);
  EXPECT_EQ(v.sql_injection_array.front(), "SELECT * ");
  EXPECT_EQ(v.sql_injection_array.back(), "TABLE_");
  // A list changed by the caller: an empty fragment removes nothing and does not loop.
  v.sql_injection_array = {"", "--", "XP_"};
  std::string text = "a -- b XP_CMDSHELL";
  v.uof_sanitize_sql(text);
  EXPECT_EQ(text, "a  b CMDSHELL");
  // Another validator keeps the initial list.
  std::string other = "DROP x";
  u_nv_security_validator().uof_sanitize_sql(other);
  EXPECT_EQ(other, "x");
}

TEST(SqlFragmentCleaning, DebugLinesNameFragmentsNeverTheValue) {
  platform::win::DebugCapture capture;
  const u_nv_security_validator v;
  std::string text = "senha=Segredo123 DROP x WHERE SELECT y";
  v.uof_sanitize_sql(text);
  EXPECT_EQ(text, "senha=Segredo123 x  y");
  const std::vector<std::string> want = {
      "limpo ==> U_NV_SECURITY_VALIDATOR: fragmento 2 \"SELECT \" removido",
      "limpo ==> U_NV_SECURITY_VALIDATOR: fragmento 4 \"WHERE\" removido",
      "limpo ==> U_NV_SECURITY_VALIDATOR: fragmento 11 \"DROP \" removido",
  };
  EXPECT_EQ(capture.lines(), want);
  for (const std::string& line : capture.lines()) EXPECT_EQ(line.find("Segredo"), std::string::npos);

  capture.clear();
  std::string clean = "nothing here";
  v.uof_sanitize_sql(clean);
  EXPECT_TRUE(capture.lines().empty()) << "a text left as it was writes nothing";
}

}  // namespace
}  // namespace quorin
