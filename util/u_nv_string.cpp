// u_nv_string: escapes, replace, edit distance, number reading, splitting and joining.
#include "util/u_nv_string.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/runtime/strings.h"
#include "util/string_helpers.h"
#include "util/utf8_chars.h"
#include "util/vbscript_regexp.h"

namespace rt = platform::rt;

namespace quorin {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The runtime's text-to-long conversion: the text read as a number (blanks around it, a sign,
// a fraction, an exponent), a fraction rounded half away from zero. nullopt for a text that is
// no number and for a value outside a long.
std::optional<std::int32_t> to_long(const std::string& text) {
  try {
    return rt::Value::string(text).convert_to(rt::Kind::Long).as_long();
  } catch (const rt::RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string u_nv_string::escapeascii(std::int16_t p_nasciicod, const std::string& p_svalue) const {
  if (p_nasciicod < 0) return p_svalue;
  std::string code = std::to_string(p_nasciicod);
  if (code.size() < 2) code.insert(0, "0");
  return f_replace(p_svalue, rt::char_of(static_cast<std::uint32_t>(p_nasciicod)), 1, "~h" + code,
                   true);
}

std::string u_nv_string::escapenonvisualascii(const std::string& p_svalue) const {
  return escapeascii(9, escapeascii(10, escapeascii(13, p_svalue)));
}

std::string u_nv_string::unescapeascii(const std::string& p_svalue) const {
  std::string s = p_svalue;
  std::size_t at = s.find("~h");
  while (at != std::string::npos) {
    std::size_t resume = at + 1;
    if (at + 3 < s.size() && is_digit(s[at + 2]) && is_digit(s[at + 3])) {
      std::string ch = rt::char_of(static_cast<std::uint32_t>((s[at + 2] - '0') * 10 + (s[at + 3] - '0')));
      s.replace(at, 4, ch);
      resume = at + ch.size();
    }
    at = s.find("~h", resume);
  }
  return s;
}

std::string u_nv_string::search_replace(const std::string& as_string, const std::string& as_what,
                                        const std::string& as_for) const {
  return f_replace(as_string, as_what, 1, as_for, true);
}

std::string u_nv_string::search_replace(const std::string& as_string, const std::string& as_what,
                                        const std::string& as_for, std::int32_t al_pos_start,
                                        bool ab_replace_all) const {
  return f_replace(as_string, as_what, al_pos_start, as_for, ab_replace_all);
}

std::int32_t u_nv_string::levenshtein_distance(const std::string& as_a,
                                               const std::string& as_b) const {
  std::vector<std::uint32_t> a = utf8::code_points(as_a);
  std::vector<std::uint32_t> b = utf8::code_points(as_b);
  // Two rows of the full table are enough; 32-bit cells so long texts cannot overflow.
  std::vector<std::int32_t> prev(a.size() + 1), cur(a.size() + 1);
  for (std::size_t i = 0; i <= a.size(); ++i) prev[i] = static_cast<std::int32_t>(i);
  for (std::size_t j = 1; j <= b.size(); ++j) {
    cur[0] = static_cast<std::int32_t>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
      std::int32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[i] = std::min({prev[i] + 1, cur[i - 1] + 1, prev[i - 1] + cost});
    }
    std::swap(prev, cur);
  }
  return prev[a.size()];
}

double u_nv_string::to_double(const std::string& as_value) const {
  // The server reads numbers with a decimal point, so a comma is taken for one.
  std::string t = rt::trim(as_value, true);
  std::replace(t.begin(), t.end(), ',', '.');
  std::string_view v = t;
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // Digits or a point after at most one sign: from_chars would also read "inf" and "nan".
  if (v.empty() || !(is_digit(v.front()) || v.front() == '.')) return 0;
  double out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || end != v.data() + v.size()) return 0;
  return negative ? -out : out;
}

std::string u_nv_string::to_proper_case(const std::string& as_text) const {
  return rt::upper(rt::left(as_text, 1)) + rt::lower(rt::mid(as_text, 2));
}

std::int32_t u_nv_string::split(const std::string& as_value, const std::string& as_token,
                                std::vector<std::string>& as_values) const {
  return detail::split_text(as_value, as_token, 0, as_values);
}

std::int32_t u_nv_string::split(const std::string& as_value, const std::string& as_token,
                                std::vector<std::string>& as_values, std::int32_t al_max) const {
  return detail::split_text(as_value, as_token, al_max, as_values);
}

std::int32_t u_nv_string::split_numbers(const std::string& as_value, const std::string& as_token,
                                        std::vector<double>& ad_values) const {
  std::vector<std::string> items;
  detail::split_text(as_value, as_token, 0, items);
  ad_values.clear();
  for (const std::string& item : items) ad_values.push_back(to_double(item));
  return static_cast<std::int32_t>(ad_values.size());
}

std::int32_t u_nv_string::split_numbers(const std::string& as_value, const std::string& as_token,
                                        std::vector<std::int32_t>& al_values) const {
  std::vector<std::string> items;
  detail::split_text(as_value, as_token, 0, items);
  al_values.clear();
  for (const std::string& item : items) al_values.push_back(to_long(item).value_or(0));
  return static_cast<std::int32_t>(al_values.size());
}

std::int32_t u_nv_string::split_datetime(
    const std::string& as_value, const std::string& as_token,
    std::vector<std::optional<rt::DateTime>>& adt_values) const {
  std::vector<std::string> items;
  detail::split_text(as_value, as_token, 0, items);
  adt_values.clear();
  for (const std::string& item : items) adt_values.push_back(rt::DateTime::parse(rt::trim(item)));
  return static_cast<std::int32_t>(adt_values.size());
}

std::int32_t u_nv_string::split_regexp(const std::string& as_value, const std::string& as_regexp,
                                       std::vector<std::string>& as_values) const {
  return split_regexp(as_value, as_regexp, false, as_values);
}

std::int32_t u_nv_string::split_regexp(const std::string& as_value, const std::string& as_regexp,
                                       bool ab_keep_token,
                                       std::vector<std::string>& as_values) const {
  as_values.clear();
  vbscript_regexp re;
  re.Pattern = as_regexp;
  re.Global = true;
  auto matches = re.Execute(as_value);
  if (!matches) return -1;
  std::size_t from = 0;
  for (const vbscript_match& m : *matches) {
    std::size_t to = ab_keep_token ? m.byte_offset + m.byte_length : m.byte_offset;
    as_values.push_back(as_value.substr(from, to - from));
    from = m.byte_offset + m.byte_length;
  }
  as_values.push_back(as_value.substr(from));
  return static_cast<std::int32_t>(as_values.size());
}

void u_nv_string::join(const std::vector<std::optional<std::string>>& as_values,
                       const std::string& as_token, bool ab_empty_is_null,
                       std::string& as_value) const {
  bool first = true;
  for (const std::optional<std::string>& item : as_values) {
    if (!item || (ab_empty_is_null && rt::trim(*item).empty())) continue;
    if (first) {
      as_value = *item;
      first = false;
    } else {
      as_value += as_token;
      as_value += *item;
    }
  }
}

void u_nv_string::join(const std::vector<std::optional<std::string>>& as_values,
                       const std::string& as_token, std::string& as_value) const {
  join(as_values, as_token, false, as_value);
}

std::string u_nv_string::join(const std::vector<std::optional<std::string>>& as_values,
                              const std::string& as_token) const {
  std::string out;
  join(as_values, as_token, false, out);
  return out;
}

std::string u_nv_string::join(const std::vector<std::int32_t>& al_values,
                              const std::string& as_token) const {
  std::vector<std::optional<std::string>> items;
  items.reserve(al_values.size());
  for (std::int32_t v : al_values) items.emplace_back(std::to_string(v));
  return join(items, as_token);
}

void u_nv_string::join(const std::vector<rt::ObjectRef>& ao_values, const std::string& as_token,
                       std::string& as_value) const {
  std::vector<std::optional<std::string>> items;
  items.reserve(ao_values.size());
  for (const rt::ObjectRef& o : ao_values) {
    if (!o) continue;
    rt::Value v = o->invoke("to_string", std::initializer_list<rt::Value>{});
    if (v.is_null()) continue;
    items.emplace_back(v.kind() == rt::Kind::String ? v.as_string() : v.to_string());
  }
  join(items, as_token, false, as_value);
}

std::string u_nv_string::join(const std::vector<rt::ObjectRef>& ao_values,
                              const std::string& as_token) const {
  std::string out;
  join(ao_values, as_token, out);
  return out;
}

}  // namespace quorin
