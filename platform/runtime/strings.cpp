// The runtime's string functions over UTF-8 text, counting characters (code points). A byte that
// is not part of a well-formed sequence counts as one character of its own, so any input is safe.
// Arguments out of range give an empty text or 0, never a failure, as the runtime's functions do.
// Not for collation or locale-aware case mapping beyond Latin-1.
#include "platform/runtime/strings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/runtime/datetime.h"

namespace platform::rt {
namespace {

// Whether the 8 bytes at `i` exist and are all ASCII: business code walks long texts character
// by character (mid(s, i, 1) in a loop), so the common ASCII runs are skipped a word at a time.
bool ascii8(std::string_view s, std::size_t i) {
  if (s.size() - i < 8) return false;
  std::uint64_t w;
  std::memcpy(&w, s.data() + i, 8);
  return (w & 0x8080808080808080ull) == 0;
}


// Code points of a text; an invalid byte b becomes 0xDC00 + b (a lone surrogate, which no
// well-formed text decodes to), so it matches only itself.
std::vector<std::uint32_t> matched_code_points(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char d = utf8_decode(s, i);
    out.push_back(d.valid ? d.cp : 0xDC00u + d.cp);
    i += d.size;
  }
  return out;
}

// Byte offsets of every character start, plus s.size() at the end.
std::vector<std::size_t> char_starts(std::string_view s) {
  std::vector<std::size_t> out;
  out.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size(); i += utf8_decode(s, i).size) out.push_back(i);
  out.push_back(s.size());
  return out;
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_trimmed(char c, bool all) { return all ? is_white(c) : c == ' '; }

// Windows-1252 0x80..0x9F; 0 marks the five bytes the code page leaves undefined, which map to
// the C1 control of the same number (as Windows converts them), so they survive a round trip.
constexpr std::uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::uint32_t upper_cp(std::uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  return c;
}

std::uint32_t lower_cp(std::uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  return c;
}

template <class F>
std::string map_case(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char d = utf8_decode(s, i);
    if (d.valid)
      utf8_append(out, f(d.cp));
    else
      out += s[i];
    i += d.size;
  }
  return out;
}

// ---- Match -------------------------------------------------------------------------------
// A pattern is a sequence of atoms, each with a repetition; ^ anchors at the start only when it
// opens the pattern, $ at the end only when it closes it (elsewhere they are plain characters).
struct Atom {
  enum Type { Literal, AnyChar, Class } type = Literal;
  std::uint32_t cp = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  bool negated = false;
  int min = 1, max = 1;  // max -1: unbounded

  bool matches(std::uint32_t c) const {
    switch (type) {
      case Literal: return c == cp;
      case AnyChar: return true;
      case Class: {
        bool in = false;
        for (auto& r : ranges)
          if (c >= r.first && c <= r.second) in = true;
        return in != negated;
      }
    }
    return false;
  }
};

struct Pattern {
  std::vector<Atom> atoms;
  bool anchored_start = false, anchored_end = false;
};

std::optional<Pattern> compile(std::string_view pattern) {
  std::vector<std::uint32_t> p = matched_code_points(pattern);
  Pattern out;
  std::size_t i = 0, n = p.size();
  if (n > 0 && p[0] == '^') {
    out.anchored_start = true;
    i = 1;
  }
  if (n > i && p[n - 1] == '$') {
    // "\$" at the end is a literal dollar: count the backslashes before it.
    std::size_t bs = 0;
    for (std::size_t k = n - 1; k > i && p[k - 1] == '\\'; --k) ++bs;
    if (bs % 2 == 0) {
      out.anchored_end = true;
      --n;
    }
  }
  while (i < n) {
    std::uint32_t c = p[i];
    if (c == '*' || c == '+' || c == '?') {
      if (out.atoms.empty()) return std::nullopt;  // nothing to repeat
      Atom& last = out.atoms.back();
      if (last.min != 1 || last.max != 1) return std::nullopt;  // a repeat of a repeat
      if (c == '*') last.min = 0, last.max = -1;
      if (c == '+') last.min = 1, last.max = -1;
      if (c == '?') last.min = 0, last.max = 1;
      ++i;
      continue;
    }
    Atom a;
    if (c == '\\') {
      if (i + 1 >= n) return std::nullopt;
      a.cp = p[i + 1];
      i += 2;
    } else if (c == '.') {
      a.type = Atom::AnyChar;
      ++i;
    } else if (c == '[') {
      a.type = Atom::Class;
      ++i;
      if (i < n && p[i] == '^') {
        a.negated = true;
        ++i;
      }
      bool first = true;
      for (;;) {
        if (i >= n) return std::nullopt;  // no closing bracket
        std::uint32_t lo = p[i];
        if (lo == ']' && !first) {
          ++i;
          break;
        }
        first = false;
        if (lo == '\\') {
          if (i + 1 >= n) return std::nullopt;
          lo = p[++i];
        }
        ++i;
        std::uint32_t hi = lo;
        if (i + 1 < n && p[i] == '-' && p[i + 1] != ']') {
          hi = p[i + 1];
          i += 2;
          if (hi == '\\') {
            if (i >= n) return std::nullopt;
            hi = p[i++];
          }
          if (hi < lo) return std::nullopt;
        }
        a.ranges.emplace_back(lo, hi);
      }
    } else {
      a.cp = c;
      ++i;
    }
    out.atoms.push_back(std::move(a));
  }
  return out;
}

class Matcher {
 public:
  Matcher(const Pattern& p, const std::vector<std::uint32_t>& text)
      : p_(p), t_(text), failed_((p.atoms.size() + 1) * (text.size() + 1), false) {}

  // Whether atoms [ai..] match the text from `ti` (to its end when anchored at the end).
  bool run(std::size_t ai, std::size_t ti) {
    if (ai == p_.atoms.size()) return !p_.anchored_end || ti == t_.size();
    std::size_t key = ai * (t_.size() + 1) + ti;
    if (failed_[key]) return false;
    const Atom& a = p_.atoms[ai];
    std::size_t count = 0;
    std::size_t limit = a.max < 0 ? t_.size() - ti : std::min<std::size_t>(a.max, t_.size() - ti);
    while (count < limit && a.matches(t_[ti + count])) ++count;
    for (std::size_t k = count + 1; k-- > static_cast<std::size_t>(a.min);) {
      if (run(ai + 1, ti + k)) return true;
    }
    failed_[key] = true;
    return false;
  }

 private:
  const Pattern& p_;
  const std::vector<std::uint32_t>& t_;
  std::vector<bool> failed_;  // (atom, position) pairs known not to match: keeps it polynomial
};

}  // namespace

std::int64_t len(std::string_view s) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (ascii8(s, i)) {
      i += 8;
      n += 8;
    } else {
      i += utf8_decode(s, i).size;
      ++n;
    }
  }
  return n;
}

std::size_t utf8_offset(std::string_view s, std::int64_t i) {
  std::size_t b = 0;
  for (std::int64_t k = 0; k < i && b < s.size();) {
    if (i - k >= 8 && ascii8(s, b)) {
      b += 8;
      k += 8;
    } else {
      b += utf8_decode(s, b).size;
      ++k;
    }
  }
  return std::min(b, s.size());
}

bool utf8_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char d = utf8_decode(s, i);
    if (!d.valid) return false;
    i += d.size;
  }
  return true;
}

std::string left(std::string_view s, std::int64_t n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, utf8_offset(s, n)));
}

std::string right(std::string_view s, std::int64_t n) {
  if (n <= 0) return {};
  std::int64_t l = len(s);
  if (n >= l) return std::string(s);
  return std::string(s.substr(utf8_offset(s, l - n)));
}

std::string mid(std::string_view s, std::int64_t start, std::int64_t length) {
  if (start < 1 || length == 0) return {};
  std::size_t b = utf8_offset(s, start - 1);
  if (b >= s.size()) return {};
  std::string_view rest = s.substr(b);
  if (length < 0) return std::string(rest);
  return std::string(rest.substr(0, utf8_offset(rest, length)));
}

std::int64_t pos(std::string_view s, std::string_view find, std::int64_t start) {
  if (find.empty() || start < 1) return 0;
  std::vector<std::size_t> starts = char_starts(s);
  std::int64_t count = static_cast<std::int64_t>(starts.size()) - 1;
  if (start > count) return 0;
  std::size_t at = s.find(find, starts[static_cast<std::size_t>(start - 1)]);
  // A byte match must begin on a character boundary (an invalid byte could otherwise match the
  // tail of a sequence); search on until one does.
  while (at != std::string_view::npos) {
    auto it = std::lower_bound(starts.begin(), starts.end(), at);
    if (it != starts.end() && *it == at) return (it - starts.begin()) + 1;
    at = s.find(find, at + 1);
  }
  return 0;
}

std::int64_t lastpos(std::string_view s, std::string_view find, std::int64_t start) {
  if (find.empty() || start < 0) return 0;
  std::vector<std::size_t> starts = char_starts(s);
  std::int64_t count = static_cast<std::int64_t>(starts.size()) - 1;
  if (start == 0 || start > count) start = count;
  for (std::int64_t k = start; k >= 1; --k) {
    std::size_t b = starts[static_cast<std::size_t>(k - 1)];
    if (s.substr(b, find.size()) == find) return k;
  }
  return 0;
}

std::string upper(std::string_view s) { return map_case(s, upper_cp); }
std::string lower(std::string_view s) { return map_case(s, lower_cp); }

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string lefttrim(std::string_view s, bool all_whitespace) {
  std::size_t i = 0;
  while (i < s.size() && is_trimmed(s[i], all_whitespace)) ++i;
  return std::string(s.substr(i));
}

std::string righttrim(std::string_view s, bool all_whitespace) {
  std::size_t n = s.size();
  while (n > 0 && is_trimmed(s[n - 1], all_whitespace)) --n;
  return std::string(s.substr(0, n));
}

std::string trim(std::string_view s, bool all_whitespace) {
  return righttrim(lefttrim(s, all_whitespace), all_whitespace);
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

std::string replace(std::string_view s, std::int64_t start, std::int64_t n, std::string_view with) {
  if (start < 1) return std::string(s);
  if (n < 0) n = 0;
  std::size_t b = utf8_offset(s, start - 1);  // past the end: appends
  std::size_t e = b + utf8_offset(s.substr(b), n);
  std::string out(s.substr(0, b));
  out += with;
  out += s.substr(e);
  return out;
}

std::string fill(std::string_view chars, std::int64_t n) {
  if (n <= 0 || chars.empty()) return {};
  std::int64_t l = len(chars);
  std::string out;
  while (n >= l) {
    out += chars;
    n -= l;
  }
  out += left(chars, n);
  return out;
}

std::string space(std::int64_t n) { return n <= 0 ? std::string() : std::string(static_cast<std::size_t>(n), ' '); }

std::optional<bool> match(std::string_view s, std::string_view pattern) {
  auto p = compile(pattern);
  if (!p) return std::nullopt;
  std::vector<std::uint32_t> text = matched_code_points(s);
  Matcher m(*p, text);
  if (p->anchored_start) return m.run(0, 0);
  for (std::size_t start = 0; start <= text.size(); ++start)
    if (m.run(0, start)) return true;
  return false;
}

std::string char_of(std::uint32_t code_point) {
  if (code_point == 0 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return {};
  std::string out;
  utf8_append(out, code_point);
  return out;
}

std::uint32_t asc(std::string_view s) {
  if (s.empty()) return 0;
  return utf8_decode(s, 0).cp;
}

bool isnumber(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  bool digits = false;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  }
  if (!digits) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    bool exp_digits = false;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, exp_digits = true;
    if (!exp_digits) return false;
  }
  return i == n;
}

bool isdate(std::string_view s) { return Date::parse(s).has_value(); }
bool istime(std::string_view s) { return Time::parse(s).has_value(); }

std::string latin1_to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    std::uint32_t cp = c;
    if (c >= 0x80 && c <= 0x9F && cp1252_high[c - 0x80] != 0) cp = cp1252_high[c - 0x80];
    utf8_append(out, cp);
  }
  return out;
}

std::string utf8_to_latin1(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char d = utf8_decode(s, i);
    i += d.size;
    char byte = '?';
    if (d.valid) {
      if (d.cp < 0x80 || (d.cp >= 0xA0 && d.cp <= 0xFF)) {
        byte = static_cast<char>(d.cp);
      } else if (d.cp >= 0x80 && d.cp <= 0x9F) {
        if (cp1252_high[d.cp - 0x80] == 0) byte = static_cast<char>(d.cp);  // the undefined five
      } else {
        for (int k = 0; k < 32; ++k)
          if (cp1252_high[k] == d.cp) byte = static_cast<char>(0x80 + k);
      }
    }
    out += byte;
  }
  return out;
}

}  // namespace platform::rt
