// The painter form of a DataWindow SELECT, `PBSELECT( VERSION(400) TABLE(NAME="t") COLUMN(NAME="t.c")
// JOIN(...) WHERE(...) ORDER(...) GROUP(...) ARG(...))`, as the table section's retrieve text may
// hold it, and its SQL text. Only the translation is here; retrieval is the DataStore's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::dw {

// Whether a retrieve text is in painter form (it starts, after blanks, with "PBSELECT").
bool is_pbselect(std::string_view retrieve);

// The SQL SELECT for a painter text; nullopt when the text is not a well-formed painter text.
std::optional<std::string> pbselect_to_sql(std::string_view retrieve);

}  // namespace platform::dw
