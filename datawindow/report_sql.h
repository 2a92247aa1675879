// The SQL additions of the report DataStore (u_ds_print): conditions for every WHERE, for the
// main WHERE of each UNION part and for the first WHERE, extra FROM items, text replacements,
// the marking comment and the split of a UNION into its parts. The statement is read by SQL's
// own rules: WHERE, SELECT and UNION count only as keywords (never inside literals, quoted names,
// comments or longer names), and each condition is added as "(added) AND (original)" so that an
// OR in the original keeps its meaning. Not here: the events and the logs (u_ds_print.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

struct report_sql_additions {
  std::string add_from;        // i_saddfrom: ", table " items put before each changed WHERE
  std::string add_query;       // i_saddquery: every WHERE
  std::string add_query_one;   // i_saddqueryone: the first WHERE
  std::string add_query_main;  // i_naddquerymain: the main WHERE of each UNION part
  struct replacement {
    std::string text;
    std::optional<std::string> by;  // null: the pair is skipped
    long count = 0;
  };
  std::vector<replacement> replacements;
};

// The statement with the additions applied.
std::string apply_report_additions(std::string_view sql, const report_sql_additions& a);

// The parts of a UNION (at the statement's own level), each without its UNION / UNION ALL.
std::vector<std::string> split_union(std::string_view sql);

// The number of "?" markers outside literals, quoted names and comments.
std::size_t count_markers(std::string_view sql);

// " /* dw: <dataobject>, dwo: <id>, login: <login> */", with every comment marker taken out of the
// texts so that none can end the comment early.
std::string report_comment(std::string_view dataobject, long dwo_id, std::string_view login);

}  // namespace quorin
