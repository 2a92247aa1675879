// f_dce_from_dw: expands the web data-rule markers "DCE-" + rule id inside a text, evaluating
// each rule of the table `dce` against one row of a DataStore. A rule text is an SQL SELECT with
// tokens (":login;", ":ini(section,key);", ":inin(section,key);", ":column;") that become SQL
// literals of the connected product before it runs. Not the rule steps of the DataStore's
// events (data_rules.h) and not the document field rules (f_tratar_dce.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/session.h"

namespace quorin {

class nv_datastore;

// The most token searches of one call and the most markers one call expands; a rule whose value
// leads back to a marker stops there instead of looping.
inline constexpr int dce_token_search_limit = 1000;
inline constexpr int dce_marker_limit = 100;

// `p_stexto` with every marker replaced by its rule's value for row `p_nrn` of `p_dwn` (which may
// be null). "@T " in front is dropped (the blank stays); "@D " in front asks for the drop-down
// form: the first marker's rule text with its tokens substituted, unrun. The text comes back
// unchanged unless it holds "DCE-" and 0 < p_nrn <= the row count (p_nrn itself without a
// DataStore). A rule whose SQL fails gives "" and goes to the debug output with its id.
std::string f_dce_from_dw(platform::rt::Session& session, std::string p_stexto, nv_datastore* p_dwn,
                          std::int32_t p_nrn);

namespace dce_detail {
// The rule text `query` with its tokens replaced for row `row` of `ds` (null: only login and the
// settings tokens resolve). False when a column token was not resolved (the value is then "?").
// `steps` counts token searches across one f_dce_from_dw call.
bool substitute_tokens(platform::rt::Session& session, const std::string& query, nv_datastore* ds,
                       std::int32_t row, std::string& out, int& steps);
}  // namespace dce_detail

}  // namespace quorin
