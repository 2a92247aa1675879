// Tests of the template HTML scanner on well-formed and malformed markup: unclosed and nested
// spans, attributes without quotes or with '>' inside quotes, comments and script text that look
// like spans, void elements, and the exact source text of every element handed out.
#include "templates/html_scan.h"

#include <gtest/gtest.h>

namespace quorin::html {
namespace {

TEST(HtmlScan, ElementsKeepTheirExactSourceText) {
  struct Case {
    const char* html;
    const char* spans;  // gettag(html, "span")
    const char* what;
  };
  const Case cases[] = {
      {"<p><span class=if id=a>x</span></p>", "<span class=if id=a>x</span>", "unquoted attributes"},
      {"<SPAN Class='if'>x</Span >", "<SPAN Class='if'>x</Span >", "letter case and blanks kept"},
      {"<span>a<span>b</span>c</span>", "<span>a<span>b</span>c</span>\r\n<span>b</span>", "nested: outer first"},
      {"<div><span id=a>open</div>after", "<span id=a>open", "unclosed: closed by its parent's end tag"},
      {"<span id=a>to the end", "<span id=a>to the end", "unclosed: closed at the end"},
      {"<span title=\"a>b\">x</span>", "<span title=\"a>b\">x</span>", "'>' inside a quoted value"},
      {"<!-- <span>no</span> --><span>yes</span>", "<span>yes</span>", "comments hold no elements"},
      {"<script>if (a<b) document.write('<span>no</span>')</script><span>yes</span>", "<span>yes</span>",
       "script text holds no elements"},
      {"a < b <span>x</span> </span>", "<span>x</span>", "a lone '<' and a stray end tag are text"},
      {"<span><br><img src=x>y</span>", "<span><br><img src=x>y</span>", "void elements do not nest"},
      {"<span/>z", "<span/>", "self-closing"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(gettag(c.html, "span"), c.spans) << c.what;
}

TEST(HtmlScan, AttributesContentAndContainers) {
  const std::string e = "<span class=\"if\" id=valor format='#,##0.00' data-x>R$ <b>1</b></span>";
  EXPECT_EQ(gettagpropertie(e, "class"), "if");
  EXPECT_EQ(gettagpropertie(e, "ID"), "valor");
  EXPECT_EQ(gettagpropertie(e, "format"), "#,##0.00");
  EXPECT_EQ(gettagpropertie(e, "data-x"), "");
  EXPECT_EQ(gettagpropertie(e, "missing"), "");
  EXPECT_EQ(gettagpropertie("<span class=if/>", "class"), "if/") << "an unquoted value ends at a blank or '>'";
  EXPECT_EQ(gettagpropertie("<span class=if />", "class"), "if");
  EXPECT_EQ(removetags(e), "R$ 1");
  EXPECT_EQ(removetags("a < b<!-- c -->d"), "a < bd");
  EXPECT_EQ(settagcontent(e, "2"), "<span class=\"if\" id=valor format='#,##0.00' data-x>2</span>");
  EXPECT_EQ(settagcontent("<span id=a>open", "v"), "<span id=a>v");
  EXPECT_EQ(settagcontent("text", "v"), "text");

  const std::string row = "<tr><td><span id=a>x</span></td></tr>";
  const std::string doc = "<table>" + row + "</table><p><span id=b>y</span></p><span id=c>z</span>";
  EXPECT_EQ(getcontainer(doc, "<span id=a>x</span>"), row) << "the table row";
  EXPECT_EQ(getcontainer(doc, "<span id=b>y</span>"), "<p><span id=b>y</span></p>") << "else the nearest";
  EXPECT_EQ(getcontainer(doc, "<span id=c>z</span>"), "") << "nothing encloses it";
  EXPECT_EQ(getcontainer(doc, "<span id=d>"), "");
}

TEST(HtmlScan, ReplaceText) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    std::int64_t start, count;
    const char* expected;
  };
  const Case cases[] = {
      {"aaa", "a", "b", 2, -1, "abb"},  {"aaa", "a", "b", 2, 1, "aba"}, {"aa", "a", "aa", 1, -1, "aaaa"},
      {"ação ação", "ação", "x", 2, 1, "ação x"}, {"abc", "", "x", 1, -1, "abc"}, {"abc", "z", "x", 1, -1, "abc"},
      {"abab", "ab", "", 0, 2, ""},     {"a\nb\n", "\n", "", 1, -1, "ab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(replacetext(c.text, c.find, c.with, c.start, c.count), c.expected) << c.text << " " << c.find;
}

}  // namespace
}  // namespace quorin::html
