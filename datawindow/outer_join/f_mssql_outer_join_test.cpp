// The outer-join rewrite on its own (a table lookup of the test's): the texts compared after
// folding white space, and the rewritten statements run on SQLite against small tables, giving
// the rows of hand-written ANSI joins.
#include "datawindow/outer_join/f_mssql_outer_join.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/db/transaction.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

using outer_join_detail::Kind;
using outer_join_detail::rewrite;

std::string folded(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Columns without qualifier: "v" only in tb, "id" in every table (ambiguous).
std::optional<std::string> table_of(const std::string& column) {
  static const std::map<std::string, std::string> tables = {{"V", "TB"}, {"NOME", "TA"}};
  const auto it = tables.find(column);
  if (it == tables.end()) return std::nullopt;
  return it->second;
}

TEST(OuterJoin, RewrittenTexts) {
  struct Case {
    const char* what;
    const char* input;
    Kind kind;
    const char* expected;
  };
  const Case cases[] = {
      {"one parenthesised condition and a plain one",
       "select a.id, b.v from TA a, TB b where (a.id *= b.id) and a.x = 1", Kind::sqlserver,
       "SELECT A.ID, B.V FROM ta a LEFT OUTER JOIN tb b ON ( (A.ID = B.ID) ) WHERE A.X = 1"},
      {"two conditions between the same tables share one ON",
       "SELECT a.id FROM ta a, tb b WHERE a.id *= b.id AND a.x *= b.v AND a.x = 1",
       Kind::sqlserver,
       "SELECT A.ID FROM ta a LEFT OUTER JOIN tb b ON ( A.ID = B.ID AND A.X = B.V ) WHERE A.X = 1"},
      {"=* keeps the right table", "SELECT a.id FROM ta a, tb b WHERE b.id =* a.id AND a.x = 1",
       Kind::sqlserver,
       "SELECT A.ID FROM ta a LEFT OUTER JOIN tb b ON ( B.ID = A.ID ) WHERE A.X = 1"},
      {"a plain table stays in front", "SELECT a.id FROM tc c, ta a, tb b WHERE a.id *= b.id AND c.id = a.id",
       Kind::sqlserver,
       "SELECT A.ID FROM tc c, ta a LEFT OUTER JOIN tb b ON ( A.ID = B.ID ) WHERE C.ID = A.ID"},
      {"an unqualified column found in the catalogue",
       "SELECT a.id FROM ta a, tb WHERE a.x *= v AND a.x > 0", Kind::sqlserver,
       "SELECT A.ID FROM ta a LEFT OUTER JOIN tb ON ( A.X = V ) WHERE A.X > 0"},
      {"Oracle marker on the right operand", "SELECT a.id FROM ta a, tb b WHERE a.id = b.id(+) AND a.x = 1",
       Kind::oracle, "SELECT A.ID FROM ta a LEFT OUTER JOIN tb b ON ( A.ID = B.ID ) WHERE A.X = 1"},
      {"string literals keep their spelling",
       "SELECT a.id FROM ta a, tb b WHERE a.id *= b.id AND a.nome <> 'Ana *= b.x'", Kind::sqlserver,
       "SELECT A.ID FROM ta a LEFT OUTER JOIN tb b ON ( A.ID = B.ID ) WHERE A.NOME <> 'Ana *= b.x'"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> out = rewrite(c.input, c.kind, table_of);
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(folded(*out), c.expected) << c.what;
  }
}

TEST(OuterJoin, SubQueryAndUnionComeBackRewritten) {
  const std::optional<std::string> out = rewrite(
      "SELECT a.id FROM ta a, tb b WHERE a.id *= b.id AND a.id IN (SELECT c.id FROM tc c, tb d "
      "WHERE c.id *= d.id AND c.id > 0)",
      Kind::sqlserver, table_of);
  ASSERT_TRUE(out);
  EXPECT_EQ(folded(*out),
            "SELECT A.ID FROM ta a LEFT OUTER JOIN tb b ON ( A.ID = B.ID ) WHERE A.ID IN ( SELECT "
            "C.ID FROM tc c LEFT OUTER JOIN tb d ON ( C.ID = D.ID ) WHERE C.ID > 0 )");
}

TEST(OuterJoin, UnidentifiedTableLeavesTheText) {
  // "id" has no single table: nothing is rewritten.
  EXPECT_EQ(rewrite("SELECT a.id FROM ta a, tb WHERE a.id *= id", Kind::sqlserver, table_of),
            std::nullopt);
}

TEST(OuterJoin, OtherProductsKeepTheText) {
  // A session not connected to SQL Server: the text comes back as it is, not upper-cased.
  auto session = std::make_shared<platform::rt::Session>(std::make_shared<platform::rt::ClassRegistry>());
  for (const char* text : {"select a.x from ta a, tb b where a.id *= b.id",
                           "@select a.x from ta a, tb b where a.id *= b.id",
                           "select a.x from ta a, tb b where a.id = b.id(+)"})
    EXPECT_EQ(f_mssql_outer_join(*session, text), text);
}

class OuterJoinOnSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    db.dbms = "SQLITE";
    db.database = (tmp.path() / "oj.db").string();
    db.dbparm = "Create='Yes'";
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    for (const char* sql :
         {"CREATE TABLE ta (id INTEGER, x INTEGER, nome VARCHAR(20))",
          "CREATE TABLE tb (id INTEGER, v INTEGER)", "CREATE TABLE tc (id INTEGER)",
          "INSERT INTO ta VALUES (1, 1, 'Ana *= b.x'), (2, 1, 'Bia'), (3, 1, 'Caio'), (4, 0, 'Davi')",
          "INSERT INTO tb VALUES (1, 10), (1, 11), (3, 30), (9, 90)",
          "INSERT INTO tc VALUES (1), (2), (3)"}) {
      db.execute_immediate(sql);
      ASSERT_EQ(db.sqlcode, 0) << sql << ": " << db.sqlerrtext;
    }
  }
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    auto cursor = db.declare_cursor(sql);
    db.open(cursor);
    EXPECT_EQ(db.sqlcode, 0) << sql << ": " << db.sqlerrtext;
    platform::db::Row row;
    while (db.fetch(cursor, row)) {
      std::string line;
      for (const auto& v : row) line += (v.is_null() ? std::string("~") : v.to_string()) + "|";
      out.push_back(line);
    }
    db.close(cursor);
    return out;
  }
  platform::win::testing::TempFolder tmp;
  platform::db::Transaction db;
};

TEST_F(OuterJoinOnSqlite, SameRowsAsAnsiJoins) {
  struct Case {
    const char* old_style;
    Kind kind;
    const char* ansi;
  };
  const Case cases[] = {
      {"SELECT a.id, b.v FROM ta a, tb b WHERE (a.id *= b.id) AND a.x = 1 ORDER BY 1, 2", Kind::sqlserver,
       "SELECT a.id, b.v FROM ta a LEFT JOIN tb b ON a.id = b.id WHERE a.x = 1 ORDER BY 1, 2"},
      {"SELECT a.id, b.v FROM ta a, tb b WHERE b.id =* a.id ORDER BY 1, 2", Kind::sqlserver,
       "SELECT a.id, b.v FROM ta a LEFT JOIN tb b ON b.id = a.id ORDER BY 1, 2"},
      {"SELECT a.id, b.v FROM ta a, tb b WHERE a.id = b.id(+) AND a.nome <> 'Ana *= b.x' ORDER BY 1, 2",
       Kind::oracle,
       "SELECT a.id, b.v FROM ta a LEFT JOIN tb b ON a.id = b.id WHERE a.nome <> 'Ana *= b.x' ORDER BY 1, 2"},
      {"SELECT c.id, a.nome, b.v FROM tc c, ta a, tb b WHERE a.id *= b.id AND c.id = a.id ORDER BY 1, 3",
       Kind::sqlserver,
       "SELECT c.id, a.nome, b.v FROM tc c, ta a LEFT JOIN tb b ON a.id = b.id WHERE c.id = a.id ORDER BY 1, 3"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> out = rewrite(c.old_style, c.kind, table_of);
    ASSERT_TRUE(out) << c.old_style;
    const auto expected = rows(c.ansi);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(rows(*out), expected) << *out;
  }
}

}  // namespace
}  // namespace quorin
