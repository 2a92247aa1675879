// Tests of sorting on collation keys: on random data of every kind (nulls, numbers of every
// width and scale, texts with accents, case, blanks, symbols and broken UTF-8, dates, times),
// the order must be the very permutation that a stable sort with compare_for_sort gives, and a
// text's collation key must compare as dictionary_compare does.
#include "platform/dw/sort_collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/sort_keys.h"
#include "platform/dw/sort_order.h"

namespace platform::dw {
namespace {

// Pieces of text: letters in both cases with and without accents (UTF-8 and bare Latin-1
// bytes), blanks, digits, symbols, a NUL, broken and overlong sequences, wider characters.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> p = {
      "a", "A", "b", "B", "e", "E", "z", "Z", "\xC3\xA9", "\xC3\x89", "\xC3\xA7", "\xC3\x87",
      "\xC3\x9F", "\xC3\xBF", "\xC3\xB1", "\xC3\x91", "\xC3\xA0", "\xC3\x80", " ", "\t", "0", "9",
      "-", "_", "~", "\x7F", std::string(1, '\0'), "\xC3", "\x80", "\xE9", "\xC9", "\xC1\x81",
      "\xE0\x80\x80", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF", "\xC3\x00", "\xC0"};
  return p;
}

std::string random_text(std::mt19937& rng, int max_pieces) {
  std::string s;
  const int n = static_cast<int>(rng() % (max_pieces + 1));
  for (int i = 0; i < n; ++i) s += pieces()[rng() % pieces().size()];
  return s;
}

rt::Value random_number(std::mt19937& rng) {
  switch (rng() % 8) {
    case 0: return rt::Value::integer(static_cast<std::int16_t>(rng() % 7) - 3);
    case 1: return rt::Value::long_(static_cast<std::int32_t>(rng() % 2000) - 1000);
    case 2: return rt::Value::ulong(rng() % 3 == 0 ? 4294967295u : rng() % 50);
    case 3: return rt::Value::longlong(rng() % 4 == 0 ? INT64_MIN + static_cast<std::int64_t>(rng() % 3)
                                                       : static_cast<std::int64_t>(rng() % 9) - 4);
    case 4: return rt::Value::double_(static_cast<double>(static_cast<int>(rng() % 200) - 100) / 8);
    case 5: {  // mantissas up to 27 digits at every scale, so some go past the fixed point
      __int128 m = static_cast<__int128>(rng() % 1000000000) * (rng() % 2 ? 1000000000 : 1);
      if (rng() % 3 == 0) m = m * 1000000000 + rng() % 1000;
      if (rng() % 2) m = -m;
      return rt::Value::decimal(rt::Decimal::from_parts(m, static_cast<int>(rng() % 29)));
    }
    default:  // small amounts of two places, many equal
      return rt::Value::decimal(rt::Decimal::from_parts(static_cast<__int128>(rng() % 40) - 20, rng() % 3));
  }
}

rt::Date random_date(std::mt19937& rng) {
  // A few out of the packed range (a year past 16383, a month of 20) go the way of values.
  if (rng() % 50 == 0) return {20000, 1, 1};
  return {static_cast<int>(1999 + rng() % 3), static_cast<int>(1 + rng() % 2), static_cast<int>(1 + rng() % 3)};
}

rt::Time random_time(std::mt19937& rng) {
  return {static_cast<int>(rng() % 3), static_cast<int>(rng() % 2), 0, static_cast<int>(rng() % 2) * 500};
}

// One value of the given kind of column; kind 0 mixes every kind in one key.
rt::Value random_value(std::mt19937& rng, int kind) {
  if (rng() % 8 == 0) return rt::Value::null(rt::Kind::String);
  if (kind == 0) kind = 1 + static_cast<int>(rng() % 7);
  switch (kind) {
    case 1: return random_number(rng);
    case 2: return rt::Value::string(random_text(rng, 3));
    case 3: return rt::Value::string(random_text(rng, 12));
    case 4: return rt::Value::boolean(rng() % 2 == 0);
    case 5: return rng() % 2 ? rt::Value::date(random_date(rng))
                             : rt::Value::datetime({random_date(rng), random_time(rng)});
    case 6: return rt::Value::time(random_time(rng));
    default: return rt::Value::blob({static_cast<std::uint8_t>(rng() % 3)});
  }
}

// The order as a stable sort with compare_for_sort gives it, nulls first in either direction.
std::vector<std::size_t> reference_order(const std::vector<SortColumn>& keys, std::size_t n) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (const SortColumn& k : keys) {
      const rt::Value& x = k.values[a];
      const rt::Value& y = k.values[b];
      if (x.is_null() != y.is_null()) return x.is_null();
      const int c = compare_for_sort(x, y);
      if (c != 0) return k.descending ? c > 0 : c < 0;
    }
    return false;
  });
  return order;
}

TEST(DwSortCollation, GivesTheComparatorsPermutationOnRandomData) {
  struct Case {
    std::vector<int> kinds;  // per key: 0 mixed, 1 numbers, 2 short texts, 3 long texts, 4 truth
                             // values, 5 dates and date-times, 6 times, 7 blobs
    const char* what;
  };
  const Case cases[] = {
      {{2}, "one key of short texts"},
      {{3}, "one key of long texts (ties past the code)"},
      {{1}, "one key of numbers of every kind and scale"},
      {{2, 1}, "text then number, as most sorts are"},
      {{4, 5, 6}, "truth values, dates, times"},
      {{0}, "one key mixing every kind"},
      {{0, 0}, "two mixed keys"},
      {{7, 2}, "values that do not compare, then texts"},
      {{2, 4, 1, 6, 3, 5}, "more keys than travel with the rows"},
  };
  std::mt19937 rng(20240611);
  for (const Case& c : cases) {
    for (int round = 0; round < 40; ++round) {
      const std::size_t n = round % 10 == 0 ? 2000 : rng() % 300;
      std::vector<SortColumn> keys;
      for (int kind : c.kinds) {
        SortColumn k;
        k.descending = rng() % 2 == 0;
        for (std::size_t i = 0; i < n; ++i) k.values.push_back(random_value(rng, kind));
        keys.push_back(std::move(k));
      }
      const std::vector<std::size_t> expected = reference_order(keys, n);
      std::vector<SortColumn> consumed = keys;
      ASSERT_EQ(collated_order(consumed), expected) << c.what << ", round " << round;
    }
  }
}

TEST(DwSortCollation, EdgesOfTheCodes) {
  struct Case {
    std::vector<rt::Value> values;
    bool descending;
    const char* what;
  };
  using rt::Decimal;
  using rt::Value;
  const auto dec = [](__int128 m, int s) { return Value::decimal(Decimal::from_parts(m, s)); };
  const __int128 big = static_cast<__int128>(1) << 61;
  const Case cases[] = {
      {{dec(big, 0), dec(big + 1, 0), dec(big - 1, 0), dec(-big, 0), dec(-big - 1, 0), dec(-big + 1, 0),
        Value::longlong(INT64_MAX), Value::longlong(INT64_MIN)},
       false, "numbers around the ends of the fixed point"},
      {{dec(1, 0), dec(10, 1), dec(100, 2), Value::integer(1), Value::double_(1.0), dec(1000001, 6)},
       false, "one in several forms and one just above"},
      {{dec(1, 28), dec(2, 28), dec(0, 0), dec(-1, 28), dec(1, 19), dec(1, 18)}, true,
       "fractions finer than the fixed point"},
      {{Value::string("a"), Value::string("A"), Value::string("\xC3\xA1"), Value::string("\xC3\x81"),
        Value::string(""), Value::string(" "), Value::string("a "), Value::string("ab"),
        Value::string(std::string("a\0", 2)), Value::string("\xC1\x81"), Value::string("\xC3\x80"),
        Value::string("\xC0")},
       false, "short texts that differ only by accent, case, length or bytes"},
      {{Value::string("\xC3\xE9"), Value::string("\xC3\xA9"), Value::string("\xC3\x69"),
        Value::string("\xC3\x29")},
       false, "one character in bytes that differ only at the last byte of an 8-byte key"},
      {{Value::null(rt::Kind::Long), Value::long_(1), Value::null(rt::Kind::Long), Value::long_(0)}, true,
       "nulls first when descending"},
  };
  for (const Case& c : cases) {
    std::vector<SortColumn> keys = {{c.values, c.descending}};
    const std::vector<std::size_t> expected = reference_order(keys, c.values.size());
    EXPECT_EQ(collated_order(keys), expected) << c.what;
  }
}

TEST(DwSortCollation, TextKeysCompareAsTheDictionaryOrder) {
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 600; ++i) texts.push_back(random_text(rng, 1 + i % 6));
  std::vector<std::string> keys;
  for (const std::string& t : texts) {
    keys.emplace_back();
    append_dictionary_key(t, keys.back());
  }
  const auto sign = [](int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; };
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = 0; j < texts.size(); ++j) {
      const int by_key = sign(keys[i].compare(keys[j]));  // bytes as unsigned, shorter first
      ASSERT_EQ(by_key, sign(dictionary_compare(texts[i], texts[j])))
          << "texts " << testing::PrintToString(texts[i]) << " and " << testing::PrintToString(texts[j]);
    }
}

// Through the DataStore: plain columns read by row and expression keys evaluated per row give
// the order of the comparator over the same values.
TEST(DwSortCollation, DataStoreSortGivesTheComparatorsOrder) {
  constexpr const char* source = R"src(release 10;
table(column=(type=long key=yes name=id dbname="t.id")
 column=(type=char(20) name=name dbname="t.name")
 column=(type=decimal(2) name=amount dbname="t.amount")
 column=(type=char(2) name=dept dbname="t.dept")
 column=(type=date name=hired dbname="t.hired")
 retrieve="SELECT id, name, amount, dept, hired FROM t" update="t")
)src";
  const char* sorts[] = {"dept A, amount D", "name D, id A", "upper(name) A, hired D",
                         "amount * -1 A, name A", "if(isnull(amount), 'x', name) D, #1 D",
                         "hired A dept D name A"};
  std::mt19937 rng(99);
  for (const char* sort : sorts) {
    auto parsed = parse_model(source);
    ASSERT_TRUE(parsed.model);
    DataStore ds(std::move(*parsed.model));
    const long n = 400;
    for (long i = 1; i <= n; ++i) {
      const bool null_amount = rng() % 6 == 0, null_name = rng() % 7 == 0;
      ASSERT_EQ(ds.append_retrieved_row(
                    {rt::Value::long_(static_cast<std::int32_t>(i)),
                     null_name ? rt::Value::null(rt::Kind::String) : rt::Value::string(random_text(rng, 4)),
                     null_amount ? rt::Value::null(rt::Kind::Decimal)
                                 : rt::Value::decimal(rt::Decimal::from_parts(static_cast<__int128>(rng() % 50) - 25, 2)),
                     rt::Value::string(rng() % 2 ? "A" : "\xC3\x81"), rt::Value::date(random_date(rng))}),
                i);
    }
    ASSERT_EQ(ds.set_sort(sort), 1) << sort << ": " << ds.last_error();
    std::vector<SortColumn> keys;
    for (const SortKey& key : parse_sort_keys(sort)) {
      SortColumn k;
      k.descending = key.descending;
      for (long r = 1; r <= n; ++r) k.values.push_back(ds.evaluate(key.expression, r).value());
      keys.push_back(std::move(k));
    }
    std::vector<long> expected;
    for (std::size_t i : reference_order(keys, n)) expected.push_back(static_cast<long>(i) + 1);
    ASSERT_EQ(ds.sort(), 1) << sort << ": " << ds.last_error();
    std::vector<long> got;
    for (long r = 1; r <= n; ++r) got.push_back(ds.get_item(r, "id").to_int64());
    EXPECT_EQ(got, expected) << sort;
  }
}

}  // namespace
}  // namespace platform::dw
