// Date and time helpers that need no database: reading date-times from texts of fixed or varying
// layout, field-by-field date-time arithmetic with carries (relativetime, secondsafter), the fixed
// UTC offset and the abbreviation of a person's name, and the SQL date-time literal of a given
// database product. The functions that ask the session (its clock, its ASP session, its
// database product or the database clock) are in base/date_time.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/datetime.h"

namespace quorin {

// The database products whose date-time literals differ; `mssql` also stands for every product
// that is none of the others.
enum class DbProduct { mssql, oracle, sapdb, other };

// f_datetime_to_string's literal: Oracle "to_date ( 'dd/mm/yyyy hh:mm:ss', 'dd/mm/yyyy
// hh24:mi:ss' ) " (a blank at the end), SAP DB 'yyyy-mm-dd hh:mm:ss.ffffff', the others
// 'yyyy-mm-dd hh:mm:ss.fff' (fraction cut, not rounded).
std::string datetime_literal(DbProduct product, const platform::rt::DateTime& value);
// u_nv_datetime.to_database's literal: as datetime_literal except that null is " null " and SAP DB
// has no fraction.
std::string database_literal(DbProduct product, const std::optional<platform::rt::DateTime>& value);

// The layout dd/mm/yyyy hh:mm:ss: day in characters 1-2, month 4-5, year 7-10, the time from
// character 11 on, trimmed (empty is midnight). Null for an empty text, and for a text whose
// numbers make no valid date or time.
std::optional<platform::rt::DateTime> f_string_to_datetime(const std::optional<std::string>& p_sdatahora);

// A date and a time found in a text of varying layout: the first cut, from character 4 on, where
// the part before is a valid date, the part after a valid time (one character after the cut is
// skipped when the text holds a "T"), and the cut does not split a number; a text that is only a
// date is midnight. Null when nothing fits. Dates: yyyy-mm-dd, yyyy/mm/dd, dd/mm/yyyy,
// dd-mm-yyyy; times: hh:mm, hh:mm:ss, hh:mm:ss.ffffff.
std::optional<platform::rt::DateTime> f_convertstringtodatetime(const std::optional<std::string>& as_datetime);
// The same search without the "T" rule (u_nv_datetime.from_string).
std::optional<platform::rt::DateTime> datetime_from_string(const std::optional<std::string>& as_datetime);

// `dthr` moved by `days_diff` days and the hours, minutes and seconds of `time_diff` (all removed
// with `subtract`), field by field with carries; the fraction of a second of `dthr` is kept.
platform::rt::DateTime relativetime(const platform::rt::DateTime& dthr, const platform::rt::Time& time_diff,
                                    std::int32_t days_diff = 0, bool subtract = false);
// `adthr` moved by a signed number of seconds, through the same carries.
platform::rt::DateTime relativetime(const platform::rt::DateTime& adthr, std::int32_t seconds);
// Whole seconds from start to end (days × 86,400 + seconds of the time of day); negative when
// the end lies before the start.
std::int64_t secondsafter(const platform::rt::DateTime& adthr_start, const platform::rt::DateTime& adthr_end);

// The fixed UTC offset written with every event-log row.
std::string f_get_utc();
// A person's name abbreviated: the middle words to their initial and ".", the particles de, da,
// do, dos and das kept (lower case with `p_blowercase`), the first and last word in proper case
// with `p_blowercase` and as given otherwise.
std::string f_get_utc(const std::string& p_sfullnome, bool p_blowercase);

}  // namespace quorin
