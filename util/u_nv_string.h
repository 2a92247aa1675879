// u_nv_string: the system's string class: escapes of control characters, search and replace,
// edit distance, number reading with either decimal separator, proper case, splitting (at a
// separator, into numbers or date-times, at a regular expression) and joining. No state; create
// one where needed. Not the runtime's string functions (platform/runtime/strings.h) and not the
// global helpers of string_helpers.h, which it shares its split and replace with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/runtime/value.h"

namespace quorin {

class u_nv_string {
 public:
  // Every character of code `p_nasciicod` as "~h" and its code in decimal, at least two digits
  // (carriage return ~h13, tab ~h09).
  std::string escapeascii(std::int16_t p_nasciicod, const std::string& p_svalue) const;
  // Carriage returns, line feeds and tabs escaped.
  std::string escapenonvisualascii(const std::string& p_svalue) const;
  // Every "~h" followed by two digits replaced by the character of that code. Three-digit codes
  // are not read back (a tab followed by a digit must stay a tab and that digit).
  std::string unescapeascii(const std::string& p_svalue) const;

  // Every occurrence replaced, from the first character.
  std::string search_replace(const std::string& as_string, const std::string& as_what,
                             const std::string& as_for) const;
  // As f_replace.
  std::string search_replace(const std::string& as_string, const std::string& as_what,
                             const std::string& as_for, std::int32_t al_pos_start,
                             bool ab_replace_all) const;

  // Insertions, deletions and substitutions (each 1) that turn `as_a` into `as_b`, compared
  // character by character exactly.
  std::int32_t levenshtein_distance(const std::string& as_a, const std::string& as_b) const;

  // The number in `as_value`, read with a point or a comma as the decimal separator (no
  // thousands separators); 0 for a text that is no number.
  double to_double(const std::string& as_value) const;
  // The first character in upper case, the rest in lower case.
  std::string to_proper_case(const std::string& as_text) const;

  // Splitting as f_split (at most 5,000 items); with `al_max` above 0 at most that many items,
  // the last one holding the rest.
  std::int32_t split(const std::string& as_value, const std::string& as_token,
                     std::vector<std::string>& as_values) const;
  std::int32_t split(const std::string& as_value, const std::string& as_token,
                     std::vector<std::string>& as_values, std::int32_t al_max) const;
  // Each item read with to_double.
  std::int32_t split_numbers(const std::string& as_value, const std::string& as_token,
                             std::vector<double>& ad_values) const;
  // Each item read by the runtime's text-to-long conversion (a fraction or an exponent is read,
  // then rounded half away from zero: "4.9" is 5, "1e3" is 1000); 0 for an item that is no
  // number or does not fit a long.
  std::int32_t split_numbers(const std::string& as_value, const std::string& as_token,
                             std::vector<std::int32_t>& al_values) const;
  // Each item read as a date-time ("yyyy-mm-dd hh:mm:ss.ffffff", a date alone is midnight);
  // null for an item that is none.
  std::int32_t split_datetime(const std::string& as_value, const std::string& as_token,
                              std::vector<std::optional<platform::rt::DateTime>>& adt_values) const;
  // Splits at every match of the regular expression: matches + 1 items, with `ab_keep_token`
  // each match kept at the end of the item before it. An invalid expression gives -1 and an
  // empty array.
  std::int32_t split_regexp(const std::string& as_value, const std::string& as_regexp,
                            std::vector<std::string>& as_values) const;
  std::int32_t split_regexp(const std::string& as_value, const std::string& as_regexp,
                            bool ab_keep_token, std::vector<std::string>& as_values) const;

  // Joining: the first item that is not null (with `ab_empty_is_null`, and not blank) replaces
  // `as_value`, every later one is appended after `as_token`; skipped items leave no separator.
  // Nothing to join leaves `as_value` as it was.
  void join(const std::vector<std::optional<std::string>>& as_values, const std::string& as_token,
            bool ab_empty_is_null, std::string& as_value) const;
  void join(const std::vector<std::optional<std::string>>& as_values, const std::string& as_token,
            std::string& as_value) const;
  std::string join(const std::vector<std::optional<std::string>>& as_values,
                   const std::string& as_token) const;
  std::string join(const std::vector<std::int32_t>& al_values, const std::string& as_token) const;
  // Each object's to_string (called by name; an object without it raises the runtime error of
  // the call); null objects are skipped.
  void join(const std::vector<platform::rt::ObjectRef>& ao_values, const std::string& as_token,
            std::string& as_value) const;
  std::string join(const std::vector<platform::rt::ObjectRef>& ao_values,
                   const std::string& as_token) const;
};

}  // namespace quorin
