// DATE: the automation date, a double counting days since 1899-12-30 00:00, whose fraction is the
// time of day. Before 1899-12-30 the integer part counts days backwards while the fraction still
// adds time forward in magnitude: -1.25 is 1899-12-29 06:00. Conversions to and from the
// runtime's Date, Time and DateTime, over the automation range 0100-01-01 to 9999-12-31.
//
// Precision: a DATE near the year 9999 resolves about 40 microseconds, so the way back rounds the
// time of day to the nearest millisecond (a fraction that rounds up to 24:00 becomes the next
// day's midnight, except on 9999-12-31, the last day, which ends at 23:59:59.999). The way there
// keeps the microseconds given. Whole milliseconds therefore
// round-trip exactly over the whole range; finer values come back rounded to the millisecond.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"
#include "platform/runtime/datetime.h"

namespace platform::automation {

inline constexpr int kMinAutomationYear = 100;
inline constexpr int kMaxAutomationYear = 9999;

// nullopt for an invalid value or one outside the automation range.
std::optional<DATE> to_automation_date(const rt::Date& d);
std::optional<DATE> to_automation_date(const rt::DateTime& dt);
// A time alone is a fraction of day 0 (1899-12-30).
std::optional<DATE> to_automation_date(const rt::Time& t);

// nullopt for NaN, infinities and values outside the automation range.
std::optional<rt::DateTime> to_rt_datetime(DATE d);
std::optional<rt::Date> to_rt_date(DATE d);  // the time of day is dropped
std::optional<rt::Time> to_rt_time(DATE d);  // the day is dropped

// Text forms used by the coercion to and from BSTR: "yyyy-mm-dd" for a whole day, "hh:mm:ss" for
// a time on day 0, otherwise "yyyy-mm-dd hh:mm:ss"; ".fff" is added when the milliseconds are
// not zero. nullopt when the value is outside the range.
std::optional<std::string> format_automation_date(DATE d);
// Reads "yyyy-mm-dd", "dd/mm/yyyy" or "yyyy/mm/dd", each optionally followed by blanks or "T" and
// a time "hh:mm", "hh:mm:ss" or "hh:mm:ss.f" (up to six digits); or a time alone. Surrounding
// blanks are ignored. nullopt for anything else.
std::optional<DATE> parse_automation_date(std::string_view text);

}  // namespace platform::automation
