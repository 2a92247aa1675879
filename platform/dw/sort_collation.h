// Sorting rows on precomputed collation keys: each row's value of each sort key is turned once
// into a 64-bit code whose integer order is the order of compare_for_sort (sort_order.h), and
// the rows are sorted as small contiguous records of codes, so that the cost per row stays flat
// however many rows there are. Codes that cannot decide alone (long texts, numbers beyond 18
// digits, keys mixing kinds) fall back to the texts' full collation keys compared as bytes, or
// to compare_for_sort itself, only when two codes are equal. Not the parsing of sort texts
// (sort_keys.h) nor the reading of rows (the DataStore gathers the values).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/runtime/value.h"

namespace platform::dw {

// One sort key: its value at every row, in row order, and its direction.
struct SortColumn {
  std::vector<rt::Value> values;
  bool descending = false;
};

// The rows in sorted order (order[i] is the index of the row that goes to place i): by the keys
// in turn, each in the order of compare_for_sort or its reverse, rows with a null key first in
// either direction, rows equal on every key in their present order. Every key must have the same
// number of values. The values may be consumed.
std::vector<std::size_t> collated_order(std::vector<SortColumn>& keys);

}  // namespace platform::dw
