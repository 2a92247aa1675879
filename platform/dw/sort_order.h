// The order of values for Sort and for the groups of a DataWindow: null first, numbers of any
// kind by value, texts in dictionary order, truth values, dates and date-times together, times.
// Not for the comparison operators of expressions, which compare texts exactly.
#pragma once

#include "platform/runtime/value.h"

namespace platform::dw {

// <0, 0, >0. Texts in dictionary order: blanks, digits, letters regardless of accents and case,
// other symbols; accents, then case (lower case first), then the bytes break ties, so only equal
// texts compare equal. Values of kinds that do not compare order by kind.
int compare_for_sort(const rt::Value& a, const rt::Value& b);

}  // namespace platform::dw
