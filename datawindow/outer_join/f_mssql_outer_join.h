// f_mssql_outer_join: turns a SELECT written with old-style outer joins in its WHERE clause
// ("*=", "=*" of older SQL Server, "(+)" of Oracle) into one with LEFT OUTER JOIN ... ON in its
// FROM clause, for SQL Server. Works on the text alone, plus one catalogue query for the table
// of an unqualified column. String literals keep their spelling; a statement whose tables cannot
// all be identified comes back unchanged. Not the SQL rewriting at preview that calls it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The rewritten statement, or `p_stexto` unchanged: on other products, without an outer-join
// operator, with "*=" or "=*" only when the text starts with "@" (dropped) or the setting
// QUORIN/ANSI_TESTE is "S", with "(+)" only under that setting. Raises nothing.
std::string f_mssql_outer_join(platform::rt::Session& session, const std::string& p_stexto);

namespace outer_join_detail {
enum class Kind { sqlserver, oracle };
// The table of an unqualified column, or nullopt when no single table has it.
using ColumnTable = std::function<std::optional<std::string>(const std::string& column)>;
// The rewrite itself for an operator kind, after the gate; nullopt when a table could not be
// identified or the text is not in a form the rewrite can follow.
std::optional<std::string> rewrite(const std::string& text, Kind kind, const ColumnTable& table_of);
}  // namespace outer_join_detail

}  // namespace quorin
