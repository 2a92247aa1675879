// Tests of the regular-expression object: global and single matches, indexes in characters,
// empty matches, letter case, sub-matches, replacement references and invalid patterns.
#include "util/vbscript_regexp.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(VbscriptRegexp, ExecuteGlobalAndSingle) {
  vbscript_regexp re;
  re.Pattern = "\\d+";
  auto one = re.Execute("ab12cd345");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].Value, "12");
  re.Global = true;
  auto all = re.Execute("ab12cd345");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[1].Value, "345");
  EXPECT_EQ((*all)[1].FirstIndex, 6);
  EXPECT_EQ((*all)[1].Length, 3);
}

TEST(VbscriptRegexp, IndexesCountCharacters) {
  vbscript_regexp re;
  re.Pattern = "ã+";
  re.Global = true;
  auto m = re.Execute("çççããx");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 1u);
  EXPECT_EQ((*m)[0].FirstIndex, 3);
  EXPECT_EQ((*m)[0].Length, 2);
  EXPECT_EQ((*m)[0].byte_offset, 6u);
}

TEST(VbscriptRegexp, EmptyMatchesAdvance) {
  vbscript_regexp re;
  re.Pattern = "x*";
  re.Global = true;
  auto m = re.Execute("axb");
  ASSERT_TRUE(m);
  std::vector<std::string> values;
  for (auto& x : *m) values.push_back(x.Value);
  EXPECT_EQ(values, (std::vector<std::string>{"", "x", "", ""}));
}

TEST(VbscriptRegexp, IgnoreCaseAndTest) {
  vbscript_regexp re;
  re.Pattern = "ação";
  EXPECT_EQ(re.Test("AÇÃO"), false);
  re.IgnoreCase = true;
  EXPECT_EQ(re.Test("AÇÃO"), true) << "letters outside ASCII fold too";
}

TEST(VbscriptRegexp, SubMatchesAndReplace) {
  vbscript_regexp re;
  re.Pattern = "(\\w+)@(\\w+)?";
  re.Global = true;
  auto m = re.Execute("ana@x bob@");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ((*m)[0].SubMatches, (std::vector<std::optional<std::string>>{"ana", "x"}));
  EXPECT_EQ((*m)[1].SubMatches, (std::vector<std::optional<std::string>>{"bob", std::nullopt}));

  re.Pattern = "(\\d+)-(\\d+)";
  EXPECT_EQ(re.Replace("1-2 and 30-40", "$2-$1"), "2-1 and 40-30");
  EXPECT_EQ(re.Replace("1-2", "[$&] $$ $3 $0"), "[1-2] $ $3 $0");
  EXPECT_EQ(re.Replace("a1-2b", "<$`|$'>"), "a<a|b>b");
}

TEST(VbscriptRegexp, InvalidPattern) {
  vbscript_regexp re;
  re.Pattern = "a(";
  EXPECT_FALSE(re.Execute("a"));
  EXPECT_FALSE(re.error().empty());
  EXPECT_FALSE(re.Test("a"));
  re.Pattern = "a";
  EXPECT_TRUE(re.Execute("a"));
  EXPECT_TRUE(re.error().empty());
}

TEST(VbscriptRegexp, InvalidUtf8IsSearchedNotRefused) {
  vbscript_regexp re;
  re.Pattern = "b";
  auto m = re.Execute(std::string("a\xFF" "b"));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 1u);
  EXPECT_EQ((*m)[0].FirstIndex, 2);
}

}  // namespace
}  // namespace quorin
