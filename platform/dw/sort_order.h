// The order of values for Sort and for the groups of a DataWindow: null first, numbers of any
// kind by value, texts in dictionary order, truth values, dates and date-times together, times.
// Not for the comparison operators of expressions, which compare texts exactly.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace platform::dw {

// <0, 0, >0. Texts in dictionary order: blanks, digits, letters regardless of accents and case,
// other symbols; accents, then case (lower case first), then the bytes break ties, so only equal
// texts compare equal. Values of kinds that do not compare order by kind.
int compare_for_sort(const rt::Value& a, const rt::Value& b);

// Two texts in that dictionary order (what compare_for_sort gives for two texts).
int dictionary_compare(std::string_view a, std::string_view b);

// Appends the collation key of a text: keys compared byte by byte (unsigned, a key that is the
// beginning of another first) give exactly the order of dictionary_compare, and only equal texts
// have equal keys. Short texts of plain letters give short keys ("A" gives 6 bytes).
void append_dictionary_key(std::string_view text, std::string& key);

}  // namespace platform::dw
