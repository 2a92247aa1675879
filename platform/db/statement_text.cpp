// The lexical reading of a statement text under a product's rules: literals, quoted identifiers,
// comments, words and semicolons. Where a product has more than one reading (PostgreSQL with and
// without standard-conforming strings, MySQL with and without backslash escapes), every reading
// must agree before a text passes, so a text cannot hide a second statement behind a setting.
#include "platform/db/statement_text.h"

#include <array>
#include <cctype>
#include <initializer_list>
#include <vector>

namespace platform::db {

namespace {

struct Rules {
  bool backslash_in_plain = false;  // '...' and "..." take backslash escapes
  bool e_strings = false;           // E'...' takes backslash escapes
  bool dollar_quotes = false;       // $tag$ ... $tag$
  bool nested_comments = false;     // /* /* */ */ is one comment
  bool brackets = false;            // [quoted identifier]
  bool backticks = false;           // `quoted identifier`
  bool dash_needs_blank = false;    // "--" starts a comment only before a blank
  bool hash_comments = false;       // "#" starts a comment
};

constexpr Rules kSqlite{false, false, false, false, true, true, false, false};
constexpr Rules kPostgres{false, true, true, true, false, false, false, false};
constexpr Rules kPostgresOldStrings{true, true, true, true, false, false, false, false};
constexpr Rules kSqlServer{false, false, false, true, true, false, false, false};
constexpr Rules kMySql{true, false, false, false, false, true, true, true};
constexpr Rules kMySqlNoEscapes{false, false, false, false, false, true, true, true};

std::vector<Rules> readings(SqlDialect d) {
  switch (d) {
    case SqlDialect::Sqlite: return {kSqlite};
    case SqlDialect::Postgres: return {kPostgres, kPostgresOldStrings};
    case SqlDialect::SqlServer: return {kSqlServer};
    case SqlDialect::MySql: return {kMySql, kMySqlNoEscapes};
    case SqlDialect::Any: break;
  }
  return {kSqlite, kPostgres, kPostgresOldStrings, kSqlServer, kMySql, kMySqlNoEscapes};
}

enum class Token { Word, Semicolon, Quoted, Other };

bool word_char(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Calls on(kind, text) for every token outside comments and blanks; stops when it answers false.
// An unterminated literal or comment runs to the end of the text, as the products read it.
template <typename F>
void scan(std::string_view s, const Rules& r, F&& on) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  auto skip_quoted = [&](char close, bool doubled, bool backslash) {
    ++i;  // the opening quote
    while (i < n) {
      const char c = s[i];
      if (backslash && c == '\\') {
        i += 2;
        continue;
      }
      if (c == close) {
        if (doubled && i + 1 < n && s[i + 1] == close) {
          i += 2;
          continue;
        }
        ++i;
        return;
      }
      ++i;
    }
    i = n;
  };
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (blank(c)) {
      ++i;
      continue;
    }
    const char next = i + 1 < n ? s[i + 1] : '\0';
    if (c == '-' && next == '-' &&
        (!r.dash_needs_blank || i + 2 >= n || blank(static_cast<unsigned char>(s[i + 2])))) {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '#' && r.hash_comments) {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && next == '*') {
      int depth = 1;
      i += 2;
      while (i < n && depth > 0) {
        if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
          --depth;
          i += 2;
        } else if (r.nested_comments && s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
          ++depth;
          i += 2;
        } else {
          ++i;
        }
      }
      continue;
    }
    const std::size_t start = i;
    if (c == '\'') {
      skip_quoted('\'', true, r.backslash_in_plain);
      if (!on(Token::Quoted, s.substr(start, i - start))) return;
      continue;
    }
    if (c == '"') {
      skip_quoted('"', true, r.backslash_in_plain);
      if (!on(Token::Quoted, s.substr(start, i - start))) return;
      continue;
    }
    if (c == '[' && r.brackets) {
      skip_quoted(']', true, false);
      if (!on(Token::Quoted, s.substr(start, i - start))) return;
      continue;
    }
    if (c == '`' && r.backticks) {
      skip_quoted('`', true, false);
      if (!on(Token::Quoted, s.substr(start, i - start))) return;
      continue;
    }
    if (c == '$' && r.dollar_quotes && !std::isdigit(static_cast<unsigned char>(next))) {
      // $tag$ ... $tag$, the tag empty or an identifier without "$".
      std::size_t j = i + 1;
      while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                       static_cast<unsigned char>(s[j]) >= 0x80))
        ++j;
      if (j < n && s[j] == '$') {
        const std::string_view tag = s.substr(i, j - i + 1);
        const std::size_t end = s.find(tag, j + 1);
        i = end == std::string_view::npos ? n : end + tag.size();
        if (!on(Token::Quoted, s.substr(start, i - start))) return;
        continue;
      }
    }
    if (c == ';') {
      ++i;
      if (!on(Token::Semicolon, s.substr(start, 1))) return;
      continue;
    }
    if (word_char(c) && c != '$') {
      while (i < n && word_char(static_cast<unsigned char>(s[i]))) ++i;
      const std::string_view word = s.substr(start, i - start);
      if (r.e_strings && i < n && s[i] == '\'' && word.size() == 1 && (word[0] == 'E' || word[0] == 'e')) {
        skip_quoted('\'', true, true);
        if (!on(Token::Quoted, s.substr(start, i - start))) return;
        continue;
      }
      if (!on(Token::Word, word)) return;
      continue;
    }
    ++i;
    if (!on(Token::Other, s.substr(start, 1))) return;
  }
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Number of statements under one reading (2 stands for "two or more") and where the last token
// of the first one ends.
int statement_count(std::string_view sql, const Rules& r, std::size_t& end) {
  int count = 0;
  bool after_separator = true;
  end = 0;
  scan(sql, r, [&](Token t, std::string_view text) {
    if (t == Token::Semicolon) {
      after_separator = true;
      return true;
    }
    if (after_separator) {
      ++count;
      after_separator = false;
    }
    if (count == 1) end = static_cast<std::size_t>(text.data() + text.size() - sql.data());
    return count < 2;
  });
  return count;
}

// REPLACE (a statement of SQLite and MySQL, and a string function everywhere) needs no place
// here: as a statement it is a first word, which the first-word rule already refuses.
constexpr std::array<std::string_view, 28> kWritingWords = {
    "INSERT", "UPDATE",  "DELETE", "MERGE",   "INTO",     "CREATE",
    "DROP",   "ALTER",   "TRUNCATE", "GRANT", "REVOKE",   "EXEC",    "EXECUTE",  "CALL",
    "COPY",   "LOCK",    "SHARE",  "PRAGMA",  "ATTACH",   "DETACH",  "VACUUM",   "SET",
    "NEXTVAL", "SETVAL", "LO_IMPORT", "LO_EXPORT", "LO_UNLINK", "DBLINK_EXEC"};

}  // namespace

SqlDialect dialect_of(std::string_view product_name) {
  auto has = [&](std::string_view what) {
    if (what.size() > product_name.size()) return false;
    for (std::size_t i = 0; i + what.size() <= product_name.size(); ++i)
      if (iequals(product_name.substr(i, what.size()), what)) return true;
    return false;
  };
  if (has("SQLite")) return SqlDialect::Sqlite;
  if (has("PostgreSQL")) return SqlDialect::Postgres;
  if (has("SQL Server")) return SqlDialect::SqlServer;
  if (has("MySQL") || has("MariaDB")) return SqlDialect::MySql;
  return SqlDialect::Any;
}

std::string check_single_statement(std::string_view sql, SqlDialect dialect, std::size_t* end) {
  if (end != nullptr) *end = sql.size();
  if (sql.find('\0') != std::string_view::npos)
    return "O texto do comando SQL contém um caractere NUL";
  int most = 0;
  std::size_t last = 0;
  for (const Rules& r : readings(dialect)) {
    std::size_t e = 0;
    const int count = statement_count(sql, r, e);
    if (count > most) most = count;
    if (e > last) last = e;
  }
  if (most == 1 && end != nullptr) *end = last;
  if (most == 0) return "O texto não contém nenhum comando SQL";
  if (most > 1) return "O texto contém mais de um comando SQL; só um comando é executado por vez";
  return "";
}

bool is_plain_query(std::string_view sql, SqlDialect dialect) {
  if (!check_single_statement(sql, dialect).empty()) return false;
  for (const Rules& r : readings(dialect)) {
    bool first = true;
    bool plain = true;
    scan(sql, r, [&](Token t, std::string_view text) {
      if (first) {
        if (t == Token::Other && text == "(") return true;
        first = false;
        plain = t == Token::Word &&
                (iequals(text, "SELECT") || iequals(text, "WITH") || iequals(text, "VALUES"));
        return plain;
      }
      if (t == Token::Word) {
        for (std::string_view w : kWritingWords) {
          if (iequals(text, w)) {
            plain = false;
            return false;
          }
        }
      }
      return true;
    });
    if (first || !plain) return false;
  }
  return true;
}

}  // namespace platform::db
