// Tests of u_nv_string: escapes and their round trip, edit distance by characters, number
// reading with either separator, splitting (limits, numbers, date-times, regular expressions)
// and joining with null and blank items.
#include "util/u_nv_string.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/classdef.h"
#include "platform/runtime/session.h"

namespace quorin {
namespace {

namespace rt = platform::rt;

// A runtime class with the to_string function the object-array join calls by name.
class join_probe : public rt::Object {
  QUORIN_DECLARE_CLASS(join_probe)

 public:
  std::string is_text;
  std::string to_string() { return is_text; }
};

QUORIN_CLASS(join_probe, rt::Object) { c.function("to_string", &join_probe::to_string, {}); }

class no_to_string : public rt::Object {
  QUORIN_DECLARE_CLASS(no_to_string)
};

QUORIN_CLASS(no_to_string, rt::Object) {}

TEST(UNvString, Escapes) {
  u_nv_string s;
  EXPECT_EQ(s.escapeascii(13, "a\rb\r"), "a~h13b~h13");
  EXPECT_EQ(s.escapeascii(9, "\t"), "~h09");
  EXPECT_EQ(s.escapeascii(200, "È"), "~h200") << "three digits are written";
  EXPECT_EQ(s.escapeascii(-1, "abc"), "abc");
  EXPECT_EQ(s.escapenonvisualascii("a\r\nb\tc"), "a~h13~h10b~h09c");

  struct Case {
    const char* text;
    const char* expected;
    const char* what;
  };
  const Case unescape[] = {
      {"a~h13~h10b~h09c", "a\r\nb\tc", "the three control characters"},
      {"~h095", "\t5", "two digits only: a tab followed by a digit"},
      {"~h200", "\x14" "0", "three-digit codes are not read back"},
      {"~hx1~h", "~hx1~h", "no number after ~h"},
      {"~h6~h65", "~h6A", "one digit is no code"},
      {"~~h65", "~A", "tilde before the escape"},
      {"ção~h65ção", "çãoAção", "text outside ASCII around an escape"},
  };
  for (const Case& c : unescape) EXPECT_EQ(s.unescapeascii(c.text), c.expected) << c.what;
}

TEST(UNvString, EscapeRoundTrip) {
  u_nv_string s;
  const std::string text = "linha 1\r\nlinha 2\n\tcoluna\rfim ção";
  EXPECT_EQ(s.unescapeascii(s.escapenonvisualascii(text)), text);
}

TEST(UNvString, SearchReplace) {
  u_nv_string s;
  EXPECT_EQ(s.search_replace("aa", "a", "aa"), "aaaa");
  EXPECT_EQ(s.search_replace("aaa", "a", "b", 2, false), "aba");
  EXPECT_EQ(s.search_replace("aaa", "a", "b", 2, true), "abb");
}

TEST(UNvString, LevenshteinDistance) {
  u_nv_string s;
  struct Case {
    const char* a;
    const char* b;
    int distance;
    const char* what;
  };
  const Case cases[] = {
      {"casa", "asas", 2, "delete and insert"},
      {"sabado", "sábado", 1, "an accented letter is one character"},
      {"", "abc", 3, "from empty"},
      {"abc", "", 3, "to empty"},
      {"", "", 0, "both empty"},
      {"kitten", "sitting", 3, "classic"},
      {"Casa", "casa", 1, "letter case matters"},
      {"ção", "cao", 2, "two characters of two bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.levenshtein_distance(c.a, c.b), c.distance) << c.what;
}

TEST(UNvString, LevenshteinOfLongTextsDoesNotOverflow) {
  // Distances above 32,767 would wrap a 16-bit cell.
  u_nv_string s;
  EXPECT_EQ(s.levenshtein_distance(std::string(33000, 'a'), "b"), 33000);
  EXPECT_EQ(s.levenshtein_distance("a", std::string(33000, 'a') + "b"), 33000);
}

TEST(UNvString, ToDouble) {
  u_nv_string s;
  struct Case {
    const char* text;
    double value;
    const char* what;
  };
  const Case cases[] = {
      {"1.5", 1.5, "point"},      {"1,5", 1.5, "comma"},        {"-0,25", -0.25, "negative"},
      {" 42 ", 42, "blanks"},     {"1e3", 1000, "exponent"},    {"abc", 0, "no number"},
      {"1.234,5", 0, "thousands separators are not supported"}, {"", 0, "empty"},
      {"+3", 3, "plus sign"},     {"inf", 0, "no infinity"},
      {"-inf", 0, "no negative infinity"}, {"-nan", 0, "no negative nan"},
      {"nan", 0, "no nan"},       {"+-5", 0, "one sign only"},  {"-.5", -0.5, "sign then point"},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(s.to_double(c.text), c.value) << c.what;
}

TEST(UNvString, ToProperCase) {
  u_nv_string s;
  EXPECT_EQ(s.to_proper_case("jOÃO DA SILVA"), "João da silva");
  EXPECT_EQ(s.to_proper_case("élan"), "Élan");
  EXPECT_EQ(s.to_proper_case(""), "");
  EXPECT_EQ(s.to_proper_case("x"), "X");
}

TEST(UNvString, SplitWithMaximum) {
  u_nv_string s;
  struct Case {
    const char* text;
    int max;
    std::vector<std::string> items;
    const char* what;
  };
  const Case cases[] = {
      {"a,b,c,d", 0, {"a", "b", "c", "d"}, "no maximum"},
      {"a,b,c,d", 2, {"a", "b,c,d"}, "the last item holds the rest"},
      {"a,b,c,d", 1, {"a,b,c,d"}, "one item: the whole text"},
      {"a,b", 5, {"a", "b"}, "maximum above the count"},
      {"a,b", -3, {"a", "b"}, "negative maximum is no maximum"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(s.split(c.text, ",", out, c.max), static_cast<int>(c.items.size())) << c.what;
    EXPECT_EQ(out, c.items) << c.what;
  }
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "x;";
  std::vector<std::string> out;
  EXPECT_EQ(s.split(big, ";", out), 5000) << "the 5,000-item limit holds without a maximum";
  EXPECT_EQ(s.split(big, ";", out, 7000), 5000) << "and above it";
}

TEST(UNvString, SplitNumbers) {
  u_nv_string s;
  std::vector<double> d{9};
  EXPECT_EQ(s.split_numbers("1,5;2.25;x;", ";", d), 4);
  EXPECT_EQ(d, (std::vector<double>{1.5, 2.25, 0, 0}));
  std::vector<std::int32_t> l{9};
  // Longs as the runtime reads them: a fraction rounds half away from zero, an exponent counts.
  EXPECT_EQ(s.split_numbers("12;-7; 3 ;4.9;abc;99999999999;1e3;-2.5;2147483647;2147483648", ";", l), 10);
  EXPECT_EQ(l, (std::vector<std::int32_t>{12, -7, 3, 5, 0, 0, 1000, -3, 2147483647, 0}));
}

TEST(UNvString, SplitDatetime) {
  u_nv_string s;
  std::vector<std::optional<rt::DateTime>> v;
  EXPECT_EQ(s.split_datetime("2026-03-01 10:20:30.000001|2026-12-31|nada", "|", v), 3);
  ASSERT_EQ(v.size(), 3u);
  ASSERT_TRUE(v[0]);
  EXPECT_EQ(v[0]->to_string(), "2026-03-01 10:20:30.000001");
  ASSERT_TRUE(v[1]);
  EXPECT_EQ(v[1]->to_string(), "2026-12-31 00:00:00.000000");
  EXPECT_FALSE(v[2]) << "an item that is no date-time is null";
}

TEST(UNvString, SplitRegexp) {
  u_nv_string s;
  struct Case {
    const char* text;
    const char* re;
    bool keep;
    std::vector<std::string> items;
    const char* what;
  };
  const Case cases[] = {
      {"a1b22c", "\\d+", false, {"a", "b", "c"}, "separators dropped"},
      {"a1b22c", "\\d+", true, {"a1", "b22", "c"}, "separators kept"},
      {"abc", "\\d+", false, {"abc"}, "no match: one item"},
      {"1a2", "\\d", false, {"", "a", ""}, "matches at both ends"},
      {"ção1ã", "\\d", true, {"ção1", "ã"}, "text outside ASCII"},
      {"", "x", false, {""}, "empty text"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(s.split_regexp(c.text, c.re, c.keep, out), static_cast<int>(c.items.size()))
        << c.what;
    EXPECT_EQ(out, c.items) << c.what;
  }
  std::vector<std::string> out{"stale"};
  EXPECT_EQ(s.split_regexp("a(b", "(", out), -1) << "invalid expression";
  EXPECT_TRUE(out.empty());
}

TEST(UNvString, JoinStrings) {
  u_nv_string s;
  using Items = std::vector<std::optional<std::string>>;
  struct Case {
    Items items;
    bool empty_is_null;
    const char* before;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, false, "old", "a,b,c", "replaces the old content"},
      {{std::nullopt, "a", std::nullopt, "b"}, false, "", "a,b", "nulls leave no separator"},
      {{"a", " ", "", "b"}, false, "", "a, ,,b", "blanks kept"},
      {{"a", " ", "", "b"}, true, "", "a,b", "blanks skipped"},
      {{}, false, "old", "old", "empty array leaves the value"},
      {{std::nullopt, " "}, true, "old", "old", "everything skipped leaves the value"},
  };
  for (const Case& c : cases) {
    std::string v = c.before;
    s.join(c.items, ",", c.empty_is_null, v);
    EXPECT_EQ(v, c.expected) << c.what;
  }
  std::string v = "old";
  s.join(Items{"x", ""}, "-", v);
  EXPECT_EQ(v, "x-") << "three-argument form keeps blanks";
  EXPECT_EQ(s.join(Items{}, ","), "") << "string form starts empty";
  EXPECT_EQ(s.join(std::vector<std::int32_t>{1, -2, 30}, "; "), "1; -2; 30");
}

TEST(UNvString, JoinObjects) {
  auto registry = std::make_shared<rt::ClassRegistry>();
  registry->add(join_probe::static_class());
  registry->add(no_to_string::static_class());
  rt::Session session(registry);
  auto make = [&](const char* text) {
    auto o = session.create_as<join_probe>("join_probe");
    o->is_text = text;
    return std::static_pointer_cast<rt::Object>(o);
  };
  u_nv_string s;
  std::vector<rt::ObjectRef> objects{make("a"), nullptr, make(""), make("ç")};
  EXPECT_EQ(s.join(objects, "|"), "a||ç") << "null objects skipped, empty texts kept";
  std::string v = "old";
  s.join(std::vector<rt::ObjectRef>{nullptr}, "|", v);
  EXPECT_EQ(v, "old");
  std::vector<rt::ObjectRef> bad{session.create("no_to_string")};
  EXPECT_THROW(s.join(bad, "|"), rt::RuntimeError) << "an object without to_string";
}

}  // namespace
}  // namespace quorin
