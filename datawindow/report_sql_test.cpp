// Tests of the report DataStore's statement rewriting: each addition, keywords only where SQL
// reads them, every WHERE of 31, the FROM items, replacements, the UNION split and the comment.
#include "datawindow/report_sql.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(ReportSql, Additions) {
  struct Case {
    std::string sql;
    report_sql_additions a;
    std::string expected, why;
  };
  report_sql_additions q;
  q.add_query = "a = 1 AND b = 2";
  report_sql_additions from = q;
  from.add_from = ", t2 ";
  report_sql_additions one;
  one.add_query_one = "x = 9";
  report_sql_additions main;
  main.add_query_main = "m = 1";
  report_sql_additions all = q;
  all.add_query_one = "x = 9";
  all.add_query_main = "m = 1";
  const Case cases[] = {
      {"SELECT * FROM t WHERE c = 3", q, "SELECT * FROM t WHERE (a = 1 AND b = 2) AND ( c = 3)", "every WHERE"},
      {"SELECT * FROM t WHERE c = 3 OR d = 4", q, "SELECT * FROM t WHERE (a = 1 AND b = 2) AND ( c = 3 OR d = 4)",
       "an OR keeps its meaning"},
      {"SELECT * FROM t WHERE c = 3 ORDER BY c", q,
       "SELECT * FROM t WHERE (a = 1 AND b = 2) AND ( c = 3) ORDER BY c", "the condition ends at its clause"},
      {"SELECT * FROM t WHERE c = 3", from, "SELECT * FROM t , t2 WHERE (a = 1 AND b = 2) AND ( c = 3)",
       "FROM items stand right after the blank before the WHERE"},
      {"SELECT 'a where b', \"where\", t.where, somewhere FROM t -- where\n WHERE c = 1 /* where */", q,
       "SELECT 'a where b', \"where\", t.where, somewhere FROM t -- where\n WHERE (a = 1 AND b = 2) AND ( c = 1) /* where */",
       "WHERE in literals, names and comments is not a keyword"},
      {"SELECT * FROM t", q, "SELECT * FROM t", "no WHERE: unchanged"},
      {"SELECT * FROM t WHERE c IN (SELECT d FROM u WHERE e = 1) AND f = 2", q,
       "SELECT * FROM t WHERE (a = 1 AND b = 2) AND ( c IN (SELECT d FROM u WHERE (a = 1 AND b = 2) AND ( e = 1)) AND f = 2)",
       "a nested WHERE closes inside its own parentheses"},
      {"SELECT * FROM t WHERE c = 1 UNION SELECT * FROM u WHERE d = 2", one,
       "SELECT * FROM t WHERE (x = 9) AND ( c = 1) UNION SELECT * FROM u WHERE d = 2", "only the first WHERE"},
      {"SELECT * FROM t WHERE c IN (SELECT d FROM u WHERE e = 1) UNION ALL SELECT * FROM v WHERE f = 2", main,
       "SELECT * FROM t WHERE (m = 1) AND ( c IN (SELECT d FROM u WHERE e = 1)) UNION ALL SELECT * FROM v WHERE (m = 1) AND ( f = 2)",
       "the main WHERE of each part, not a sub-select's"},
      {"SELECT * FROM t WHERE c = 1", all, "SELECT * FROM t WHERE (x = 9) AND (m = 1) AND (a = 1 AND b = 2) AND ( c = 1)",
       "all three, first, main, every"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_report_additions(c.sql, c.a), c.expected) << c.why;
}

TEST(ReportSql, EveryOneOf31WheresIsChanged) {
  std::string sql = "SELECT 1 FROM t0 WHERE c = 0";
  for (int i = 1; i < 31; ++i) sql += " UNION SELECT 1 FROM t" + std::to_string(i) + " WHERE c = " + std::to_string(i);
  report_sql_additions a;
  a.add_query = "k = 1";
  const std::string out = apply_report_additions(sql, a);
  std::size_t n = 0;
  for (std::size_t at = out.find("WHERE (k = 1) AND ("); at != std::string::npos; at = out.find("WHERE (k = 1) AND (", at + 1)) ++n;
  EXPECT_EQ(n, 31u) << out;
  EXPECT_NE(out.find("WHERE (k = 1) AND ( c = 30)"), std::string::npos) << "the last one too";
}

TEST(ReportSql, Replacements) {
  struct Case {
    std::string sql, text, by;
    long count;
    std::string expected, why;
  } cases[] = {
      {"SELECT ab FROM t", "ab", "abab", 3, "SELECT abababab FROM t", "doubled three times: four in a row"},
      {"x x x", "x", "y", 2, "y y x", "up to the count"},
      {"x X", "X", "y", 5, "x y", "case-sensitive, stops at the first miss"},
      {"abc", "", "z", 3, "abc", "an empty text replaces nothing"},
  };
  for (const auto& c : cases) {
    report_sql_additions a;
    a.replacements.push_back({c.text, c.by, c.count});
    EXPECT_EQ(apply_report_additions(c.sql, a), c.expected) << c.why;
  }
  report_sql_additions skipped;
  skipped.replacements.push_back({"a", std::nullopt, 1});
  EXPECT_EQ(apply_report_additions("a", skipped), "a") << "a null replacement is skipped";
}

TEST(ReportSql, UnionSplitMarkersAndComment) {
  EXPECT_EQ(split_union("SELECT a FROM t WHERE b = ? UNION ALL SELECT a FROM u union SELECT 'union' FROM v"),
            (std::vector<std::string>{"SELECT a FROM t WHERE b = ? ", " SELECT a FROM u ", " SELECT 'union' FROM v"}));
  EXPECT_EQ(split_union("SELECT a FROM (SELECT 1 a UNION SELECT 2) x"),
            (std::vector<std::string>{"SELECT a FROM (SELECT 1 a UNION SELECT 2) x"}))
      << "a UNION inside a sub-select is not a part";
  EXPECT_EQ(count_markers("SELECT ? , '?' , \"?\" -- ?\n, ?"), 2u);
  EXPECT_EQ(report_comment("d_x", 4, "ana*/ DROP /*"), " /* dw: d_x, dwo: 4, login: ana DROP  */");
}

}  // namespace
}  // namespace quorin
