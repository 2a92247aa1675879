// Sorting rows on precomputed collation keys. Each key's values become one 64-bit code per row:
// 0 for null, then codes whose integer order is compare_for_sort's order (negated for a
// descending key, so that nulls stay first). Equal codes mean equal values unless the key is
// marked as needing a tie-break, which then compares the full text keys as bytes or the values
// themselves. The codes of the first keys travel with the row index in one record, so the sort
// reads contiguous memory only. Not the order itself (sort_order.cpp).
#include "platform/dw/sort_collation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/dw/sort_order.h"

namespace platform::dw {

namespace {

constexpr std::uint64_t null_code = 0;

// The ranks of compare_for_sort: kinds of one rank compare with each other, ranks order the rest.
enum Rank { none = 0, number = 1, text = 2, truth = 3, date = 4, time_of_day = 5, other = 6 };

Rank rank_of(const rt::Value& v) {
  switch (v.storage().index()) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 10: return number;
    case 8: return text;
    case 7: return truth;
    case 11: case 13: return date;
    case 12: return time_of_day;
    default: return other;
  }
}

struct Key {
  std::vector<std::uint64_t> codes;  // one per row
  bool descending = false;
  enum class Tie { none, bytes, values } tie = Tie::none;
  std::string bytes;                 // Tie::bytes: the rows' text keys one after another
  std::vector<std::size_t> offsets;  // where row i's text key begins (n + 1 entries)
  std::vector<rt::Value> values;     // Tie::values

  // Two rows by this key, given their codes: <0, 0, >0 in the key's direction.
  int compare(std::uint64_t ca, std::uint64_t cb, std::size_t a, std::size_t b) const {
    if (ca != cb) return ca < cb ? -1 : 1;
    if (tie == Tie::none || ca == null_code) return 0;
    const int c = tie == Tie::bytes ? compare_bytes(a, b) : compare_for_sort(values[a], values[b]);
    return descending ? -c : c;
  }

  int compare_bytes(std::size_t a, std::size_t b) const {
    const std::size_t la = offsets[a + 1] - offsets[a], lb = offsets[b + 1] - offsets[b];
    const int c = std::memcmp(bytes.data() + offsets[a], bytes.data() + offsets[b], std::min(la, lb));
    if (c != 0) return c;
    return la < lb ? -1 : la > lb ? 1 : 0;
  }
};

// A text key's code: its first 7 bytes (0 past the end), then its length up to 8. Keys of up
// to 7 bytes are decided by the code alone; longer keys with the same 7 bytes tie.
std::uint64_t text_code(const char* p, std::size_t len) {
  std::uint64_t c = 0;
  for (std::size_t i = 0; i < 7; ++i) c = (c << 8) | (i < len ? static_cast<unsigned char>(p[i]) : 0u);
  return (c << 8) | std::min<std::size_t>(len, 8);
}

// Numbers as fixed point at one scale for the whole key: floor(value * 10^scale) within
// +-2^61, shifted up one bit with a flag for "more than that" (a dropped fraction, or a value
// beyond the range), so that a value that is exactly the floor comes before the others.
constexpr __int128 number_low = -(static_cast<__int128>(1) << 61);
constexpr __int128 number_high = (static_cast<__int128>(1) << 61) - 1;
constexpr int max_number_scale = 18;

__int128 power_of_ten(int k) {
  __int128 p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

// False when the code alone does not decide equality (the flag is set).
bool number_code(const rt::Decimal& d, int scale, std::uint64_t& code) {
  __int128 m = d.mantissa(), scaled = 0;
  bool above = false;
  if (d.scale() <= scale) {
    const __int128 p = power_of_ten(scale - d.scale());
    const __int128 limit = (static_cast<__int128>(1) << 62) / p;
    if (m > limit) scaled = number_high + 1;
    else if (m < -limit) scaled = number_low;
    else scaled = m * p;
  } else {
    const __int128 p = power_of_ten(d.scale() - scale);
    scaled = m / p;
    const __int128 r = m % p;
    if (r < 0) --scaled;
    above = r != 0;
  }
  if (scaled <= number_low) {
    scaled = number_low;
    above = true;
  } else if (scaled >= number_high) {
    above = above || scaled > number_high;
    scaled = number_high;
  }
  const auto u = static_cast<std::uint64_t>(scaled - number_low);
  code = 1 + ((u << 1) | (above ? 1u : 0u));
  return !above;
}

// Dates and times as their fields packed in order; false for fields out of the packed range.
bool pack_date(const rt::Date& d, std::uint64_t& out) {
  if (d.year < 0 || d.year >= (1 << 14) || d.month < 0 || d.month >= 16 || d.day < 0 || d.day >= 32)
    return false;
  out = (static_cast<std::uint64_t>(d.year) << 9) | (static_cast<std::uint64_t>(d.month) << 5) |
        static_cast<std::uint64_t>(d.day);
  return true;
}

bool pack_time(const rt::Time& t, std::uint64_t& out) {
  if (t.hour < 0 || t.hour >= 32 || t.minute < 0 || t.minute >= 64 || t.second < 0 || t.second >= 64 ||
      t.microsecond < 0 || t.microsecond >= (1 << 20))
    return false;
  out = (static_cast<std::uint64_t>(t.hour) << 32) | (static_cast<std::uint64_t>(t.minute) << 26) |
        (static_cast<std::uint64_t>(t.second) << 20) | static_cast<std::uint64_t>(t.microsecond);
  return true;
}

// A key whose codes are only the ranks: every tie goes to compare_for_sort.
void by_values(Key& k, SortColumn& column) {
  const std::size_t n = column.values.size();
  for (std::size_t i = 0; i < n; ++i)
    k.codes[i] = column.values[i].is_null() ? null_code : static_cast<std::uint64_t>(rank_of(column.values[i]));
  k.tie = Key::Tie::values;
  k.values = std::move(column.values);
}

void texts(Key& k, const SortColumn& column) {
  const std::size_t n = column.values.size();
  k.offsets.resize(n + 1);
  bool long_keys = false;
  for (std::size_t i = 0; i < n; ++i) {
    const rt::Value& v = column.values[i];
    const std::size_t at = k.bytes.size();
    k.offsets[i] = at;
    if (v.is_null()) {
      k.codes[i] = null_code;
      continue;
    }
    append_dictionary_key(std::get<std::string>(v.storage()), k.bytes);
    const std::size_t len = k.bytes.size() - at;
    k.codes[i] = text_code(k.bytes.data() + at, len);
    long_keys = long_keys || len > 7;
  }
  k.offsets[n] = k.bytes.size();
  if (long_keys) {
    k.tie = Key::Tie::bytes;
  } else {
    std::string().swap(k.bytes);
    std::vector<std::size_t>().swap(k.offsets);
  }
}

void numbers(Key& k, SortColumn& column) {
  const std::size_t n = column.values.size();
  std::vector<rt::Decimal> decimals(n);
  int scale = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const rt::Value& v = column.values[i];
    if (v.is_null()) continue;
    const auto& s = v.storage();
    switch (s.index()) {
      case 1: decimals[i] = rt::Decimal(std::get<std::int16_t>(s)); break;
      case 2: decimals[i] = rt::Decimal(std::get<std::int32_t>(s)); break;
      case 3: decimals[i] = rt::Decimal(std::get<std::uint32_t>(s)); break;
      case 4: decimals[i] = rt::Decimal(std::get<std::int64_t>(s)); break;
      case 10: decimals[i] = std::get<rt::Decimal>(s); break;
      default:
        try {
          decimals[i] = v.to_decimal();
        } catch (const std::exception&) {
          by_values(k, column);  // as compare_for_sort would meet it
          return;
        }
    }
    if (decimals[i].scale() < 0) {
      by_values(k, column);
      return;
    }
    scale = std::max(scale, decimals[i].scale());
  }
  scale = std::min(scale, max_number_scale);
  bool exact = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (column.values[i].is_null()) {
      k.codes[i] = null_code;
      continue;
    }
    if (!number_code(decimals[i], scale, k.codes[i])) exact = false;
  }
  if (!exact) {
    k.tie = Key::Tie::values;
    k.values = std::move(column.values);
  }
}

// Dates, date-times (a date at midnight) and times.
void moments(Key& k, SortColumn& column, Rank rank) {
  const std::size_t n = column.values.size();
  for (std::size_t i = 0; i < n; ++i) {
    const rt::Value& v = column.values[i];
    if (v.is_null()) {
      k.codes[i] = null_code;
      continue;
    }
    const auto& s = v.storage();
    std::uint64_t d = 0, t = 0;
    bool ok = true;
    if (rank == time_of_day) ok = pack_time(std::get<rt::Time>(s), t);
    else if (s.index() == 11) ok = pack_date(std::get<rt::Date>(s), d);
    else ok = pack_date(std::get<rt::DateTime>(s).date, d) && pack_time(std::get<rt::DateTime>(s).time, t);
    if (!ok) {
      by_values(k, column);
      return;
    }
    k.codes[i] = 1 + ((d << 37) | t);
  }
}

Key build(SortColumn& column) {
  Key k;
  k.descending = column.descending;
  const std::size_t n = column.values.size();
  k.codes.assign(n, null_code);
  Rank rank = none;
  bool mixed = false;
  for (const rt::Value& v : column.values) {
    if (v.is_null()) continue;
    const Rank r = rank_of(v);
    if (rank == none) rank = r;
    else if (r != rank) mixed = true;
  }
  if (mixed) {
    by_values(k, column);
  } else {
    switch (rank) {
      case none: break;  // every value null
      case number: numbers(k, column); break;
      case text: texts(k, column); break;
      case truth:
        for (std::size_t i = 0; i < n; ++i)
          if (!column.values[i].is_null()) k.codes[i] = 1 + (std::get<bool>(column.values[i].storage()) ? 1 : 0);
        break;
      case date: case time_of_day: moments(k, column, rank); break;
      case other:  // values that do not compare are all equal
        for (std::size_t i = 0; i < n; ++i)
          if (!column.values[i].is_null()) k.codes[i] = 1;
        break;
    }
  }
  if (k.descending)
    for (std::uint64_t& c : k.codes)
      if (c != null_code) c = 0 - c;
  return k;
}

// The codes of the first K keys and the row, sorted together; keys past K are read by row.
template <std::size_t K>
struct Record {
  std::uint64_t code[K];
  std::size_t row;
};

template <std::size_t K>
std::vector<std::size_t> sort_records(const std::vector<Key>& keys, std::size_t n) {
  std::vector<Record<K>> records(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < K; ++k) records[i].code[k] = keys[k].codes[i];
    records[i].row = i;
  }
  std::stable_sort(records.begin(), records.end(), [&keys](const Record<K>& a, const Record<K>& b) {
    for (std::size_t k = 0; k < K; ++k)
      if (const int c = keys[k].compare(a.code[k], b.code[k], a.row, b.row); c != 0) return c < 0;
    for (std::size_t k = K; k < keys.size(); ++k)
      if (const int c = keys[k].compare(keys[k].codes[a.row], keys[k].codes[b.row], a.row, b.row); c != 0)
        return c < 0;
    return false;
  });
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = records[i].row;
  return order;
}

}  // namespace

std::vector<std::size_t> collated_order(std::vector<SortColumn>& columns) {
  const std::size_t n = columns.empty() ? 0 : columns.front().values.size();
  std::vector<Key> keys;
  keys.reserve(columns.size());
  for (SortColumn& c : columns) keys.push_back(build(c));
  switch (keys.size()) {
    case 0: {
      std::vector<std::size_t> order(n);
      for (std::size_t i = 0; i < n; ++i) order[i] = i;
      return order;
    }
    case 1: return sort_records<1>(keys, n);
    case 2: return sort_records<2>(keys, n);
    case 3: return sort_records<3>(keys, n);
    default: return sort_records<4>(keys, n);
  }
}

}  // namespace platform::dw
