// The lexical reading of statement texts: what counts as a second statement under each
// product's quotes, comments and escapes, and the strict test of a query that only reads.
#include "platform/db/statement_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

namespace platform::db {
namespace {

using D = SqlDialect;

TEST(StatementText, OneStatementOrARefusal) {
  struct Case {
    std::string sql;
    D dialect;
    bool one;
    const char* what;
  };
  const Case cases[] = {
      {"SELECT 1", D::Any, true, "plain statement"},
      {"SELECT 1;", D::Any, true, "final semicolon"},
      {"SELECT 1 ;  -- done\n  /* end */ ;\n", D::Any, true, "semicolons, blanks and comments after it"},
      {"SELECT 42; DELETE FROM t", D::Any, false, "two statements"},
      {"SELECT 42;DELETE FROM t", D::Postgres, false, "no blank after the semicolon"},
      {"SELECT ';' FROM t WHERE a = 'x''; DELETE'", D::Any, true, "semicolons inside literals"},
      {"SELECT 'a'; DELETE FROM t; SELECT 'b'", D::Any, false, "literal before the separator"},
      {"SELECT \"a;b\" FROM t", D::Any, true, "quoted identifier with a semicolon"},
      {"SELECT 1 -- ; DELETE FROM t", D::Any, true, "line comment"},
      {"SELECT 1 /* ; DELETE FROM t */", D::Any, true, "block comment"},
      {"SELECT 1 /* ; */ ; DELETE FROM t", D::Any, false, "statement after a comment"},
      // SQLite's block comments do not nest: the first */ ends it.
      {"SELECT 1 /* /* */ ; DELETE FROM t */", D::Sqlite, false, "SQLite: comments do not nest"},
      {"SELECT 1 /* /* */ ; DELETE FROM t */", D::Postgres, true, "PostgreSQL: comments nest"},
      {"SELECT 1 /* /* */ ; DELETE FROM t */", D::Any, false, "unknown product: every reading"},
      {"SELECT $$;$$", D::Postgres, true, "dollar quoting"},
      {"SELECT $f$ ; $$ ; $f$", D::Postgres, true, "tagged dollar quoting"},
      {"SELECT $$ ; $$; DELETE FROM t", D::Postgres, false, "statement after a dollar quote"},
      {"SELECT $1; DELETE FROM t", D::Postgres, false, "a parameter is no dollar quote"},
      {"SELECT E'\\'; DELETE FROM t'", D::Postgres, true, "E-string: backslash escapes the quote"},
      {"SELECT '\\'; DELETE FROM t; --'", D::Postgres, false,
       "PostgreSQL: a plain backslash ends nothing under standard strings"},
      {"SELECT 'x\\'; DELETE FROM t; --'", D::MySql, false,
       "MySQL without backslash escapes reads two statements"},
      {"SELECT [a;b] FROM t", D::Sqlite, true, "SQLite bracket identifier"},
      {"SELECT [it's] FROM t; DELETE FROM t", D::Sqlite, false, "a quote inside brackets is no literal"},
      {"SELECT `a;b` FROM t", D::MySql, true, "backtick identifier"},
      {"SELECT 1--1; DELETE FROM t", D::MySql, false, "MySQL: -- needs a blank to be a comment"},
      {"SELECT 1 # ; DELETE FROM t", D::MySql, true, "MySQL # comment"},
      {"SELECT 1 # ; DELETE FROM t", D::Sqlite, false, "# is no comment elsewhere"},
      {"SELECT 'unterminated ; DELETE FROM t", D::Sqlite, true, "an unterminated literal runs to the end"},
      {std::string("SELECT 1\0; DELETE FROM t", 24), D::Any, false, "NUL"},
      {std::string("DELETE FROM t\0 WHERE id = 9", 27), D::Sqlite, false, "NUL inside one statement"},
      {"", D::Any, false, "empty text"},
      {" ; -- nothing\n", D::Any, false, "only separators and comments"},
  };
  for (const auto& c : cases) {
    const std::string error = check_single_statement(c.sql, c.dialect);
    EXPECT_EQ(error.empty(), c.one) << c.what << ": " << error;
  }
  EXPECT_NE(check_single_statement(std::string("SELECT 1\0", 9), D::Any).find("NUL"), std::string::npos);
  EXPECT_NE(check_single_statement("SELECT 1; SELECT 2", D::Any).find("mais de um comando"),
            std::string::npos);
}

TEST(StatementText, EndOfTheStatementLeavesTheFinalSeparatorOut) {
  struct Case {
    const char* sql;
    const char* statement;
  };
  const Case cases[] = {
      {"SELECT 1", "SELECT 1"},
      {"  SELECT 'a;' ;  -- done\n ; /* x */", "  SELECT 'a;'"},
      {"SELECT 1 /* inner */ + 2 ;", "SELECT 1 /* inner */ + 2"},
  };
  for (const auto& c : cases) {
    std::size_t end = 0;
    const std::string sql = c.sql;
    EXPECT_EQ(check_single_statement(sql, D::Any, &end), "") << c.sql;
    EXPECT_EQ(sql.substr(0, end), c.statement);
  }
}

TEST(StatementText, PlainQueriesOnly) {
  struct Case {
    const char* sql;
    D dialect;
    bool plain;
    const char* what;
  };
  const Case cases[] = {
      {"SELECT a, replace(b, 'x', 'y') FROM t WHERE c = ?", D::Any, true, "query with functions"},
      {"  (SELECT 1) UNION (SELECT 2)", D::Any, true, "parenthesised query"},
      {"WITH x AS (SELECT 1 AS a) SELECT a FROM x", D::Any, true, "common table expression"},
      {"VALUES (1), (2)", D::Any, true, "VALUES"},
      {"SELECT 'delete' AS \"update\" FROM t -- insert", D::Any, true, "words in literals and comments"},
      {"WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x", D::Postgres, false, "WITH ... DELETE"},
      {"SELECT * INTO copy_t FROM t", D::Any, false, "SELECT ... INTO makes a table"},
      {"SELECT * FROM t FOR UPDATE", D::Any, false, "row locks"},
      {"SELECT * FROM t FOR SHARE", D::Postgres, false, "shared row locks"},
      {"SELECT nextval('s')", D::Postgres, false, "sequence draw"},
      {"SELECT 1; DELETE FROM t", D::Any, false, "stacked statement"},
      {"PRAGMA user_version = 3", D::Sqlite, false, "PRAGMA write"},
      {"PRAGMA table_info(t)", D::Sqlite, false, "PRAGMA is never a plain query"},
      {"INSERT INTO t VALUES (1)", D::Any, false, "INSERT"},
      {"EXPLAIN SELECT 1", D::Any, false, "only SELECT, WITH and VALUES start a query"},
      {"BEGIN", D::Any, false, "transaction control"},
      {"", D::Any, false, "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_query(c.sql, c.dialect), c.plain) << c.what;
}

// SQLite's own reading as the reference: random texts made of quotes, comments, separators and
// statements are read by our SQLite rules and by SQLite's prepare (as its driver does: prepare,
// then prepare what is left). A text we take for one statement must never hold a second one
// SQLite would run; where SQLite reads exactly one statement, we must not refuse it.
TEST(StatementText, SqliteReadingAgreesWithSqliteItself) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::vector<std::string> pieces = {
      "SELECT x FROM t", "DELETE FROM t", " ", "\n", ";", "'", "''", "\"", "[", "]", "`", "--",
      "/*", "*/", "x", "$$", "E'", "\\", "#", "-", "/", "*", "'a;b'", "\"c;d\"", "[e;f]"};
  std::mt19937 random(20240301);  // fixed seed: the same texts every run
  int agreed_one = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = round % 2 == 0 ? "SELECT x FROM t" : "";
    const int n = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    const bool ours_one = check_single_statement(text, SqlDialect::Sqlite).empty();

    // SQLite: statements that prepare, and whether everything prepared.
    int statements = 0;
    bool clean = true;
    const char* tail = text.c_str();
    while (tail != nullptr && *tail != '\0') {
      sqlite3_stmt* stmt = nullptr;
      const char* after = nullptr;
      if (sqlite3_prepare_v2(db, tail, -1, &stmt, &after) != SQLITE_OK) {
        clean = false;
        break;
      }
      if (stmt != nullptr) ++statements;
      sqlite3_finalize(stmt);
      if (after == tail) break;
      tail = after;
    }
    if (ours_one) {
      EXPECT_LE(statements, 1) << "accepted, but SQLite runs two: " << text;
    }
    if (clean && statements == 1) {
      EXPECT_TRUE(ours_one) << "SQLite reads one statement, refused: " << text;
      ++agreed_one;
    }
  }
  EXPECT_GT(agreed_one, 1000) << "the texts must reach the interesting cases";
  sqlite3_close(db);
}

TEST(StatementText, DialectOfTheProductName) {
  EXPECT_EQ(dialect_of("SQLite"), D::Sqlite);
  EXPECT_EQ(dialect_of("PostgreSQL"), D::Postgres);
  EXPECT_EQ(dialect_of("Microsoft SQL Server"), D::SqlServer);
  EXPECT_EQ(dialect_of("MySQL"), D::MySql);
  EXPECT_EQ(dialect_of("Adaptive Server Anywhere"), D::Any);
}

}  // namespace
}  // namespace platform::db
