// Reading the text of one SQL statement the way the database product will read it: which quotes,
// quoted identifiers, comments and escapes it knows. The transaction object uses it to refuse a
// text that holds a second statement (some ODBC drivers run every statement of a text) or a NUL
// (drivers cut the text there), and for the strict test of a query that only reads. Not a
// parser: it finds literals, comments, words and semicolons, nothing more.
#pragma once

#include <string>
#include <string_view>

namespace platform::db {

// The lexical rules of a product. Any stands for a product we do not know: a text passes only
// when it passes under the rules of every product below.
enum class SqlDialect { Any, Sqlite, Postgres, SqlServer, MySql };

// The dialect of the product name a connection reports ("SQLite", "PostgreSQL", ...).
SqlDialect dialect_of(std::string_view product_name);

// "" when `sql` is exactly one statement under the dialect's rules (a final ";" followed only
// by blanks, comments and more semicolons is part of it); otherwise the reason, as a text for
// SQLErrText. A NUL anywhere is refused, and so is a text with no statement in it. `end`, when
// given, is set to where the statement's last token ends (so what follows, the final ";" and
// comments, can be left out of what a driver is given: some refuse it).
std::string check_single_statement(std::string_view sql, SqlDialect dialect,
                                   std::size_t* end = nullptr);

// The strict test of a query that only reads: one statement whose first word (after opening
// parentheses) is SELECT, WITH or VALUES and that names none of the words that write, define,
// lock or run something (INSERT, UPDATE, DELETE, MERGE, INTO, CREATE, DROP, ALTER, TRUNCATE,
// GRANT, REVOKE, EXEC, EXECUTE, CALL, COPY, LOCK, SHARE, PRAGMA, ATTACH, DETACH, VACUUM, SET,
// and PostgreSQL's sequence and large-object functions). Words inside literals, quoted
// identifiers and comments do not count. A function of the product with side effects is not
// seen by this test; where the driver can tell, its answer is asked as well.
bool is_plain_query(std::string_view sql, SqlDialect dialect);

}  // namespace platform::db
