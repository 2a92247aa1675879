// The Web DataWindow's markup and SetHTMLAction: golden HTML of small objects and of a wide page
// (byte for byte), numbers' and dates' texts, escaping of every value per place, the layout the
// DataStore's decimal repair walks over, the context reader's refusals (a table of cases),
// actions and paging, a bounded fuzz over the context, and every corpus source rendered into
// markup that parses.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/html_escape.h"
#include "platform/dw/html_gen.h"
#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPeople = R"src(release 19;
datawindow(units=0 processing=1)
header(height=80)
detail(height=80)
footer(height=80)
table(column=(type=long key=yes update=yes name=id dbname="id")
 column=(type=char(40) update=yes name=name dbname="name")
 column=(type=decimal(2) update=yes name=amount dbname="amount")
 column=(type=date update=yes name=born dbname="born")
 column=(type=char(1) update=yes name=kind dbname="kind" values="Ativo	A/Inativo	I/")
 update="people" updatewhere=0)
text(band=header text="Código" x="10" name=id_t)
text(band=header text="Nome <b>" x="100" name=name_t)
text(band=header text="Valor" x="200" name=amount_t)
column(band=detail id=1 x="10" tabsequence=0 name=id)
column(band=detail id=2 x="100" tabsequence=10 name=name)
column(band=detail id=3 x="200" tabsequence=20 name=amount)
column(band=detail id=4 x="300" tabsequence=30 name=born)
column(band=detail id=5 x="400" tabsequence=40 name=kind)
compute(band=detail x="500" expression="amount * 2" name=twice)
compute(band=footer x="200" expression="sum(amount for all)" name=total)
htmlgen(objectname="dw_p" pagesize=2)
data(1 "Ana" 10.5 2020-01-02 "A" 2 "Bruno" 3 2021-02-03 "I" 3 "Carla" null null "A")
)src";

void load_people(DataStore& ds) {
  std::string error;
  ASSERT_EQ(ds.create(kPeople, error), 1) << error;
}

std::string golden_path(const std::string& name) {
  return (source_dir() / "platform" / "dw" / "testdata_html" / (name + ".html")).string();
}

void expect_golden(const std::string& name, const std::string& html) {
  const std::string path = golden_path(name);
  if (std::getenv("QUORIN_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << html;
    return;
  }
  const std::string expected = read_file(path);
  ASSERT_FALSE(expected.empty()) << "no golden file " << path;
  EXPECT_EQ(html, expected) << name;
}

// The markup reads as HTML without a parser error; the text content of the document.
int parse_errors(const std::string& html) {
  int errors = 0;
  xmlSetStructuredErrorFunc(&errors, [](void* count, xmlErrorPtr e) {
    ++*static_cast<int*>(count);
    ADD_FAILURE() << "HTML parser: " << (e && e->message ? e->message : "?") << " line " << (e ? e->line : 0);
  });
  const std::string page = "<!DOCTYPE html><html><head><title>t</title></head><body>" + html + "</body></html>";
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), "t.html", "UTF-8", HTML_PARSE_NONET);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (!doc) return 1000;
  xmlFreeDoc(doc);
  return errors;
}

struct GoldenCase {
  const char* name;
  const char* modify;  // a Modify statement applied before the generation ("" none)
  const char* action;
  bool paged;          // PageNext before generating
};

TEST(HtmlGen, GoldenMarkupOfSmallObjects) {
  const GoldenCase cases[] = {
      {"people_first_page", "", "", false},
      {"people_second_page", "", "PageNext", true},
      {"people_read_only", "DataWindow.print.preview=true", "", false},
      {"people_links",
       "name.HTML.Link='show.asp' name.HTML.LinkTarget='_blank' name.HTML.LinkArgs=\"pid='id'|n='name'\" "
       "DataWindow.htmlgen.SelfLink='/dw/p?a=1&b=2' DataWindow.htmlgen.SelfLinkArgs=\"info_prompt='~\"x~\"'|k='id'\"",
       "", false},
      {"people_settings",
       "DataWindow.htmlgen.ClientValidation='false' DataWindow.htmlgen.ClientEvents='false' "
       "DataWindow.htmlgen.ClientScriptable='false' DataWindow.htmlgen.ClientFormatting='true' "
       "DataWindow.htmlgen.TabIndexBase='100' DataWindow.htmlgen.Browser='Chrome 1' amount.Protect='1'",
       "", false},
  };
  for (const GoldenCase& c : cases) {
    DataStore ds;
  load_people(ds);
    if (*c.modify) {
      ASSERT_EQ(ds.modify(c.modify), "") << c.name;
    }
    ASSERT_EQ(ds.set_html_action(c.paged ? "PageNext" : c.action, ""), 1) << ds.last_error();
    const std::string html = ds.describe("DataWindow.Data.HTML");
    expect_golden(c.name, html);
    EXPECT_EQ(parse_errors(html), 0) << c.name << "\n" << html;
  }
}

// A wider object over more rows than a page: every kind of cell the generator writes (read-only
// by tabsequence, by a Protect expression and as a second drawing of a column; texts that need
// escaping; decimals, dates, datetimes and nulls; a code table; a link with arguments; a text and
// computed fields in the detail band, one of them HTML; a footer sum), with rows edited, deleted
// and inserted. Its golden files pin the markup byte for byte.
std::string wide_source() {
  return R"src(release 19;
datawindow(units=0 processing=1)
header(height=80)
detail(height=80)
summary(height=80)
table(column=(type=long key=yes update=yes name=id dbname="id")
 column=(type=char(40) update=yes name=name dbname="name")
 column=(type=char(60) update=yes name=street dbname="street")
 column=(type=decimal(2) update=yes name=amount dbname="amount")
 column=(type=decimal(4) update=yes name=rate dbname="rate")
 column=(type=long update=yes name=qty dbname="qty")
 column=(type=date update=yes name=born dbname="born")
 column=(type=datetime update=yes name=seen dbname="seen")
 column=(type=char(1) update=yes name=kind dbname="kind" values="Ativo	A/Inativo	I/Outro <&>	O/")
 column=(type=number update=yes name=score dbname="score")
 update="wide" updatewhere=0)
text(band=header text="Id" x="1" name=id_t)
text(band=header text="Nome & <i>sobrenome</i>" x="2" name=name_t)
text(band=header text="Rua" x="3" name=street_t)
compute(band=header x="4" expression="'Total: ' + string(sum(amount for all))" name=head_c)
column(band=detail id=1 x="1" tabsequence=0 name=id)
column(band=detail id=2 x="2" tabsequence=20 name=name)
column(band=detail id=3 x="3" tabsequence=10 name=street html.link="rua.asp?x=1" html.linktarget="_top" html.linkargs="rid='id'|nome='name'")
column(band=detail id=4 x="4" tabsequence=30 name=amount format="#,##0.00")
column(band=detail id=5 x="5" tabsequence=40 name=rate)
column(band=detail id=6 x="6" tabsequence=50 name=qty)
column(band=detail id=7 x="7" tabsequence=60 name=born format="dd/mm/yyyy")
column(band=detail id=8 x="8" tabsequence=70 name=seen)
column(band=detail id=9 x="9" tabsequence=80 name=kind)
column(band=detail id=10 x="10" tabsequence=90 name=score)
column(band=detail id=2 x="11" tabsequence=100 name=name_again)
text(band=detail text="fixo" x="12" name=fixed_t)
compute(band=detail x="13" expression="amount * qty" name=line_total)
compute(band=detail x="14" expression="'<b>' + string(id) + '</b>'" name=bold html.valueishtml="1")
compute(band=summary x="4" expression="sum(amount for all)" name=total)
htmlgen(objectname="dw_w" pagesize=40)
)src";
}

// 45 retrieved rows for wide_source(): nulls every few rows, texts that need escaping.
void load_wide_rows(DataStore& ds) {
  const char* names[] = {"Ana", "Bruno \"B\"", "Carla <script>alert(1)</script>", "Davi, o 'D'", "Eva\\Eve",
                         "Fábio\r\nlinha", "Gil\xE2\x80\xA8x", "Hugo & Cia"};
  auto decimal = [](const std::string& t) { return rt::Value::decimal(*rt::Decimal::parse(t)); };
  for (int i = 1; i <= 45; ++i) {
    const std::string n = std::to_string(i);
    ds.append_retrieved_row(
        {rt::Value::long_(i),
         i % 11 == 0 ? rt::Value::null(rt::Kind::String) : rt::Value::string(std::string(names[i % 8]) + " " + n),
         rt::Value::string("Rua " + std::to_string(i * 3) + ", apto <" + n + ">"),
         i % 9 == 0 ? rt::Value::null(rt::Kind::Decimal) : decimal(std::to_string(i * 1000 + 17) + "." + std::to_string(i % 10) + "50"),
         decimal("0.0" + std::to_string(100 + i)), rt::Value::long_(i % 13 - 3),
         i % 7 == 0 ? rt::Value::null(rt::Kind::Date)
                    : rt::Value::date(*rt::Date::parse("2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10))),
         i % 5 == 0 ? rt::Value::null(rt::Kind::DateTime)
                    : rt::Value::datetime(*rt::DateTime::parse("2023-12-0" + std::to_string(1 + i % 9) + " 10:2" +
                                                               std::to_string(i % 10) + ":05")),
         rt::Value::string(std::string(1, "AIOX"[i % 4])), decimal(std::to_string(i % 6 - 2) + ".5")});
  }
}

struct WideCase {
  const char* name;
  const char* modify;
  const char* action;
};

TEST(HtmlGen, GoldenMarkupOfAWidePage) {
  const WideCase cases[] = {
      {"wide_first_page", "qty.Protect='0~tif(id > 30, 1, 0)'", ""},
      {"wide_formatted_last_page",
       "DataWindow.htmlgen.ClientFormatting='true' DataWindow.htmlgen.TabIndexBase='7' "
       "DataWindow.htmlgen.SelfLinkArgs=\"k='id'|t='~\"a b~\"'\" DataWindow.htmlgen.SelfLink='/dw/w'",
       "InsertRow"},
      {"wide_read_only", "DataWindow.print.preview=true", ""},
  };
  for (const WideCase& c : cases) {
    DataStore ds;
    std::string error;
    ASSERT_EQ(ds.create(wide_source(), error), 1) << error;
    load_wide_rows(ds);
    ASSERT_EQ(ds.row_count(), 45);
    if (*c.modify) {
      ASSERT_EQ(ds.modify(c.modify), "") << c.name;
    }
    ASSERT_GE(ds.set_html_action(c.action, ""), 1) << ds.last_error();
    // Changes after the context: an edit, a deletion and a new row with some values.
    ds.set_item(2, "name", rt::Value::string("editado \"2\""));
    ds.set_item(3, "amount", rt::Value::null(rt::Kind::Decimal));
    ds.delete_row(4);
    const long r = ds.insert_row(0);
    ds.set_item(r, "name", rt::Value::string("novo <n>"));
    ds.set_item(r, "amount", rt::Value::decimal(*rt::Decimal::parse("-0.5")));
    const std::string html = ds.describe("DataWindow.Data.HTML");
    expect_golden(c.name, html);
    EXPECT_EQ(parse_errors(html), 0) << c.name;
    EXPECT_EQ(html, ds.data_html()) << "the same twice";
  }
}

TEST(HtmlGen, ShapesTheRepairsWorkOn) {
  DataStore ds;
  load_people(ds);
  const std::string html = ds.describe("DataWindow.Data.HTML");
  EXPECT_EQ(html.rfind("<STYLE", 0), 0u);
  const auto style_end = html.find("</STYLE>");
  for (std::size_t p = html.find('\n'); p < style_end; p = html.find('\n', p + 1))
    if (p + 1 < style_end) {
      EXPECT_EQ(html[p + 1], '.') << "one rule a line";
    }
  EXPECT_NE(html.find("<SCRIPT LANGUAGE=\"JavaScript\" SRC="), std::string::npos);
  EXPECT_EQ(html.find("<SCRIPT LANGUAGE=\"JavaScript\" SRC=", html.find("SRC=") + 1), std::string::npos) << "one include";
  EXPECT_NE(html.find("<INPUT TYPE=\"button\" NAME=\"cb_submit\""), std::string::npos);
  EXPECT_NE(html.find("CLASS=dw_p_button ONCLICK"), std::string::npos) << "the class value ends at a blank";
  EXPECT_NE(html.find("dw_p.rows[0] = new HTDW_RowClass( \"NotModified\",1,1,\"Ana\",10.5,new Date(2020,0,2),\"A\");"),
            std::string::npos)
      << html;
  const auto f = html.find("function dw_p_twice_compute(exprCtx)");
  ASSERT_NE(f, std::string::npos);
  EXPECT_NE(html.find("\r\n}", f), std::string::npos);
  EXPECT_NE(html.find("NAME=\"dw_p_submitForm\""), std::string::npos);
  EXPECT_NE(html.find("NAME=\"dw_p_action\""), std::string::npos);
  EXPECT_NE(html.find("NAME=\"dw_p_context\""), std::string::npos);
}

// The DataStore's decimal repair walks a row line as its steps say: from the marker, c + 1 steps
// (a quoted value ends at the next `",`, an object at the next `),`, anything else at the next
// comma), then one further. It must land on column c's value whatever the texts hold.
std::string walk_to_column(const std::string& html, std::size_t p, int c, int n) {
  std::size_t q = p;
  for (int step = 0; step < c + 1; ++step) {
    if (q == p || html.compare(q, 2, ",\"") == 0) q = html.find("\",", q + 1) + 1;
    else if (html.compare(q, 4, ",new") == 0) q = html.find("),", q + 1) + 1;
    else q = html.find(',', q + 1);
  }
  ++q;
  std::size_t e;
  if (c == n) {
    e = html.find(')', q);
  } else {
    const std::size_t a = html.find(',', q), b = html.find('.', q);
    e = b < a ? html.find(',', b) : html.find(',', a);
  }
  return html.substr(q, e - q);
}

TEST(HtmlGen, RowValuesLandOnBoundariesForTheDecimalRepair) {
  constexpr const char* source = R"src(release 19;
datawindow(units=0)
detail(height=80)
table(column=(type=char(80) name=a dbname="a")
 column=(type=decimal(2) name=b dbname="b")
 column=(type=date name=d dbname="d")
 column=(type=char(80) name=t dbname="t")
 column=(type=number name=n dbname="n"))
column(band=detail id=1 x="1" name=a)
column(band=detail id=2 x="2" name=b)
column(band=detail id=3 x="3" name=d)
column(band=detail id=4 x="4" name=t)
column(band=detail id=5 x="5" name=n)
)src";
  const char* texts[] = {"\",\"", "a\",", ",\"x", "),", ",new Date(1,2)", "\\\",", "", "'\r\n\xE2\x80\xA8"};
  DataStore ds(model_of(source));
  for (const char* t : texts) {
    const long r = ds.insert_row(0);
    ds.set_item(r, "a", rt::Value::string(t));
    ds.set_item(r, "b", rt::Value::decimal(*rt::Decimal::parse("1234.5")));
    ds.set_item(r, "d", rt::Value::date(*rt::Date::parse("2024-05-06")));
    ds.set_item(r, "t", rt::Value::string(t));
    ds.set_item(r, "n", rt::Value::decimal(*rt::Decimal::parse("-7.25")));
  }
  const std::string html = ds.describe("DataWindow.Data.HTML");
  for (long k = 0; k < ds.row_count(); ++k) {
    const std::size_t p = html.find(".rows[" + std::to_string(k) + "] = new HTDW_RowClass( \"");
    ASSERT_NE(p, std::string::npos) << k;
    EXPECT_EQ(walk_to_column(html, p, 2, 5), "1234.5") << k;
    EXPECT_EQ(walk_to_column(html, p, 5, 5), "-7.25") << k;
  }
}

// Numbers and dates are written by the generator itself, not through their to_string(): an
// editable cell and the row data show the normalized text, a read-only cell without a display
// format the value's own text. Whatever the digits, scale or sign. (Tab positions count the
// read-only column too: it comes first, by its tabsequence 0.)
TEST(HtmlGen, NumbersAndDatesAreWrittenAsTheirOwnTexts) {
  constexpr const char* source = R"src(release 19;
datawindow(units=0)
detail(height=80)
table(column=(type=decimal(28) name=d dbname="d")
 column=(type=decimal(28) name=shown dbname="shown")
 column=(type=long name=n dbname="n")
 column=(type=date name=day dbname="day"))
column(band=detail id=1 x="1" tabsequence=10 name=d)
column(band=detail id=2 x="2" tabsequence=0 name=shown)
column(band=detail id=3 x="3" tabsequence=20 name=n)
column(band=detail id=4 x="4" tabsequence=30 name=day)
htmlgen(objectname="dw_d")
)src";
  struct Case {
    const char* decimal;
    std::int32_t number;
    const char* date;
  };
  const Case cases[] = {
      {"0", 0, "2024-01-01"},
      {"-0.5", -1, "1999-12-31"},
      {"1.50", 2147483647, "0001-02-03"},
      {"1234.000", -2147483647 - 1, "9999-12-31"},
      {"-0.0001000", 10, "2000-02-29"},
      {"123456789012345678.25", 99, "2024-10-10"},             // more than 63 bits of digits
      {"99999999999999999999999999.99", 100, "2024-11-30"},    // 28 digits
      {"-12345678901234567890123.5", 1000, "2024-06-15"},
      {"0.0000000000000000000000000001", 12345, "2024-07-04"},  // scale 28
      {"0.0000000000000000000100", 123456789, "2024-08-09"},
  };
  DataStore ds(model_of(source));
  for (const Case& c : cases) {
    const auto d = rt::Decimal::parse(c.decimal);
    ASSERT_TRUE(d) << c.decimal;
    ds.append_retrieved_row({rt::Value::decimal(*d), rt::Value::decimal(*d), rt::Value::long_(c.number),
                             rt::Value::date(*rt::Date::parse(c.date))});
  }
  const std::string html = ds.describe("DataWindow.Data.HTML");
  for (long r = 1; r <= ds.row_count(); ++r) {
    const rt::Decimal stored = ds.get_item(r, "d").as_decimal();
    const std::string normalized = stored.normalized().to_string();
    const std::string own = ds.get_item(r, "shown").as_decimal().to_string();
    const std::string number = std::to_string(ds.get_item(r, "n").as_long());
    const std::string day = ds.get_item(r, "day").as_date().to_string();
    const std::string k = std::to_string(r);
    EXPECT_NE(html.find("ID=\"dw_d_" + k + "_d\" CLASS=\"dw_d_cell\" TABINDEX=" + std::to_string((r - 1) * 4 + 2) +
                        " VALUE=\"" + normalized + "\""),
              std::string::npos)
        << r << " " << normalized;
    EXPECT_NE(html.find("<TD CLASS=\"dw_d_ro\">" + own + "</TD>"), std::string::npos) << r << " " << own;
    EXPECT_NE(html.find("_" + k + "_n\" CLASS=\"dw_d_cell\" TABINDEX=" + std::to_string((r - 1) * 4 + 3) +
                        " VALUE=\"" + number + "\""),
              std::string::npos)
        << r << " " << number;
    EXPECT_NE(html.find("_" + k + "_day\" CLASS=\"dw_d_cell\" TABINDEX=" + std::to_string((r - 1) * 4 + 4) +
                        " VALUE=\"" + day + "\""),
              std::string::npos)
        << r << " " << day;
    EXPECT_NE(html.find(".rows[" + std::to_string(r - 1) + "] = new HTDW_RowClass( \"NotModified\"," + k + "," +
                        normalized + "," + normalized + "," + number + ",new Date("),
              std::string::npos)
        << r;
  }
  EXPECT_NE(html.find("VALUE=\"1.5\""), std::string::npos) << "trailing zeros dropped";
  EXPECT_NE(html.find(">1.50</TD>"), std::string::npos) << "the scale kept";
}

struct EscapeCase {
  const char* value;
  const char* html;
  const char* js;
};

TEST(HtmlGen, EscapesEveryValueForItsPlace) {
  const EscapeCase cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E"},
      {"a\"b'c", "a&quot;b&#39;c", "a\\x22b\\x27c"},
      {"back\\slash", "back\\slash", "back\\x5Cslash"},
      {"l1\r\nl2", "l1&#13;&#10;l2", "l1\\x0D\\x0Al2"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9", "x\xE2\x80\xA8y\xE2\x80\xA9", "x\\u2028y\\u2029"},
      {"1,5 & ação", "1,5 &amp; ação", "1\\x2C5 \\x26 ação"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(html_text(c.value), c.html) << c.value;
    EXPECT_EQ(js_string(c.value), std::string("\"") + c.js + "\"") << c.value;
    EXPECT_FALSE(needs_no_escaping(c.value)) << c.value;
  }
  // Texts written as they are in both places; a tab is kept in HTML but escaped in JavaScript.
  for (const char* plain : {"", "São Paulo 12", "a-b.c_d/e(f)"}) {
    EXPECT_TRUE(needs_no_escaping(plain)) << plain;
    EXPECT_EQ(html_text(plain), plain);
    EXPECT_EQ(js_string(plain), std::string("\"") + plain + "\"");
  }
  EXPECT_FALSE(needs_no_escaping("a\tb"));
  EXPECT_EQ(html_text("a\tb"), "a\tb");
  EXPECT_EQ(js_string("a\tb"), "\"a\\x09b\"");
  // Long texts pass the writers' inline copies of every length.
  for (std::size_t n = 1; n <= 80; ++n) {
    const std::string text = std::string(n, 'x') + "<" + std::string(n, 'y');
    EXPECT_EQ(html_text(text), std::string(n, 'x') + "&lt;" + std::string(n, 'y')) << n;
    EXPECT_EQ(js_string(text), "\"" + std::string(n, 'x') + "\\x3C" + std::string(n, 'y') + "\"") << n;
  }
  // In a whole form: no value becomes markup.
  DataStore ds;
  load_people(ds);
  ds.set_item(1, "name", rt::Value::string("<script>alert(1)</script>\"'"));
  const std::string html = ds.describe("DataWindow.Data.HTML");
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_EQ(parse_errors(html), 0);
}

struct ContextCase {
  const char* what;
  std::string context;
};

// The context the store would post back unchanged, with one change made by `edit`.
std::string fresh_context(DataStore& ds) {
  const std::string html = ds.describe("DataWindow.Data.HTML");
  const std::string marker = "NAME=\"dw_p_context\" VALUE=\"";
  const auto p = html.find(marker) + marker.size();
  std::string v = html.substr(p, html.find('"', p) - p);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v.compare(i, 6, "&quot;") == 0) out += '"', i += 5;
    else if (v.compare(i, 5, "&amp;") == 0) out += '&', i += 4;
    else if (v.compare(i, 4, "&lt;") == 0) out += '<', i += 3;
    else if (v.compare(i, 4, "&gt;") == 0) out += '>', i += 3;
    else if (v.compare(i, 5, "&#39;") == 0) out += '\'', i += 4;
    else out += v[i];
  }
  return out;
}

TEST(HtmlGen, ContextIsCheckedWholeBeforeAnythingChanges) {
  DataStore probe;
  load_people(probe);
  const std::string good = fresh_context(probe);
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const auto p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from << " in " << good;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  const ContextCase cases[] = {
      {"not JSON", "{\"v\":1,"},
      {"not an object", "[1,2]"},
      {"another version", with("\"v\":1", "\"v\":2")},
      {"another object", with("\"object\":\"dw_p\"", "\"object\":\"dw_q\"")},
      {"another identity", with("\"id\":\"", "\"id\":\"0")},
      {"a changed row count", with("\"retrieved\":3", "\"retrieved\":4")},
      {"an unknown column", with("{\"o\":1}", "{\"o\":1,\"e\":{\"nope\":\"x\"}}")},
      {"a value of the wrong type", with("{\"o\":1}", "{\"o\":1,\"e\":{\"amount\":\"abc\"}}")},
      {"a number as a value", with("{\"o\":1}", "{\"o\":1,\"e\":{\"name\":5}}")},
      {"a row twice", with("{\"o\":2}", "{\"o\":1}")},
      {"a missing row", with(",{\"o\":3}", "")},
      {"rows out of order", with("{\"o\":1},{\"o\":2}", "{\"o\":2},{\"o\":1}")},
      {"a deleted row still shown", with("\"deleted\":[]", "\"deleted\":[1]")},
      {"an origin past the rows", with("{\"o\":3}", "{\"o\":9}")},
      {"an unknown field", with("\"v\":1", "\"v\":1,\"x\":0")},
      {"a negative first row", with("\"first\":1", "\"first\":-1")},
      {"a current row past the rows", with("\"current\":0", "\"current\":7")},
      {"an empty text in braces", "{}"},
  };
  for (const ContextCase& c : cases) {
    DataStore ds;
  load_people(ds);
    const std::string before = ds.data_text();
    EXPECT_LT(ds.set_html_action("Update", c.context), 0) << c.what << ": " << c.context;
    EXPECT_FALSE(ds.last_error().empty()) << c.what;
    EXPECT_EQ(ds.data_text(), before) << c.what;
    EXPECT_EQ(ds.modified_count(), 0) << c.what;
  }
  DataStore ds;
  load_people(ds);
  EXPECT_EQ(ds.set_html_action("", good), 1) << ds.last_error();
  EXPECT_LT(ds.set_html_action("Explode", ""), 0);
}

// A column the object protects at a row takes no posted change (a forged post: the page drew no
// field there); the same value echoed back passes, and so does a change where the column is open.
TEST(HtmlGen, ProtectedColumnsTakeNoPostedChange) {
  struct Case {
    const char* protect;  // Modify of the protection
    const char* from;     // the part of the fresh context replaced
    const char* to;
    bool applied;
    const char* what;
  };
  const Case cases[] = {
      {"name.Protect='1'", "{\"o\":1}", "{\"o\":1,\"e\":{\"name\":\"Forjado\"}}", false, "always protected"},
      {"name.Protect='1'", "{\"o\":1}", "{\"o\":1,\"e\":{\"name\":\"Ana\"}}", true, "the value echoed unchanged"},
      {"name.Protect='1'", "{\"o\":1}", "{\"o\":1,\"e\":{\"amount\":\"7\"}}", true, "another column is open"},
      {"name.Protect='0'", "{\"o\":1}", "{\"o\":1,\"e\":{\"name\":\"Livre\"}}", true, "protect off"},
      {"amount.Protect='0~tIF ( IsNull ( amount ), 0, 1 )'", "{\"o\":1}", "{\"o\":1,\"e\":{\"amount\":\"99\"}}",
       false, "protected while filled"},
      {"amount.Protect='0~tIF ( IsNull ( amount ), 0, 1 )'", "{\"o\":3}]", "{\"o\":3,\"e\":{\"amount\":\"99\"}}]",
       true, "open while empty"},
      {"amount.Protect='0~tIF ( IsNull ( amount ), 0, 1 )'", "{\"o\":1}", "{\"o\":1,\"e\":{\"amount\":\"10.50\"}}",
       true, "the same number in another spelling"},
      {"name.Protect='0~tIF ( IsRowNew (), 0, 1 )'", "{\"o\":2}", "{\"o\":2,\"e\":{\"name\":\"Forjado\"}}", false,
       "new rows only: a retrieved row"},
      {"name.Protect='0~tIF ( IsRowNew (), 0, 1 )'", "{\"o\":3}]", "{\"o\":3},{\"o\":0,\"e\":{\"name\":\"Nova\"}}]",
       true, "new rows only: a new row"},
      {"name.Protect='1'", "{\"o\":3}]", "{\"o\":3},{\"o\":0,\"e\":{\"name\":\"Nova\"}}]", false,
       "a new row with a protected column"},
      {"name.Protect='1'", "{\"o\":3}]", "{\"o\":3},{\"o\":0,\"e\":{\"name\":null}}]", true,
       "a new row echoing the initial value"},
      {"name.Protect='0~tIF ( IsRowNew (), 0, 1 )'", "\"deleted\":[]",
       "\"deleted\":[]", true, "no edits at all"},
  };
  for (const Case& c : cases) {
    DataStore ds;
    load_people(ds);
    ASSERT_EQ(ds.modify(c.protect), "") << c.what;
    std::string ctx = fresh_context(ds);
    const auto p = ctx.find(c.from);
    ASSERT_NE(p, std::string::npos) << c.what << ": " << ctx;
    ctx.replace(p, std::string(c.from).size(), c.to);
    const std::string before = ds.data_text();
    const long rows = ds.row_count();
    const long r = ds.set_html_action("", ctx);
    if (c.applied) {
      EXPECT_EQ(r, 1) << c.what << ": " << ds.last_error();
      continue;
    }
    EXPECT_LT(r, 0) << c.what;
    EXPECT_NE(ds.last_error().find("protegida"), std::string::npos) << c.what << ": " << ds.last_error();
    EXPECT_EQ(ds.data_text(), before) << c.what << ": nothing changes";
    EXPECT_EQ(ds.row_count(), rows) << c.what << ": no probe row stays";
    EXPECT_EQ(ds.modified_count(), 0) << c.what;
  }
  // An applied change lands; the refusal leaves the store as retrieved and usable.
  DataStore ds;
  load_people(ds);
  ds.modify("amount.Protect='0~tIF ( IsNull ( amount ), 0, 1 )'");
  std::string ctx = fresh_context(ds);
  ctx.replace(ctx.find("{\"o\":3}]"), 8, "{\"o\":3,\"e\":{\"amount\":\"5\"}}]");
  ASSERT_EQ(ds.set_html_action("", ctx), 1) << ds.last_error();
  EXPECT_EQ(ds.get_item(3, "amount").to_int64(), 5);
}

TEST(HtmlGen, ActionsApplyTheContextThenTheAction) {
  DataStore ds;
  load_people(ds);
  std::string ctx = fresh_context(ds);
  // An edit of row 2, row 1 deleted, a new row at the end with a name.
  ctx.replace(ctx.find("{\"o\":1},{\"o\":2}"), 15, "{\"o\":2,\"e\":{\"name\":\"B\\\"<x>\",\"amount\":\"4.25\"}}");
  ctx.replace(ctx.find("{\"o\":3}]"), 8, "{\"o\":3},{\"o\":0,\"e\":{\"name\":\"Nova\"}}]");
  ctx.replace(ctx.find("\"deleted\":[]"), 12, "\"deleted\":[1]");
  ctx.replace(ctx.find("\"current\":0"), 11, "\"current\":2");
  ASSERT_EQ(ds.set_html_action("DeleteRow", ctx), 2) << ds.last_error();
  ASSERT_EQ(ds.row_count(), 2);
  EXPECT_EQ(ds.get_item_string(1, "name"), "B\"<x>");
  EXPECT_EQ(ds.get_item_number(1, "amount")->to_string(), "4.25");
  EXPECT_EQ(ds.get_item_string(2, "name"), "Nova");
  EXPECT_EQ(ds.deleted_count(), 2);
  // The next page state says the same: row 2 of the retrieval edited, 1 and 3 deleted.
  const std::string next = fresh_context(ds);
  EXPECT_NE(next.find("\"deleted\":[1,3]"), std::string::npos) << next;
  EXPECT_NE(next.find("{\"e\":{\"amount\":\"4.25\",\"name\":\"B\\\"<x>\"},\"o\":2}"), std::string::npos) << next;
  // Applying that context to fresh rows gives the same rows again.
  DataStore again;
  load_people(again);
  ASSERT_EQ(again.set_html_action("InsertRow", next), 3) << again.last_error();
  EXPECT_EQ(again.get_item_string(2, "name"), "Nova");
  EXPECT_EQ(again.row_count(), 3);
}

TEST(HtmlGen, ContextAppliedEventCanSuppressTheAction) {
  struct Veto : DataStoreEvents {
    std::vector<std::string> seen;
    std::optional<long> htmlcontextapplied(DataStore& ds, std::string_view action) override {
      seen.push_back(std::string(action) + ":" + std::to_string(ds.row_count()));
      return 1;
    }
  } veto;
  DataStore ds;
  load_people(ds);
  ds.set_events(&veto);
  EXPECT_EQ(ds.set_html_action("InsertRow", ""), 1);
  EXPECT_EQ(ds.row_count(), 3);
  ASSERT_EQ(veto.seen.size(), 1u);
  EXPECT_EQ(veto.seen[0], "InsertRow:3");
}

TEST(HtmlGen, PagesThroughTwelveHundredRows) {
  DataStore ds;
  load_people(ds);
  ds.reset();
  for (int i = 1; i <= 1200; ++i)
    ds.append_retrieved_row({rt::Value::long_(i), rt::Value::string("n" + std::to_string(i)),
                             rt::Value::decimal(*rt::Decimal::parse("1")), rt::Value::null(rt::Kind::Date),
                             rt::Value::string("A")});
  ASSERT_EQ(ds.modify("DataWindow.htmlgen.PageSize='500'"), "");
  struct Step {
    const char* action;
    long first, last;
  };
  const Step steps[] = {{"", 1, 500}, {"PageNext", 501, 1000}, {"PageNext", 1001, 1200}, {"PageNext", 1001, 1200},
                        {"PagePrior", 501, 1000}, {"PageLast", 1001, 1200}, {"PageFirst", 1, 500}};
  std::string ctx;
  for (const Step& s : steps) {
    DataStore fresh;
  load_people(fresh);
    fresh.reset();
    for (int i = 1; i <= 1200; ++i)
      fresh.append_retrieved_row({rt::Value::long_(i), rt::Value::string("n" + std::to_string(i)),
                                  rt::Value::decimal(*rt::Decimal::parse("1")), rt::Value::null(rt::Kind::Date),
                                  rt::Value::string("A")});
    fresh.modify("DataWindow.htmlgen.PageSize='500'");
    ASSERT_EQ(fresh.set_html_action(s.action, ctx), 1) << s.action << fresh.last_error();
    const std::string html = fresh.describe("DataWindow.Data.HTML");
    EXPECT_NE(html.find(".rows[" + std::to_string(s.first - 1) + "] = "), std::string::npos) << s.action;
    EXPECT_NE(html.find(".rows[" + std::to_string(s.last - 1) + "] = "), std::string::npos) << s.action;
    EXPECT_EQ(html.find(".rows[" + std::to_string(s.last) + "] = "), std::string::npos) << s.action;
    EXPECT_EQ(html.find(".rows[" + std::to_string(s.first - 2) + "] = "), std::string::npos) << s.action;
    ctx = fresh_context(fresh);
  }
}

// Random changes of a valid context (bytes flipped, cut, numbers and names swapped): each is
// either refused with an error and nothing changed, or applied; never a crash. Bounded by count
// and by time.
TEST(HtmlGen, FuzzedContextsAreRefusedCleanlyOrApplied) {
  DataStore probe;
  load_people(probe);
  std::string base = fresh_context(probe);
  base.replace(base.find("{\"o\":1}"), 7, "{\"o\":1,\"e\":{\"name\":\"x\",\"born\":\"2020-01-01\"}}");
  const std::vector<std::string> tokens = {"0", "1", "3", "-1", "99999999999", "null", "\"\"", "{}", "[]",
                                           "\"name\"", "\"amount\"", ",", ":", "\"o\"", "\"e\"", "\\u0000", "1e5"};
  std::mt19937 rng(12345);
  const auto start = std::chrono::steady_clock::now();
  int refused = 0, applied = 0;
  for (int i = 0; i < 4000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20); ++i) {
    std::string s = base;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const std::size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = static_cast<char>(rng() % 256); break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        case 2: s.insert(at, tokens[rng() % tokens.size()]); break;
        default: s.resize(at); break;
      }
    }
    DataStore ds;
  load_people(ds);
    const std::string before = ds.data_text();
    const long answer = ds.set_html_action(rng() % 2 ? "" : "PageNext", s);
    if (answer < 0) {
      ++refused;
      EXPECT_FALSE(ds.last_error().empty());
      if (ds.data_text() != before || ds.modified_count() != 0 || ds.deleted_count() != 0) {
        ADD_FAILURE() << "a refused context changed the rows: " << s;
        break;
      }
    } else {
      ++applied;
      (void)ds.describe("DataWindow.Data.HTML");
    }
  }
  EXPECT_GT(refused, 0);
}

std::vector<fs::path> corpus_sources() {
  std::vector<fs::path> out;
  for (const char* sub : {"sales-example", "class-library"}) {
    const fs::path dir = source_dir() / ".." / "shared" / "corpus" / "srd" / sub;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".srd") out.push_back(e.path());
  }
  for (const auto& e : fs::directory_iterator(source_dir() / "objects" / "quorin.pbd"))
    if (e.path().extension() == ".srd") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(HtmlGen, EveryCorpusSourceRendersIntoMarkupThatParses) {
  const auto sources = corpus_sources();
  int rendered = 0;
  for (const fs::path& p : sources) {
    auto result = parse_model(read_file(p));
    if (!result) continue;  // sources the reader refuses are the reader's tests
    DataStore ds(std::move(*result.model));
    ds.insert_row(0);
    ds.insert_row(0);
    const std::string html = ds.describe("DataWindow.Data.HTML");
    ASSERT_NE(html, "!") << p;
    EXPECT_EQ(parse_errors(html), 0) << p;
    EXPECT_NE(html.find(".rows[1] = new HTDW_RowClass( \""), std::string::npos) << p;
    ++rendered;
  }
  if (sources.size() > 10) {
    EXPECT_GT(rendered, 10);
  }
}

}  // namespace
}  // namespace platform::dw
