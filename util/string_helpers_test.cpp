// Tests of the global text functions: split limits and separators, replace from a start
// position, tokens, accent and special-character removal with characters outside ASCII.
#include "util/string_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin {
namespace {

TEST(FSplit, Cases) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> items;
    const char* what;
  };
  const Case cases[] = {
      {"a;b;", ";", {"a", "b", ""}, "trailing separator gives an empty last item"},
      {"abc", ";", {"abc"}, "no separator: the whole text"},
      {"", ";", {""}, "empty text: one empty item"},
      {";", ";", {"", ""}, "separator alone: two empty items"},
      {"a<>b<>c", "<>", {"a", "b", "c"}, "separator longer than one character"},
      {"aXbxc", "x", {"aXb", "c"}, "letter case as written"},
      {"ação;çé;", ";", {"ação", "çé", ""}, "accented text"},
      {"a;b", "", {"a;b"}, "empty separator cuts nothing"},
      {"a;;b", ";", {"a", "", "b"}, "empty item between separators"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(f_split(c.text, c.sep, out), static_cast<std::int32_t>(c.items.size())) << c.what;
    EXPECT_EQ(out, c.items) << c.what;
  }
}

TEST(FSplit, StopsAt5000ItemsWithTheRestInTheLast) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += i ? ",x" : "x";
  std::vector<std::string> out;
  ASSERT_EQ(f_split(text, ",", out), 5000);
  ASSERT_EQ(out.size(), 5000u);
  EXPECT_EQ(out[4998], "x");
  // The last item holds the remaining 1,001 letters with their commas.
  EXPECT_EQ(out[4999].size(), 1001u * 2 - 1);
  EXPECT_EQ(std::count(out[4999].begin(), out[4999].end(), 'x'), 1001);
}

TEST(FReplace, Cases) {
  struct Case {
    const char* text;
    const char* find;
    int start;
    const char* with;
    bool all;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"aaa", "a", 2, "b", true, "abb", "all from position 2"},
      {"aaa", "a", 2, "b", false, "aba", "first from position 2"},
      {"aa", "a", 1, "aa", true, "aaaa", "inserted text is not searched again"},
      {"aaa", "a", 0, "b", true, "bbb", "start below 1 counts as 1"},
      {"aaa", "a", -5, "b", false, "baa", "negative start"},
      {"abc", "", 1, "x", true, "abc", "empty search text changes nothing"},
      {"abc", "d", 1, "x", true, "abc", "nothing found"},
      {"Abc", "a", 1, "x", true, "Abc", "letter case matters"},
      {"ção ção", "ção", 2, "cao", true, "ção cao", "start counts characters, not bytes"},
      {"éaéa", "a", 3, "b", false, "éaéb", "start after a two-byte character"},
      {"abcabc", "bc", 1, "", true, "aa", "replace by nothing"},
      {"abc", "a", 9, "x", true, "abc", "start beyond the end"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f_replace(c.text, c.find, c.start, c.with, c.all), c.expected) << c.what;
}

TEST(FGetToken, TakesTokensInTurn) {
  std::string source = "12.5";
  EXPECT_EQ(f_get_token(source, "."), "12");
  EXPECT_EQ(source, "5");
  EXPECT_EQ(f_get_token(source, "."), "5");
  EXPECT_EQ(source, "");
  EXPECT_EQ(f_get_token(source, "."), "");
  EXPECT_EQ(source, "");
}

TEST(FGetToken, SeparatorBeyond32767Characters) {
  // The position is no longer held in 16 bits.
  std::string source = std::string(40000, 'a') + ";rest";
  EXPECT_EQ(f_get_token(source, ";"), std::string(40000, 'a'));
  EXPECT_EQ(source, "rest");
}

TEST(FGetToken, LeadingSeparatorAndEmptySeparator) {
  std::string source = ";a";
  EXPECT_EQ(f_get_token(source, ";"), "");
  EXPECT_EQ(source, "a");
  source = "abc";
  EXPECT_EQ(f_get_token(source, ""), "abc");
  EXPECT_EQ(source, "");
}

TEST(FRemoveAcentos, Cases) {
  struct Case {
    std::optional<std::string> text;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"Ação", "Acao", "tilde and cedilla"},
      {"ÈÉÊËÛÙÚÜÎÍÌÏÂÀÁÄÃÔÕÒÓÖÇÑÝèéêëûúùüîíìïâãàáäôõòóöçñýÿ",
       "EEEEUUUUIIIIAAAAAOOOOOCNYeeeeuuuuiiiiaaaaaooooocnyy", "every mapped letter"},
      {"naïve €100 ø", "naive €100 ø", "characters outside the table stay"},
      {"", "", "empty text"},
      {std::nullopt, "", "null gives the empty text"},
      {std::string("a\xFF" "é"), "a\xFF" "e", "a byte that is no UTF-8 stays as it is"},
  };
  for (const Case& c : cases) EXPECT_EQ(f_remove_acentos(c.text), c.expected) << c.what;
}

TEST(FRemoveCaracteresEspeciais, Cases) {
  struct Case {
    std::optional<std::string> text;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"(11) 3456-7890", "11 34567890", "telephone: parentheses and hyphen go, blank stays"},
      {"\"\\/:-|@<>#§¡³%®&ßæÆØÞþ¾'()+°º", "", "all 29 characters go"},
      {"a.b,c;d_e", "a.b,c;d_e", "point, comma, semicolon and underscore stay"},
      {"José º 1ª", "José  1ª", "accented letters and the feminine ordinal stay"},
      {std::nullopt, "", "null gives the empty text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f_remove_caracteres_especiais(c.text), c.expected) << c.what;
}

}  // namespace
}  // namespace quorin
