// Tests of the runtime's string functions: characters counted as code points (accented letters,
// symbols outside Latin-1), arguments out of range, invalid UTF-8, Match patterns, IsNumber and
// the Windows-1252 conversions.
#include "platform/runtime/strings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace platform::rt {
namespace {

TEST(Strings, LengthAndSlicesCountCharacters) {
  const std::string s = "ação€x";  // a, ç, ã, o, €, x: 6 characters, 10 bytes
  ASSERT_EQ(s.size(), 10u);
  EXPECT_EQ(len(s), 6);
  EXPECT_EQ(len(""), 0);
  EXPECT_EQ(len("😀a"), 2);  // a four-byte character counts once

  struct Case {
    std::string got;
    const char* expected;
    const char* what;
  } cases[] = {
      {left(s, 2), "aç", "left two"},
      {left(s, 0), "", "left zero"},
      {left(s, -3), "", "left negative"},
      {left(s, 99), "ação€x", "left more than the length"},
      {right(s, 2), "€x", "right two"},
      {right(s, 0), "", "right zero"},
      {right(s, -1), "", "right negative"},
      {right(s, 99), "ação€x", "right more than the length"},
      {mid(s, 2, 3), "ção", "mid inside"},
      {mid(s, 2), "ção€x", "mid to the end"},
      {mid(s, 5, 99), "€x", "mid length beyond the end"},
      {mid(s, 6, 1), "x", "mid last character"},
      {mid(s, 7), "", "mid start past the end"},
      {mid(s, 0, 2), "", "mid start zero"},
      {mid(s, -5, 2), "", "mid start negative"},
      {mid(s, 2, 0), "", "mid length zero"},
      {mid(s, 3, -1), "ão€x", "mid negative length is the rest"},
      {mid("", 1), "", "mid of empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  // Long ASCII runs are counted a word at a time: the characters after them must still line up.
  const std::string longer = "0123456789abcdefçx0123456789\xff" "abcdefgh";
  EXPECT_EQ(len(longer), 37);
  EXPECT_EQ(mid(longer, 17, 2), "çx");
  EXPECT_EQ(mid(longer, 16, 1), "f");
  EXPECT_EQ(mid(longer, 29, 1), "\xff");
  EXPECT_EQ(right(longer, 9), "\xff" "abcdefgh");
  EXPECT_EQ(left(longer, 8), "01234567");
  EXPECT_EQ(left(longer, 9), "012345678");
  EXPECT_EQ(pos(longer, "9", 11), 28);
}

TEST(Strings, PosAndLastPosAnswerCharacterPositions) {
  const std::string s = "ãbcãbc";
  struct Case {
    std::int64_t got;
    std::int64_t expected;
    const char* what;
  } cases[] = {
      {pos(s, "b"), 2, "after a two-byte character"},
      {pos(s, "b", 3), 5, "from a start"},
      {pos(s, "ã", 2), 4, "accented needle"},
      {pos(s, "x"), 0, "absent"},
      {pos(s, "B"), 0, "letter case as written"},
      {pos(s, "b", 7), 0, "start past the end"},
      {pos(s, "b", 0), 0, "start zero"},
      {pos(s, ""), 0, "empty needle"},
      {pos("", "a"), 0, "empty text"},
      {pos(s, "c", 6), 6, "start at the last character"},
      {lastpos(s, "b"), 5, "last from the end"},
      {lastpos(s, "b", 4), 2, "last at or before a start"},
      {lastpos(s, "b", 5), 5, "start on the match"},
      {lastpos(s, "ã"), 4, "accented"},
      {lastpos(s, "x"), 0, "absent"},
      {lastpos(s, "bc", 99), 5, "start past the end searches from the end"},
      {lastpos(s, ""), 0, "empty needle"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Strings, CaseCoversAsciiAndLatin1) {
  EXPECT_EQ(upper("ação é ü ñ þ ÿ ß abc ÷"), "AÇÃO É Ü Ñ Þ Ÿ ß ABC ÷");
  EXPECT_EQ(lower("AÇÃO É Ü Ñ Þ Ÿ ß ABC ×"), "ação é ü ñ þ ÿ ß abc ×");
  EXPECT_EQ(upper("€ Ω 😀"), "€ Ω 😀");  // outside Latin-1: unchanged
  EXPECT_EQ(lower(upper("São Paulo")), "são paulo");
  EXPECT_EQ(upper("a\xff" "b"), "A\xff" "B");  // invalid byte passes through
}

TEST(Strings, TrimBlanksOrAllWhiteSpace) {
  struct Case {
    std::string got;
    const char* expected;
    const char* what;
  } cases[] = {
      {trim("  a b  "), "a b", "blanks both sides"},
      {trim("\t a \n"), "\t a \n", "only blanks by default"},
      {trim("\t a \r\n", true), "a", "all white space"},
      {lefttrim("  a  "), "a  ", "left"},
      {righttrim("  a  "), "  a", "right"},
      {righttrim(" é\t", true), " é", "right with accented text"},
      {trim("   "), "", "blanks only"},
      {trim(""), "", "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Strings, ReplaceFillSpaceAndCharacters) {
  struct Case {
    std::string got;
    const char* expected;
    const char* what;
  } cases[] = {
      {replace("ação", 2, 2, "XY"), "aXYo", "two characters in the middle"},
      {replace("ação", 1, 0, ">"), ">ação", "insert at the start"},
      {replace("ação", 4, 99, "!"), "açã!", "count beyond the end"},
      {replace("ação", 5, 1, "!"), "ação!", "start just past the end appends"},
      {replace("ação", 9, 1, "!"), "ação!", "start far past the end appends"},
      {replace("ação", 2, -1, "-"), "a-ção", "negative count inserts"},
      {replace("ação", 0, 1, "-"), "ação", "start zero changes nothing"},
      {fill("ab", 5), "ababa", "repeat and cut"},
      {fill("çã", 3), "çãç", "cut by characters"},
      {fill("x", 0), "", "zero"},
      {fill("", 4), "", "nothing to repeat"},
      {space(3), "   ", "spaces"},
      {space(-2), "", "negative"},
      {char_of(0xE7), "ç", "two-byte character"},
      {char_of(0x20AC), "€", "three-byte character"},
      {char_of(0x1F600), "😀", "four-byte character"},
      {char_of(0xD800), "", "surrogate"},
      {char_of(0x110000), "", "beyond Unicode"},
      {char_of(0), "", "nul"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(asc("ção"), 0xE7u);
  EXPECT_EQ(asc("A"), 65u);
  EXPECT_EQ(asc(""), 0u);
}

TEST(Strings, InvalidUtf8CountsEachBadByteAsOneCharacter) {
  struct Case {
    std::string text;
    std::int64_t length;
    bool valid;
    const char* what;
  } cases[] = {
      {"a\xff" "b", 3, false, "stray byte"},
      {"\xc3", 1, false, "sequence cut at the end"},
      {"\xc3" "a", 2, false, "lead byte then ASCII"},
      {"\xe2\x82", 2, false, "three-byte sequence cut short"},
      {"\xc0\xaf", 2, false, "overlong slash"},
      {"\xed\xa0\x80", 3, false, "encoded surrogate"},
      {"\xf4\x90\x80\x80", 4, false, "beyond U+10FFFF"},
      {"\x80\x80", 2, false, "continuation bytes alone"},
      {"ç€😀", 3, true, "well-formed"},
      {"", 0, true, "empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(len(c.text), c.length) << c.what;
    EXPECT_EQ(utf8_valid(c.text), c.valid) << c.what;
    // Slicing character by character gives back the text: nothing lost, nothing read past the end.
    std::string rebuilt;
    for (std::int64_t i = 1; i <= c.length; ++i) rebuilt += mid(c.text, i, 1);
    EXPECT_EQ(rebuilt, c.text) << c.what;
  }
  EXPECT_EQ(pos("\xc3\xa7" "a", "\xa7" "a"), 0) << "a match must start on a character";
  EXPECT_EQ(pos("\xa7" "a\xc3\xa7" "a", "\xa7" "a"), 1);
  EXPECT_EQ(utf8_offset("aç€", 0), 0u);
  EXPECT_EQ(utf8_offset("aç€", 2), 3u);
  EXPECT_EQ(utf8_offset("aç€", 3), 6u);
  EXPECT_EQ(utf8_offset("aç€", 9), 6u);
}

TEST(Strings, MatchPatterns) {
  struct Case {
    const char* text;
    const char* pattern;
    std::optional<bool> result;
    const char* what;
  } cases[] = {
      {"abc", "b", true, "unanchored finds anywhere"},
      {"abc", "^b", false, "anchored at the start"},
      {"abc", "^a", true, "start anchor"},
      {"abc", "c$", true, "end anchor"},
      {"abc", "b$", false, "end anchor fails"},
      {"abc", "^abc$", true, "whole text"},
      {"abcd", "^abc$", false, "whole text, longer"},
      {"", "^$", true, "empty whole"},
      {"a", "^$", false, "not empty"},
      {"12345", "^[0-9]+$", true, "digits only"},
      {"123a5", "^[0-9]+$", false, "letter among digits"},
      {"", "^[0-9]*$", true, "star matches empty"},
      {"", "^[0-9]+$", false, "plus needs one"},
      {"color", "^colou?r$", true, "optional absent"},
      {"colour", "^colou?r$", true, "optional present"},
      {"colouur", "^colou?r$", false, "optional twice"},
      {"a.c", "^a\\.c$", true, "escaped point"},
      {"abc", "^a\\.c$", false, "escaped point is literal"},
      {"abc", "^a.c$", true, "point is any character"},
      {"açc", "^a.c$", true, "point takes one whole character"},
      {"Z", "^[^a-z]$", true, "negated class"},
      {"q", "^[^a-z]$", false, "negated class excludes"},
      {"é", "^[à-ÿ]$", true, "class range over accented letters"},
      {"-", "^[a-]$", true, "dash at the end is literal"},
      {"]", "^[]a]$", true, "bracket first is literal"},
      {"x]", "^x\\]$", true, "escaped bracket"},
      {"a$", "a\\$$", true, "escaped dollar before the anchor"},
      {"ab$", "b\\$", true, "escaped dollar at the end is literal"},
      {"ab", "b\\$", false, "escaped dollar needs a dollar"},
      {"a^b", "a^b", true, "caret inside is literal"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "^a*a*a*a*a*a*a*a*a*a*b$", false,
       "no exponential backtracking"},
      {"user@example.com", "^[a-zA-Z0-9._-]+@[a-zA-Z0-9.-]+\\.[a-z]+$", true, "mail shape"},
      {"abc", "*a", std::nullopt, "leading star"},
      {"abc", "a**", std::nullopt, "repeat of a repeat"},
      {"abc", "[abc", std::nullopt, "open class"},
      {"abc", "a\\", std::nullopt, "trailing backslash"},
      {"abc", "[z-a]", std::nullopt, "reversed range"},
      {"abc", "^+", std::nullopt, "plus after the anchor"},
  };
  for (const auto& c : cases) EXPECT_EQ(match(c.text, c.pattern), c.result) << c.what;
}

TEST(Strings, IsNumberIsDateIsTime) {
  struct Case {
    const char* text;
    bool number;
    const char* what;
  } cases[] = {
      {"123", true, "digits"},
      {"-1.5", true, "sign and point"},
      {"+.5", true, "plus and fraction only"},
      {"5.", true, "point at the end"},
      {"  12  ", true, "blanks around"},
      {"1e10", true, "exponent"},
      {"1.5E-3", true, "negative exponent"},
      {"", false, "empty"},
      {" ", false, "blank"},
      {".", false, "point alone"},
      {"-", false, "sign alone"},
      {"1.2.3", false, "two points"},
      {"1e", false, "exponent without digits"},
      {"12a", false, "letter"},
      {"1 2", false, "inner blank"},
      {"1,5", false, "comma"},
      {"0x1F", false, "hexadecimal"},
  };
  for (const auto& c : cases) EXPECT_EQ(isnumber(c.text), c.number) << c.what;
  EXPECT_TRUE(isdate("2024-02-29"));
  EXPECT_FALSE(isdate("2023-02-29"));
  EXPECT_FALSE(isdate("abc"));
  EXPECT_TRUE(istime("23:59:59"));
  EXPECT_FALSE(istime("24:00"));
}

TEST(Strings, Windows1252RoundTrip) {
  struct Case {
    std::string latin1;
    std::string utf8;
    const char* what;
  } cases[] = {
      {"abc", "abc", "ASCII"},
      {"\xe7\xe3\xc9", "çãÉ", "Latin-1 letters"},
      {"\x80", "€", "euro from the Windows range"},
      {"\x93\x94\x96\x85", "“”–…", "quotes, dash, ellipsis"},
      {"\x8a\x9f", "ŠŸ", "letters of the Windows range"},
      {"\x81\x8d", "\xc2\x81\xc2\x8d", "undefined bytes keep their number"},
      {"\xa0\xff", "\xc2\xa0ÿ", "no-break space and y diaeresis"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(latin1_to_utf8(c.latin1), c.utf8) << c.what;
    EXPECT_EQ(utf8_to_latin1(c.utf8), c.latin1) << c.what;
  }
  EXPECT_EQ(utf8_to_latin1("Ω😀a"), "??a");  // outside the code page
  EXPECT_EQ(utf8_to_latin1("a\xff"), "a?");    // invalid byte
  EXPECT_EQ(utf8_to_latin1("\xc2\x80"), "?");  // U+0080 has no byte: 0x80 is the euro
  // Every byte survives the round trip.
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8_to_latin1(latin1_to_utf8(all)), all);
  EXPECT_TRUE(utf8_valid(latin1_to_utf8(all)));
}

TEST(Strings, SurviveArbitraryBytes) {
  // Random byte strings (fixed seed) through every function: no crash, no read past the end
  // (the sanitizers watch), and slicing by characters loses no byte.
  std::mt19937 rng(20240229);
  const char alphabet[] = "ab^$.*+?[]-\\\xc3\xa7\xe2\x82\xac\xf0\x9f\x98\x80\xff\x80 ";
  for (int round = 0; round < 2000; ++round) {
    std::string s, p;
    std::size_t n = rng() % 12, m = rng() % 8;
    for (std::size_t i = 0; i < n; ++i)
      s += static_cast<char>(rng() % 2 ? rng() % 256 : alphabet[rng() % (sizeof alphabet - 1)]);
    for (std::size_t i = 0; i < m; ++i) p += alphabet[rng() % (sizeof alphabet - 1)];
    std::int64_t l = len(s);
    std::string rebuilt;
    for (std::int64_t i = 1; i <= l; ++i) rebuilt += mid(s, i, 1);
    ASSERT_EQ(rebuilt, s);
    ASSERT_EQ(left(s, l) + right(s, 0), s);
    ASSERT_EQ(len(upper(s)), l);  // case mapping never merges or splits characters
    ASSERT_EQ(len(lower(s)), l);
    std::int64_t at = pos(s, p);
    ASSERT_TRUE(at == 0 || (at >= 1 && at <= l));
    std::int64_t last = lastpos(s, p);
    ASSERT_TRUE(last == 0 || (last >= at && last <= l));
    (void)match(s, p);
    (void)replace(s, static_cast<std::int64_t>(rng() % 14), static_cast<std::int64_t>(rng() % 5) - 1, p);
    (void)utf8_to_latin1(s);
    ASSERT_TRUE(utf8_valid(latin1_to_utf8(s)));
    (void)isnumber(s);
    (void)isdate(s);
    (void)istime(s);
    (void)trim(s, true);
  }
}

}  // namespace
}  // namespace platform::rt

TEST(Strings, ReplaceAllNeverRescansWhatItPutIn) {
  struct Case {
    const char* text;
    const char* what;
    const char* with;
    const char* expected;
  } cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},   {"aaa", "a", "aa", "aaaaaa"}, {"abc", "", "x", "abc"},
      {"secret=s; s", "s", "***", "***ecret=***; ***"}, {"xx", "xx", "", ""}, {"", "a", "b", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    platform::rt::replace_all(s, c.what, c.with);
    EXPECT_EQ(s, c.expected) << c.text << " / " << c.what;
  }
}
