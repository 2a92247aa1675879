// Tests of the sort-text reader: the comma form, the blank-separated form sources write, and the
// expressions whose words look like directions.
#include "platform/dw/sort_keys.h"

#include <gtest/gtest.h>

namespace platform::dw {
namespace {

TEST(DwSortKeys, CommaAndBlankFormsGiveTheSameKeys) {
  struct Case {
    const char* text;
    std::vector<SortKey> keys;
    const char* what;
  };
  const Case cases[] = {
      {"name A, #2 D", {{"name", false}, {"#2", true}}, "comma form"},
      {"name A #2 D ", {{"name", false}, {"#2", true}}, "blank form as sources write it"},
      {"emp_id a dept_id d", {{"emp_id", false}, {"dept_id", true}}, "directions in lower case"},
      {"name, id", {{"name", false}, {"id", false}}, "keys without direction are ascending"},
      {"name", {{"name", false}}, "one key"},
      {"  ", {}, "blank text: no keys"},
      {"upper(name) D, if(id > 1, 1, 2) A", {{"upper(name)", true}, {"if(id > 1, 1, 2)", false}},
       "commas and blanks inside parentheses belong to the key"},
      {"a + b D c A", {{"a + b", true}, {"c", false}}, "a key of several words"},
      {"x - a D", {{"x - a", true}}, "a word a after an operator is a column"},
      {"a A", {{"a", false}}, "a column named a"},
      {"d D a A", {{"d", true}, {"a", false}}, "columns named d and a, with directions"},
      {"'a b' + name A", {{"'a b' + name", false}}, "blanks inside quotes belong to the key"},
      {"flag and d A", {{"flag and d", false}}, "a word after and is an operand"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_sort_keys(c.text), c.keys) << c.what;
}

}  // namespace
}  // namespace platform::dw
