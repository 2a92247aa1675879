// Tests of the HTML fix chain: one table of cases per fix over small texts, the decimal repair
// over a DataStore's rows and over the engine's own markup, and nv_datastore::generate with the
// chain, a service class that answers the HTML and one that answers the empty text.
#include "datawindow/ds_html_fix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datawindow/nv_datastore.h"
#include "objects/system_library.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/session.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace dw = platform::dw;

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

TEST(HtmlFixTest, SizesAndOverflow) {
  const std::vector<Case> cases = {
      {"width gets overflow", "a{width:100%;}b{width:100%;}", "a{width:100%; overflow:visible;}b{width:100%; overflow:visible;}"},
      {"the small height", "x height:0.248in y", "x height:0.15in y"},
      {"hidden overflow goes", "a OVERFLOW:hidden; b OVERFLOW:hidden;", "a  b "},
      {"case is exact", "WIDTH:100%; overflow:hidden;", "WIDTH:100%; overflow:hidden;"},
      {"nothing to do", "<p>x</p>", "<p>x</p>"},
  };
  for (const Case& c : cases) {
    std::string h = c.in;
    html_fix::dw_pb11(h);
    EXPECT_EQ(h, c.out) << c.what;
  }
}

TEST(HtmlFixTest, ComputedFunctions) {
  const std::vector<Case> cases = {
      {"number and string", "function o_t_compute(exprCtx)\r\n{ v = [1,5, '1,5', \"2,25\"];\r\n}",
       "function o_t_compute(exprCtx)\r\n{ v = [1.5, '1,5', \"2,25\"];\r\n}"},
      {"list separators left", "function o_t_compute(exprCtx)\r\n{ v = [1, 2,x];\r\n}",
       "function o_t_compute(exprCtx)\r\n{ v = [1, 2,x];\r\n}"},
      {"outside a function left", "var a = [1,5];\nfunction f_compute(exprCtx)\r\n{ 3,5 }\r\n} 7,5",
       "var a = [1,5];\nfunction f_compute(exprCtx)\r\n{ 3.5 }\r\n} 7,5"},
      {"two functions", "a_compute(exprCtx)\r\n{4,5\r\n}b_compute(exprCtx)\r\n{6,75\r\n}",
       "a_compute(exprCtx)\r\n{4.5\r\n}b_compute(exprCtx)\r\n{6.75\r\n}"},
      {"function without end", "a_compute(exprCtx) 1,2", "a_compute(exprCtx) 1.2"},
  };
  for (const Case& c : cases) {
    std::string h = c.in;
    html_fix::compute(h);
    EXPECT_EQ(h, c.out) << c.what;
  }
}

TEST(HtmlFixTest, ButtonClasses) {
  const std::vector<Case> cases = {
      {"padded to the same length", R"(<INPUT TYPE="button" NAME="b" CLASS=o_button ONCLICK="x">)",
       R"(<INPUT TYPE="button" NAME="b" CLASS=bt       ONCLICK="x">)"},
      {"short class", R"(<INPUT TYPE="button" CLASS=a >)", R"(<INPUT TYPE="button" CLASS=bt >)"},
      {"every button", R"(<INPUT TYPE="button" CLASS=abcd ><INPUT TYPE="button" CLASS=wxyz >)",
       R"(<INPUT TYPE="button" CLASS=bt   ><INPUT TYPE="button" CLASS=bt   >)"},
      {"other inputs left", R"(<INPUT TYPE="text" CLASS=abcd >)", R"(<INPUT TYPE="text" CLASS=abcd >)"},
      {"no buttons", "<p CLASS=x >", "<p CLASS=x >"},
  };
  for (const Case& c : cases) {
    std::string h = c.in;
    html_fix::remove_button_class(h);
    EXPECT_EQ(h, c.out) << c.what;
  }
}

TEST(HtmlFixTest, SubmitButton) {
  const std::vector<Case> cases = {
      {"the submit button", R"(<INPUT TYPE="button" NAME="cb_submit" VALUE="G">)",
       R"(<INPUT TYPE="submit" TABINDEX=42  NAME="cb_submit" VALUE="G">)"},
      {"only the first", R"(<INPUT TYPE="button" NAME="cb_submit1"><INPUT TYPE="button" NAME="cb_submit2">)",
       R"(<INPUT TYPE="submit" TABINDEX=42  NAME="cb_submit1"><INPUT TYPE="button" NAME="cb_submit2">)"},
      {"other buttons left", R"(<INPUT TYPE="button" NAME="cb_insert">)", R"(<INPUT TYPE="button" NAME="cb_insert">)"},
      {"no buttons", "<p>x</p>", "<p>x</p>"},
  };
  for (const Case& c : cases) {
    std::string h = c.in;
    html_fix::set_submit_button(h, 42);
    EXPECT_EQ(h, c.out) << c.what;
  }
}

TEST(HtmlFixTest, Borders) {
  const std::string x = "border-color: #808080 #cccccc #cccccc #808080; border-width: 1px; ";
  const std::vector<Case> cases = {
      {"groove", "a{BORDER-STYLE:groove;}", "a{BORDER-STYLE:solid; " + x + ";}"},
      {"inset, twice", "a{BORDER-STYLE:inset;}b{BORDER-STYLE:inset;}",
       "a{BORDER-STYLE:inset; " + x + ";}b{BORDER-STYLE:inset; " + x + ";}"},
      {"case is exact", "a{border-style:groove;}", "a{border-style:groove;}"},
  };
  for (const Case& c : cases) {
    std::string h = c.in;
    html_fix::groove_border(h);
    EXPECT_EQ(h, c.out) << c.what;
  }
}

TEST(HtmlFixTest, StyleScope) {
  const std::vector<Case> cases = {
      {"class rules of the first block",
       "<STYLE TYPE=\"text/css\">\n.a {x}\n.b {y}\np {z}\n</STYLE>\n<STYLE>\n.c {w}\n</STYLE>",
       "<div id='c1'><STYLE TYPE=\"text/css\">\ndiv#c1 .a {x}\ndiv#c1 .b {y}\np {z}\n</STYLE>\n<STYLE>\n.c {w}\n"
       "</STYLE></div>"},
      {"no style block", "<p>x</p>", "<div id='c1'><p>x</p></div>"},
      {"a rule after the block left", "<STYLE>\n.a {}</STYLE>\n.b", "<div id='c1'><STYLE>\ndiv#c1 .a {}</STYLE>\n.b</div>"},
  };
  for (const Case& c : cases) {
    std::string h = c.in;
    html_fix::css_bug(h, "c1");
    EXPECT_EQ(h, c.out) << c.what;
  }
  EXPECT_EQ(html_fix::container_id(rt::Time{9, 5, 7, 123456}), "c09050712");
  EXPECT_EQ(html_fix::container_id(rt::Time{23, 59, 59, 999999}), "c23595999");
}

TEST(HtmlFixTest, SpanToDiv) {
  const std::vector<Case> cases = {
      {"a span", "<span  class=a>t </span>\n", "<div class=a>t</div>\n"},
      {"too short", "<span>", "<span>"},
  };
  for (const Case& c : cases) {
    std::string h = c.in;
    html_fix::span_to_div(h);
    EXPECT_EQ(h, c.out) << c.what;
  }
}

constexpr const char* kNumbers = R"src(release 19;
datawindow(units=0 processing=1)
detail(height=80)
table(column=(type=char(10) name=label dbname="label")
 column=(type=number name=amount dbname="amount")
 column=(type=long name=qty dbname="qty")
 column=(type=number name=rate dbname="rate"))
column(band=detail id=1 x="10" name=label)
column(band=detail id=2 x="100" name=amount)
column(band=detail id=3 x="200" name=qty)
column(band=detail id=4 x="300" name=rate)
htmlgen(pagesize=500)
)src";

void numbers(dw::DataStore& ds, const std::vector<std::vector<rt::Value>>& rows) {
  std::string error;
  EXPECT_EQ(ds.create(kNumbers, error), 1) << error;
  for (const auto& row : rows) {
    const long r = ds.insert_row(0);
    for (std::size_t c = 0; c < row.size(); ++c) ds.set_item(r, static_cast<int>(c + 1), row[c]);
  }
}

rt::Value dec(const char* s) { return rt::Value::decimal(*rt::Decimal::parse(s)); }

TEST(HtmlFixTest, DecimalCommasInTheRowData) {
  dw::DataStore ds;
  numbers(ds, {{rt::Value::string("a,b"), dec("1234.5"), rt::Value::long_(7), dec("12")},
                                    {rt::Value::string("x"), dec("0.25"), rt::Value::long_(1), dec("3.75")}});
  // The line as an engine on a comma server writes it; the label has a comma of its own.
  const std::vector<Case> cases = {
      {"comma values become points",
       "o.rows[0] = new HTDW_RowClass( \"new\",1,\"a,b\",1234,5,7,12);\n"
       "o.rows[1] = new HTDW_RowClass( \"new\",2,\"x\",0,25,1,3,75);\n",
       "o.rows[0] = new HTDW_RowClass( \"new\",1,\"a,b\",1234.5,7,12);\n"
       "o.rows[1] = new HTDW_RowClass( \"new\",2,\"x\",0.25,1,3.75);\n"},
      {"point values rewritten with the same text",
       "o.rows[0] = new HTDW_RowClass( \"new\",1,\"a,b\",1234.5,7,12);\n"
       "o.rows[1] = new HTDW_RowClass( \"new\",2,\"x\",0.25,1,3.75);\n",
       "o.rows[0] = new HTDW_RowClass( \"new\",1,\"a,b\",1234.5,7,12);\n"
       "o.rows[1] = new HTDW_RowClass( \"new\",2,\"x\",0.25,1,3.75);\n"},
      {"a page without the first row", "o.rows[1] = new HTDW_RowClass( \"new\",2,\"x\",0,25,1,3,75);\n",
       "o.rows[1] = new HTDW_RowClass( \"new\",2,\"x\",0.25,1,3.75);\n"},
      {"no row lines", "<p>1,5</p>", "<p>1,5</p>"},
      {"a cut line is left", "o.rows[0] = new HTDW_RowClass( \"new\"", "o.rows[0] = new HTDW_RowClass( \"new\""},
  };
  for (const Case& c : cases) {
    std::string h = c.in;
    html_fix::comma_problem(h, ds, ',');
    EXPECT_EQ(h, c.out) << c.what;
  }
  EXPECT_EQ(html_fix::number_text(*rt::Decimal::parse("12.000"), ','), "12");
  EXPECT_EQ(html_fix::number_text(*rt::Decimal::parse("1234.50"), ','), "1234,5");
  EXPECT_EQ(html_fix::number_text(*rt::Decimal::parse("-0.5"), '.'), "-0.5");
}

TEST(HtmlFixTest, DecimalRepairLeavesTheEnginesMarkupAsItIs) {
  dw::DataStore ds;
  numbers(ds, {{rt::Value::string("a\"),b"), dec("1234.5"), rt::Value::long_(7), dec("0.5")}});
  ds.modify("DataWindow.htmlgen.ObjectName='o'");
  const std::string html = ds.describe("DataWindow.Data.HTML");
  ASSERT_NE(html.find("o.rows[0] = new HTDW_RowClass( \""), std::string::npos) << html;
  std::string fixed = html;
  html_fix::comma_problem(fixed, ds, '.');
  EXPECT_EQ(fixed, html);
}

// generate: the chain over the engine's HTML; a service class's HTML instead of it; an empty
// answer lets the DataStore generate its own.
class html_answer : public rt::Object {
  QUORIN_DECLARE_CLASS(html_answer)

 public:
  rt::Value generate(const std::shared_ptr<nv_datastore>&) { return rt::Value::string("<p>own</p>"); }
  rt::Value generate_end(const std::shared_ptr<nv_datastore>&, std::string& html) {
    html += "<!--end-->";
    return rt::Value();
  }
};
class empty_answer : public rt::Object {
  QUORIN_DECLARE_CLASS(empty_answer)

 public:
  rt::Value generate(const std::shared_ptr<nv_datastore>&) { return rt::Value::string(""); }
};
QUORIN_CLASS(html_answer, rt::Object) {
  c.function("generate", &html_answer::generate, {"ds"});
  c.function("generate_end", &html_answer::generate_end, {"ds", "html"});
}
QUORIN_CLASS(empty_answer, rt::Object) { c.function("generate", &empty_answer::generate, {"ds"}); }

TEST(HtmlFixTest, GenerateRunsTheChainOrTakesTheServiceClassesHtml) {
  struct GenCase {
    const char* what;
    const char* classes;
    bool own_html;
  };
  const std::vector<GenCase> cases = {
      {"no service class", "", false},
      {"a class answers the HTML", "html_answer", true},
      {"an empty answer", "empty_answer;html_answer", false},
  };
  for (const GenCase& c : cases) {
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, ucom_msg, html_answer, empty_answer>(*registry);
    rt::Session session(registry, system_library_list(), "tellavo");
    auto ds = session.create_as<nv_datastore>("nv_datastore");
    std::string error;
    ASSERT_EQ(ds->create(kNumbers, error), 1) << error;
    ds->modify("DataWindow.htmlgen.ObjectName='o'");
    ds->insertrow(0);
    if (*c.classes) {
      std::string notfound;
      ASSERT_EQ(ds->setserviceclasses(c.classes, notfound), 1) << notfound;
    }
    const std::string html = ds->generate();
    if (c.own_html) {
      EXPECT_EQ(html, "<p>own</p><!--end-->") << c.what;
      continue;
    }
    EXPECT_EQ(html.rfind("<div id='c", 0), 0u) << c.what;
    EXPECT_NE(html.find("div#c"), std::string::npos) << c.what;               // fix 6
    EXPECT_NE(html.find("overflow:visible"), std::string::npos) << c.what;    // fix 1
    EXPECT_EQ(html.find("OVERFLOW:hidden"), std::string::npos) << c.what;
    EXPECT_NE(html.find("CLASS=bt "), std::string::npos) << c.what;           // fix 3
    EXPECT_NE(html.find("TYPE=\"submit\" TABINDEX=4 "), std::string::npos) << c.what;  // fix 4: 4 columns, 1 row
    EXPECT_NE(html.find("BORDER-STYLE:inset; border-color"), std::string::npos) << c.what;  // fix 5
    EXPECT_EQ(html.find("BORDER-STYLE:groove"), std::string::npos) << c.what;
    if (std::string(c.classes).find("html_answer") != std::string::npos) {
      EXPECT_TRUE(html.ends_with("</div><!--end-->")) << c.what;
    }
  }
}

}  // namespace
}  // namespace quorin
