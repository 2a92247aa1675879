// Splitting an SQL script (a schema file) into the statements the transaction object runs one
// at a time, by SQLite's own rule for a complete statement (so trigger bodies with their inner
// semicolons stay whole). Not a parser: it only finds where statements end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::db {

// The statements of `script` in order, each without its final ";" and without surrounding
// blanks; pieces holding only comments and blanks are dropped. A last statement without ";"
// is kept.
std::vector<std::string> split_sql_script(std::string_view script);

}  // namespace platform::db
