// The keys of a sort text (SetSort, the table section's `sort=`): each key an expression and a
// direction. Written with commas ("name A, #2 D") or, as sources write them, with blanks only
// ("name A #2 D "). Not the order of values (sort_order.h) nor the sorting itself (datastore).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::dw {

struct SortKey {
  std::string expression;
  bool descending = false;
  bool operator==(const SortKey&) const = default;
};

// The keys in order; a key without a direction is ascending. Blanks and commas inside quotes and
// parentheses belong to the expression. Empty for a blank text.
std::vector<SortKey> parse_sort_keys(std::string_view text);

}  // namespace platform::dw
