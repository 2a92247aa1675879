// The order of values for Sort and for groups: numbers, dates and times by value, texts in the
// dictionary order the engine's Sort uses. Not for the comparison operators of expressions,
// which compare texts exactly (see expression.cpp).
#include "platform/dw/sort_order.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::dw {

namespace {

// One character as the dictionary order of Sort sees it.
struct SortChar {
  int group;           // 0 blanks, 1 digits, 2 letters, 3 other symbols
  std::uint32_t base;  // the letter without accent and case; else the code point
  int accent;          // 0 for none
  int upper;           // 1 for an upper-case letter
};

SortChar sort_char(std::uint32_t c) {
  if (c == ' ' || c == '\t') return {0, c, 0, 0};
  if (c >= '0' && c <= '9') return {1, c, 0, 0};
  if (c >= 'a' && c <= 'z') return {2, c, 0, 0};
  if (c >= 'A' && c <= 'Z') return {2, c + 32, 0, 1};
  if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) {
    // Latin-1 letters: the base letter of each, lower and upper case alike.
    static constexpr char bases[] = "aaaaaaaceeeeiiiidnooooo_ouuuuyts";
    const std::uint32_t lower = c >= 0xE0 ? c - 0x20 : c;
    const char b = c == 0xFF ? 'y' : c == 0xDF ? 's' : bases[lower - 0xC0];
    return {2, static_cast<std::uint32_t>(b), static_cast<int>(lower - 0xC0) + 1, c < 0xE0 && c != 0xDF};
  }
  if (c >= 0x100) return {2, c, 0, 0};
  return {3, c, 0, 0};
}

// The code point at s[i], moving i past it (a broken sequence counts as its first byte).
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) n = 1;
  std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

// The character's group and base letter as one number, in the order of the first pass of
// dictionary_compare, from 1 up (0 ends a key's first part): blanks, digits, the letters a-z,
// other letters by code point, then the other symbols.
std::uint32_t primary_weight(const SortChar& c) {
  switch (c.group) {
    case 0: return c.base == '\t' ? 1 : 2;
    case 1: return 3 + (c.base - '0');
    case 2: return c.base < 0x100 ? 13 + (c.base - 'a') : 39 + (c.base - 0x100);
    default: return 39 + (0x200000 - 0x100) + c.base;
  }
}

}  // namespace

// Dictionary order, as the engine's Sort compares texts: blanks, digits, letters without regard
// to accents and case, then other symbols; ties go by the accents, then by the case (lower case
// first), then by the bytes, so that only equal texts compare equal.
int dictionary_compare(std::string_view a, std::string_view b) {
  for (int pass = 0; pass < 3; ++pass) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
      const SortChar p = sort_char(next_code_point(a, i)), q = sort_char(next_code_point(b, j));
      int c = 0;
      if (pass == 0) {
        c = p.group != q.group ? p.group - q.group : (p.base < q.base ? -1 : p.base > q.base ? 1 : 0);
      } else if (pass == 1) {
        c = p.accent - q.accent;
      } else {
        c = p.upper - q.upper;
      }
      if (c != 0) return c < 0 ? -1 : 1;
    }
    // After the letters: the shorter text (one that ran out first) sorts first.
    if (pass == 0 && (i < a.size()) != (j < b.size())) return i < a.size() ? 1 : -1;
  }
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The key has four parts, each deciding only when the ones before are equal (so that texts then
// have as many characters): the primary weights (1 byte up to 0xBF, else 3 bytes from 0xC0, so
// that no weight begins another) ended by a 0; the accents, or one 0 byte when there are none
// (the smallest sequence); the case flags, likewise; the bytes themselves, or one 0 byte for a
// text of ASCII only (among texts of the same characters the ASCII one has the smallest bytes).
void append_dictionary_key(std::string_view text, std::string& key) {
  bool accents = false, upper = false, ascii = true;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) ascii = false;
    const SortChar c = sort_char(next_code_point(text, i));
    accents = accents || c.accent != 0;
    upper = upper || c.upper != 0;
    const std::uint32_t w = primary_weight(c);
    if (w < 0xC0) {
      key.push_back(static_cast<char>(w));
    } else {
      const std::uint32_t x = w - 0xC0;
      key.push_back(static_cast<char>(0xC0 + (x >> 16)));
      key.push_back(static_cast<char>((x >> 8) & 0xFF));
      key.push_back(static_cast<char>(x & 0xFF));
    }
  }
  key.push_back('\0');
  for (int pass = 1; pass <= 2; ++pass) {
    if (!(pass == 1 ? accents : upper)) {
      key.push_back('\0');
      continue;
    }
    key.push_back('\1');
    for (std::size_t i = 0; i < text.size();) {
      const SortChar c = sort_char(next_code_point(text, i));
      key.push_back(static_cast<char>(pass == 1 ? c.accent : c.upper));
    }
  }
  if (ascii) {
    key.push_back('\0');
  } else {
    key.push_back('\1');
    key.append(text);
  }
}

namespace {

template <class T>
int three_way(const T& x, const T& y) {
  return x < y ? -1 : y < x ? 1 : 0;
}

// Kinds that compare with each other share a rank; ranks order values of different kinds.
int rank(const rt::Value& v) {
  switch (v.storage().index()) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 10: return 1;  // numbers
    case 8: return 2;                                                  // texts
    case 7: return 3;                                                  // truth values
    case 11: case 13: return 4;                                        // dates, date-times
    case 12: return 5;                                                 // times
    default: return 6;
  }
}

}  // namespace

int compare_for_sort(const rt::Value& a, const rt::Value& b) {
  if (a.is_null() || b.is_null()) return static_cast<int>(!a.is_null()) - static_cast<int>(!b.is_null());
  const auto& sa = a.storage();
  const auto& sb = b.storage();
  if (sa.index() == sb.index()) {
    switch (sa.index()) {
      case 1: return three_way(std::get<std::int16_t>(sa), std::get<std::int16_t>(sb));
      case 2: return three_way(std::get<std::int32_t>(sa), std::get<std::int32_t>(sb));
      case 3: return three_way(std::get<std::uint32_t>(sa), std::get<std::uint32_t>(sb));
      case 4: return three_way(std::get<std::int64_t>(sa), std::get<std::int64_t>(sb));
      case 7: return three_way(std::get<bool>(sa), std::get<bool>(sb));
      case 8: return dictionary_compare(std::get<std::string>(sa), std::get<std::string>(sb));
      case 10: return three_way(std::get<rt::Decimal>(sa), std::get<rt::Decimal>(sb));
      case 11: return three_way(std::get<rt::Date>(sa), std::get<rt::Date>(sb));
      case 12: return three_way(std::get<rt::Time>(sa), std::get<rt::Time>(sb));
      case 13: return three_way(std::get<rt::DateTime>(sa), std::get<rt::DateTime>(sb));
      default: break;
    }
  }
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) return three_way(a.to_decimal(), b.to_decimal());
  if (ra == 4) {  // a date and a date-time: the date at midnight
    const auto at = [](const rt::Value& v) {
      return v.storage().index() == 11 ? rt::DateTime{std::get<rt::Date>(v.storage()), {}}
                                       : std::get<rt::DateTime>(v.storage());
    };
    return three_way(at(a), at(b));
  }
  return 0;
}

}  // namespace platform::dw
