// Tests of the source reader and printer: tilde escapes, the lexical liberties real sources take,
// round trips, and the errors of malformed sources (line named, no crash, bounded nesting).
#include "platform/dw/syntax.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/dw/describe.h"
#include "platform/dw/model.h"
#include "platform/runtime/strings.h"

namespace platform::dw {
namespace {

TEST(DwSyntax, TildeEscapes) {
  struct Case {
    const char* escaped;
    std::string plain;
    const char* what;
  };
  const Case cases[] = {
      {"a~\"b", "a\"b", "escaped double quote"},
      {"a~'b", "a'b", "escaped apostrophe"},
      {"a~~b", "a~b", "escaped tilde"},
      {"~r~n~t", "\r\n\t", "control characters"},
      {"~h41~h7e", "A~", "hexadecimal codes"},
      {"~065~126", "A~", "three-digit decimal codes"},
      {"~o101", "A", "octal code"},
      {"~hE9", "\xC3\xA9", "a code above 127 becomes the UTF-8 character"},
      {"~x", "x", "a tilde before another character stands for that character"},
      {"~999", "999", "a decimal code above 255 is no code"},
      {"end~", "end~", "a tilde at the end stays"},
      {"~~~\"", "~\"", "nested escapes resolve one level"},
  };
  for (const Case& c : cases) EXPECT_EQ(tilde_unescape(c.escaped), c.plain) << c.what;
  const std::string tricky = "a~b\"c'd\r\ne\tf";
  EXPECT_EQ(tilde_unescape(tilde_escape(tricky)), tricky);
  EXPECT_EQ(tilde_escape("a~\"\r\n\t"), "a~~~\"~r~n~t");
}

TEST(DwSyntax, ReadsTheLibertiesOfRealSources) {
  const std::string src =
      "\xEF\xBB\xBF$PBExportHeader$d_x.srd\r\n"
      "$PBExportComments$a comment\r\n"
      "release 19;\r\n"
      "datawindow(units=0 print.orientation = 0 HTMLDW=no )\r\n"
      "table(column=(type=char(60) update=yes name=a dbname=\"t.a\" )\r\n"
      " retrieve=\"SELECT a\r\n  FROM t\" arguments=((\"x\", number),(\"y\", string)) )\r\n"
      "graph(band=background depth=\"100\"x=\"0\" range= 0 )\r\n"
      "xhtmlgen() cssgen(sessionspecific=\"0\" )\r\n"
      "data(\"SC\", \"Store\", null null, )\r\n";
  SyntaxResult r = parse_syntax(src);
  ASSERT_TRUE(r) << r.error;
  const SyntaxSource& s = *r.source;
  EXPECT_EQ(s.export_header, "d_x.srd");
  EXPECT_EQ(s.export_comments, "a comment");
  EXPECT_EQ(s.release, "19");
  ASSERT_EQ(s.sections.size(), 6u);
  EXPECT_EQ(s.sections[0].items[1].name, "print.orientation");
  EXPECT_EQ(s.sections[0].items[1].value.text, "0");
  const SyntaxItem& column = s.sections[1].items[0];
  ASSERT_TRUE(column.value.is_list());
  EXPECT_EQ(column.value.items[0].value.text, "char(60)") << "a type keeps its parenthesis";
  EXPECT_EQ(s.sections[1].items[1].value.text, "SELECT a\r\n  FROM t") << "line breaks inside a text are kept";
  const SyntaxValue& args = s.sections[1].items[2].value;
  ASSERT_EQ(args.items.size(), 2u);
  EXPECT_EQ(args.items[1].value.items[0].value.text, "y");
  EXPECT_EQ(args.items[1].value.items[1].value.text, "string");
  EXPECT_EQ(s.sections[2].items[2].name, "x") << "attributes without a blank between them";
  EXPECT_EQ(s.sections[2].items[3].value.text, "0") << "a blank after the equals sign";
  EXPECT_EQ(s.sections[3].keyword, "xhtmlgen");
  EXPECT_TRUE(s.sections[3].items.empty());
  EXPECT_EQ(s.sections[5].items.size(), 4u) << "data values with and without commas";
  EXPECT_EQ(s.sections[5].items[2].value.text, "null");
}

// UTF-8 text as UTF-16LE bytes after the byte order mark, as some editors save sources.
std::string utf16le_file(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const rt::Utf8Char d = rt::utf8_decode(utf8, i);
    i += d.size;
    auto unit = [&](std::uint32_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (d.cp >= 0x10000) {
      unit(0xD800 + ((d.cp - 0x10000) >> 10));
      unit(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
    } else {
      unit(d.cp);
    }
  }
  return out;
}

// Each form other writers and older releases use, in a fixture of its own: it reads, says what
// the form says, prints as UTF-8 and reads back to an equal model.
TEST(DwSyntax, SourceFormsOfOtherWritersAndOlderReleases) {
  const std::string body =
      "datawindow(units=0 )\n"
      "table(column=(type=char(20) name=a dbname=\"t.a\" values=\"Yes~t1/No~t0/\" )\n"
      " retrieve=\"SELECT a FROM t\" )\n"
      "text(band=header text=\"Title\" name=t_1 )\n";
  struct Case {
    const char* what;
    std::string bytes;
    const char* property;  // Describe of the model read
    std::string answer;
  };
  const Case cases[] = {
      {"HA before the export header (8-bit exports)",
       "HA$PBExportHeader$d_x.srd\n$PBExportComments$older export\nrelease 5;\n" + body, "a.dbName", "t.a"},
      {"a decimal release number, printed back as written", "release 11.5;\n" + body, "a.ColType", "char(20)"},
      {"UTF-16LE with its byte order mark",
       utf16le_file("$PBExportHeader$d_x.srd\r\nrelease 12.5;\r\n" + body +
                    "text(band=header text=\"Ação \xF0\x9F\x98\x80\" name=t_2 )\r\n"),
       "t_2.text", "Ação \xF0\x9F\x98\x80"},
      {"a NUL byte after the last statement", "release 10;\n" + body + std::string("\0", 1), "a.dbName", "t.a"},
      {"NUL bytes and a line end after the last statement", "release 10;\n" + body + std::string("\0\0\r\n\0", 5),
       "t_1.text", "Title"},
      {"Windows-1252 bytes of an 8-bit export",
       "HA$PBExportHeader$d_x.srd\nrelease 6;\n" + body + "text(band=header text=\"Pre\xE7o \x80\" name=t_2 )\n",
       "t_2.text", "Pre\xC3\xA7o \xE2\x82\xAC"},
      {"a $$HEX escape in a text",
       "release 10;\n" + body + "text(band=header text=\"Ol$$HEX1$$e100$$ENDHEX$$ mundo\" name=t_2 )\n", "t_2.text",
       "Olá mundo"},
      {"two code units of a $$HEX escape make one character",
       "release 10;\n" + body + "text(band=header text=\"$$HEX2$$3dd800de$$ENDHEX$$\" name=t_2 )\n", "t_2.text",
       "\xF0\x9F\x98\x80"},
      {"a $$HEX escape in a code table",
       "release 10;\ndatawindow(units=0 )\ntable(column=(type=char(1) name=a dbname=\"t.a\" "
       "values=\"N$$HEX1$$e300$$ENDHEX$$o~tN/Sim~tS/\" ) )\n",
       "a.Values", "Não\tN/Sim\tS/"},
      {"a $$HEX escape in the SQL",
       "release 10;\ndatawindow(units=0 )\ntable(column=(type=char(1) name=a dbname=\"t.a\" )\n"
       " retrieve=\"SELECT a FROM t WHERE b = 'S$$HEX1$$e300$$ENDHEX$$o'\" )\n",
       "DataWindow.Table.Select", "SELECT a FROM t WHERE b = 'São'"},
      {"a $$HEX escape in a name",
       "release 10;\ndatawindow(units=0 )\ntable(column=(type=char(1) name=op$$HEX1$$e700$$ENDHEX$$ao "
       "dbname=\"t.op$$HEX1$$e700$$ENDHEX$$ao\" ) )\n",
       "#1.dbName", "t.opçao"},
      {"a $$HEX escape giving a tilde and a quote",
       "release 10;\n" + body + "text(band=header text=\"a$$HEX2$$7e002200$$ENDHEX$$~~b\" name=t_2 )\n", "t_2.text",
       "a~\"~b"},
      {"a $$HEX escape that would put a blank in a word stays as written",
       "release 10;\n" + body + "text(band=header text=\"x\" name=t$$HEX1$$2000$$ENDHEX$$x )\n",
       "t$$HEX1$$2000$$ENDHEX$$x.text", "x"},
      {"a composite presentation: nested reports with arguments kept as written",
       "release 11.5;\ndatawindow(units=0 processing=5 )\n"
       "table(column=(type=char(10) name=a dbname=\"a\" ) )\n"
       "report(band=detail dataobject=\"d_child\" x=\"0\" y=\"0\" height=\"100\" width=\"200\" "
       "nest_arguments=((\"a\"),(\"'x'\")) criteria=\"\" trail_footer = yes name=r_1 )\n",
       "r_1.DataObject DataWindow.Processing", "d_child\n5"},
      {"a tree presentation: its attributes kept as written",
       "release 11.5;\ndatawindow(units=0 processing=9 )\ntable(column=(type=char(10) name=a dbname=\"a\" ) )\n"
       "group(level=1 header.height=64 by=(\"a\") )\n"
       "tree(type=1 showconnectlines=yes showleafnodeconnectlines=yes indent=64 stateiconalignmode=0 )\n",
       "DataWindow.Processing", "9"},
      {"a malformed $$HEX escape stays as written",
       "release 10;\n" + body + "text(band=header text=\"a$$HEX2$$e100$$ENDHEX$$b\" name=t_2 )\n", "t_2.text",
       "a$$HEX2$$e100$$ENDHEX$$b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelResult r = parse_model(c.bytes);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(describe(*r.model, c.property), c.answer);
    const std::string printed = r.model->print();
    EXPECT_TRUE(rt::utf8_valid(printed));
    EXPECT_EQ(printed.find('\0'), std::string::npos);
    ModelResult back = parse_model(printed);
    ASSERT_TRUE(back) << back.error;
    EXPECT_TRUE(*back.model == *r.model);
  }
  // What the release and the header read as, and how they print.
  ModelResult decimal = parse_model("release 11.5;\n" + body);
  ASSERT_TRUE(decimal);
  EXPECT_EQ(decimal.model->release, "11.5");
  EXPECT_TRUE(decimal.model->print().starts_with("release 11.5;\r\n"));
  ModelResult ha = parse_model(cases[0].bytes);
  ASSERT_TRUE(ha);
  EXPECT_EQ(ha.model->export_header, "d_x.srd");
  EXPECT_EQ(ha.model->export_comments, "older export");
  EXPECT_TRUE(ha.model->print().starts_with("$PBExportHeader$d_x.srd\r\n$PBExportComments$older export\r\n"));
}

// A text that holds "$$HEX..." as text (set by a program, or written ~h24$HEX) prints so that it
// reads back as the same text, not as the character the escape would give.
TEST(DwSyntax, EscapeLookalikesInTextsStayText) {
  for (const std::string text : {"$$HEX1$$4100$$ENDHEX$$", "$$$HEX1$$4100$$ENDHEX$$", "~$$HEX1$$4100$$ENDHEX$$"}) {
    SyntaxSource src;
    src.sections.push_back({"text", {{"text", SyntaxValue::quoted(text)}}, 0});
    const std::string printed = print_syntax(src);
    SyntaxResult back = parse_syntax(printed);
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.source->sections[0].items[0].value.text, text) << printed;
    EXPECT_EQ(tilde_unescape(tilde_escape(text)), text);
  }
}

TEST(DwSyntax, NearMissesOfTheOtherFormsAreRefused) {
  const std::string body = "datawindow(units=0 )\ntable(column=(type=long name=a dbname=\"a\" ) )\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a NUL byte with a statement after it", "release 10;\n" + std::string("\0", 1) + body},
      {"a NUL byte inside a list", "release 10;\ndatawindow(units=0 \0 )\n" + body},
      {"a release with two decimal points", "release 11.5.1;\n" + body},
      {"a release ending in a point", "release 11.;\n" + body},
      {"a release starting with a point", "release .5;\n" + body},
  };
  for (const Case& c : cases) {
    ModelResult r = parse_model(c.bytes);
    EXPECT_FALSE(r) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
}

TEST(DwSyntax, PrintReadsBackEqual) {
  const std::string src =
      "release 12;\n"
      "datawindow(units=0 a.b=\"x~\"y~~z\" )\n"
      "table(column=(type=decimal(2) name=c dbname=\"c\" values=\"A~tx/B~ty/\") retrieve=\"select 1\r\nfrom t\")\n"
      "compute(band=detail expression=\"'a' + ~\"b~\"\" name=c1 font.height=\"-10~tif(a=1,-11,-10)\")\n"
      "data(1 \"two\" null)\n";
  SyntaxResult r = parse_syntax(src);
  ASSERT_TRUE(r) << r.error;
  const std::string printed = print_syntax(*r.source);
  SyntaxResult again = parse_syntax(printed);
  ASSERT_TRUE(again) << again.error << "\n" << printed;
  EXPECT_EQ(*again.source, *r.source);
  EXPECT_EQ(printed.find('\n'), printed.find("\r\n") + 1) << "the printer ends lines with CR LF";
}

TEST(DwSyntax, WordsThatCannotStayBareArePrintedAsTexts) {
  SyntaxSource s;
  s.sections.push_back({"text", {{"name", SyntaxValue::word("two words")}, {"x", SyntaxValue::word("")}}, 0});
  const std::string printed = print_syntax(s);
  SyntaxResult r = parse_syntax(printed);
  ASSERT_TRUE(r) << r.error << "\n" << printed;
  EXPECT_EQ(r.source->sections[0].items[0].value.text, "two words");
  EXPECT_EQ(r.source->sections[0].items[1].value.text, "");
}

TEST(DwSyntax, MalformedSourcesNameTheLineAndWhatWasExpected) {
  struct Case {
    std::string text;
    int line;
    const char* expected;  // part of the error text
    const char* what;
  };
  const Case cases[] = {
      {"release 19;\ndatawindow(units=0\n", 3, "\")\" to close \"datawindow(\" opened on line 2",
       "section not closed"},
      {"release 19;\ntable(retrieve=\"select\n\nfrom t)\n", 2, "closing double quote", "text not closed"},
      {"release x;", 1, "release number", "release without number"},
      {"release 19\ndatawindow()", 2, "\";\"", "release without semicolon"},
      {"release 19;\ndatawindow units=0)", 2, "\"(\" after \"datawindow\"", "section without parenthesis"},
      {"datawindow(units=)", 1, "a value after \"units=\"", "attribute without value"},
      {"datawindow(units=0 =1)", 1, "an attribute name or a value", "equals sign without name"},
      {"\n\n)", 3, "a section name", "stray parenthesis"},
      {"text(band=detail x=", 1, "a value after \"x=\"", "text cut after the equals sign"},
      {"text(a=(b=(c=1)", 1, "to close", "nested list not closed"},
  };
  for (const Case& c : cases) {
    SyntaxResult r = parse_syntax(c.text);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error_line, c.line) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find("Line " + std::to_string(c.line)), std::string::npos) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.what << ": " << r.error;
  }
}

TEST(DwSyntax, HostileNestingIsRefusedNotRecursedInto) {
  const std::string deep = "datawindow(a=" + std::string(100000, '(') + std::string(100000, ')') + ")";
  SyntaxResult r = parse_syntax(deep);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error.find("nested at most"), std::string::npos) << r.error;

  std::string ok = "datawindow(a=";
  for (int i = 0; i < max_syntax_depth - 1; ++i) ok += "(";
  for (int i = 0; i < max_syntax_depth - 1; ++i) ok += ")";
  ok += ")";
  EXPECT_TRUE(parse_syntax(ok)) << "nesting up to the limit is read";
}

TEST(DwSyntax, EmptyAndBlankTextsAreEmptySources) {
  for (const char* text : {"", "   \r\n", "\xEF\xBB\xBF"}) {
    SyntaxResult r = parse_syntax(text);
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(r.source->sections.empty());
  }
}

TEST(DwSyntax, ItemsOfACreateStatement) {
  std::vector<SyntaxItem> items;
  std::size_t consumed = 0;
  const std::string body = "band=footer name=c expression=\"'x'\" ) rest";
  SyntaxResult r = parse_items(body, items, consumed);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(items.size(), 3u);
  EXPECT_EQ(body.substr(consumed), " rest");
  EXPECT_EQ(items[2].value.text, "'x'");
}

}  // namespace
}  // namespace platform::dw
